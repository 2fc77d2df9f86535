/*
 * Decodes Ogg Vorbis and WAV into stereo frames at the mixer's rate. VorbisStream pulls blocks
 * from libvorbisfile into source_, folds them to two channels, and read() copies or interpolates
 * from there; seek() discards that buffer and restarts it elsewhere. The same class serves
 * whole-file decoding, where decodeVorbis() reads it to the end and stores 16-bit samples. WAV
 * goes through SDL's loader and converter instead.
 */
#include "engine/audio/decoder.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

// Gives libvorbisfile file-like access to the bytes in memory_, with memoryPos_ as the file
// position.
struct VorbisMemoryCallbacks {
  static size_t read(void* ptr, size_t size, size_t count, void* source) {
    auto* s = static_cast<VorbisStream*>(source);
    if (size == 0) return 0;
    const size_t left = s->memory_.size() - s->memoryPos_;
    // Only whole items are handed over, as fread's contract asks: with size 4 and 10 bytes left,
    // two items are copied and the position moves by 8.
    const size_t items = std::min(count, left / size);
    std::memcpy(ptr, s->memory_.data() + s->memoryPos_, items * size);
    s->memoryPos_ += items * size;
    return items;
  }
  static int seek(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<VorbisStream*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(s->memoryPos_);
    if (whence == SEEK_END) base = static_cast<ogg_int64_t>(s->memory_.size());
    const ogg_int64_t pos = base + offset;
    // The end itself is a valid position, which lets the library seek there to measure the data. A
    // refused seek leaves the position as it was.
    if (pos < 0 || pos > static_cast<ogg_int64_t>(s->memory_.size())) return -1;
    s->memoryPos_ = static_cast<size_t>(pos);
    return 0;
  }
  static long tell(void* source) {
    return static_cast<long>(static_cast<VorbisStream*>(source)->memoryPos_);
  }
};

std::unique_ptr<VorbisStream> VorbisStream::openFile(const std::string& path) {
  std::unique_ptr<VorbisStream> s(new VorbisStream());
  if (!s->open(false, path)) return nullptr;
  return s;
}

std::unique_ptr<VorbisStream> VorbisStream::openMemory(std::string bytes) {
  std::unique_ptr<VorbisStream> s(new VorbisStream());
  s->memory_ = std::move(bytes);
  if (!s->open(true, {})) return nullptr;
  return s;
}

bool VorbisStream::open(bool fromMemory, const std::string& path) {
  int rc;
  if (fromMemory) {
    // The close callback is null because the bytes belong to this stream and go away with it.
    ov_callbacks cb{VorbisMemoryCallbacks::read, VorbisMemoryCallbacks::seek, nullptr,
                    VorbisMemoryCallbacks::tell};
    rc = ov_open_callbacks(this, &file_, nullptr, 0, cb);
  } else {
    rc = ov_fopen(path.c_str(), &file_);
  }
  if (rc != 0) return false;
  // Set only after a successful open, since the destructor must not clear a file that never
  // opened. The failure return just below still gets its ov_clear through it.
  opened_ = true;
  const vorbis_info* info = ov_info(&file_, -1);
  if (!info || info->rate <= 0 || info->channels <= 0) return false;
  sourceRate_ = static_cast<int>(info->rate);
  // The total is negative when the source cannot seek; the length then stays 0.
  const ogg_int64_t total = ov_pcm_total(&file_, -1);
  if (total > 0) {
    lengthFrames_ = sourceRate_ == kMixRate
                        ? total
                        : (total * kMixRate + sourceRate_ - 1) / sourceRate_;  // ceil
  }
  return true;
}

VorbisStream::~VorbisStream() {
  if (opened_) ov_clear(&file_);
}

std::size_t VorbisStream::pullSource(std::size_t maxFrames) {
  // Tries past at most eight gaps in a row, then returns 0, which read() takes as the end.
  for (int attempt = 0; attempt < 8; ++attempt) {
    float** pcm = nullptr;
    int section = 0;
    const long got = ov_read_float(&file_, &pcm, static_cast<int>(maxFrames), &section);
    if (got == OV_HOLE) continue;  // a gap in the data: keep reading past it
    if (got <= 0) return 0;
    const vorbis_info* info = ov_info(&file_, section);
    const int ch = info ? info->channels : 1;
    // Vorbis puts the centre second in 3- and 5+-channel layouts.
    const int right = ch == 1 ? 0 : (ch == 3 || ch >= 5) ? 2 : 1;
    const size_t old = source_.size();
    // The samples are copied out because pcm points into the decoder's own memory, which the next
    // decoding call may reuse.
    source_.resize(old + static_cast<size_t>(got) * 2);
    float* dst = source_.data() + old;
    for (long i = 0; i < got; ++i) {
      dst[2 * i] = pcm[0][i];
      dst[2 * i + 1] = pcm[right][i];
    }
    return static_cast<size_t>(got);
  }
  return 0;
}

// Alternates between producing output from source_ and refilling it, until the request is met or
// the source has run dry. sourcePos_ counts source frames from the start of source_ and keeps its
// fraction between calls, so consecutive reads join without a jump.
std::size_t VorbisStream::read(float* out, std::size_t frames) {
  const double step = static_cast<double>(sourceRate_) / kMixRate;
  std::size_t n = 0;
  while (n < frames) {
    const std::size_t have = source_.size() / 2;
    const float* s = source_.data();
    if (sourceRate_ == kMixRate) {  // same rate: a straight copy
      const auto i = static_cast<std::size_t>(sourcePos_);
      const std::size_t count = std::min(frames - n, have > i ? have - i : 0);
      if (count > 0) std::memcpy(out + 2 * n, s + 2 * i, count * 2 * sizeof(float));
      n += count;
      sourcePos_ += static_cast<double>(count);
    }
    while (n < frames && sourceRate_ != kMixRate) {
      const auto i = static_cast<std::size_t>(sourcePos_);
      if (i + 1 < have) {
        // At position 3.25 the result lies a quarter of the way from frame 3 to frame 4: values
        // 0.4 and 0.8 give 0.5.
        const float t = static_cast<float>(sourcePos_ - static_cast<double>(i));
        out[2 * n] = s[2 * i] + (s[2 * i + 2] - s[2 * i]) * t;
        out[2 * n + 1] = s[2 * i + 1] + (s[2 * i + 3] - s[2 * i + 1]) * t;
      } else if (sourceEnded_ && i < have) {
        out[2 * n] = s[2 * i];
        out[2 * n + 1] = s[2 * i + 1];
      } else {
        break;
      }
      ++n;
      sourcePos_ += step;
    }
    if (n == frames || sourceEnded_) break;
    // Keep the frame under the read position: the next one interpolates from it.
    const std::size_t drop = std::min(static_cast<std::size_t>(sourcePos_), have);
    source_.erase(source_.begin(), source_.begin() + static_cast<std::ptrdiff_t>(drop * 2));
    sourcePos_ -= static_cast<double>(drop);
    // Marking the end does not leave the loop: one more pass uses up the frame that was waiting
    // for a successor.
    if (pullSource(4096) == 0) sourceEnded_ = true;
  }
  return n;
}

bool VorbisStream::seek(std::int64_t frame) {
  frame = std::clamp<std::int64_t>(frame, 0, lengthFrames_);
  // For a 48000 Hz file, output frame 1000 is source frame 1088.435: the decoder goes to 1088 and
  // the fraction 0.435 becomes the read position.
  const double exact = static_cast<double>(frame) * sourceRate_ / kMixRate;
  auto sourceFrame = static_cast<ogg_int64_t>(exact);
  if (ov_pcm_seek(&file_, sourceFrame) != 0) return false;
  source_.clear();
  sourcePos_ = exact - static_cast<double>(sourceFrame);
  sourceEnded_ = false;
  return true;
}

namespace {

std::int16_t toS16(float v) {
  // Lossy decoding can overshoot full scale, and without the clamp such peaks would not fit 16
  // bits.
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<std::int16_t>(std::lround(v * 32767.0f));
}

std::optional<Pcm> decodeVorbis(const std::string& bytes) {
  auto stream = VorbisStream::openMemory(bytes);
  if (!stream) return std::nullopt;
  Pcm pcm;
  pcm.samples.reserve(static_cast<size_t>(stream->lengthFrames()) * 2);
  std::vector<float> chunk(4096 * 2);
  for (;;) {
    const std::size_t got = stream->read(chunk.data(), 4096);
    for (std::size_t i = 0; i < got * 2; ++i) pcm.samples.push_back(toS16(chunk[i]));
    // A short read means the end of the source, so a full last chunk costs one more read that
    // returns 0.
    if (got < 4096) break;
  }
  return pcm;
}

std::optional<Pcm> decodeWav(const std::string& bytes) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return std::nullopt;
  SDL_AudioSpec wav{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // The argument 1 makes SDL close rw itself, on failure too.
  if (!SDL_LoadWAV_RW(rw, 1, &wav, &buffer, &length)) return std::nullopt;
  std::unique_ptr<Uint8, void (*)(Uint8*)> owned(buffer, SDL_FreeWAV);
  SDL_AudioCVT cvt{};
  const int rc =
      SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, 2, kMixRate);
  if (rc < 0) return std::nullopt;
  // SDL converts in place, and the data may grow on the way, so the buffer is len_mult times the
  // input size.
  std::vector<Uint8> work(static_cast<size_t>(length) *
                          static_cast<size_t>(std::max(1, cvt.len_mult)));
  std::memcpy(work.data(), buffer, length);
  size_t outBytes = length;
  // A result of 0 means the file already has the wanted format, and its bytes are used unchanged.
  if (rc == 1) {
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) != 0) return std::nullopt;
    outBytes = static_cast<size_t>(cvt.len_cvt);
  }
  Pcm pcm;
  // Four bytes make one stereo frame of two samples; an incomplete frame at the end is dropped, so
  // 10 bytes give 4 samples.
  pcm.samples.resize(outBytes / 4 * 2);
  std::memcpy(pcm.samples.data(), work.data(), pcm.samples.size() * 2);
  return pcm;
}

}  // namespace

std::optional<Pcm> decodeSound(const std::string& bytes) {
  if (bytes.size() >= 4 && bytes.compare(0, 4, "OggS") == 0) return decodeVorbis(bytes);
  if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0)
    return decodeWav(bytes);
  return std::nullopt;
}

}  // namespace engine
