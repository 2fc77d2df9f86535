// Turns sound files into the mixer's format: stereo frames at kMixRate. Ogg Vorbis is read with
// libvorbisfile (whole, or as it plays); WAV is read whole through SDL.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

inline constexpr int kMixRate = 44100;

// Interleaved stereo 16-bit frames at kMixRate: half the memory of float for whole tracks.
struct Pcm {
  std::vector<std::int16_t> samples;
  std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
};

// Frames at kMixRate <-> milliseconds (floor both ways).
inline std::int64_t msToFrames(double ms) {
  return ms <= 0 ? 0 : static_cast<std::int64_t>(ms * kMixRate / 1000.0 + 1e-6);
}
inline std::int64_t framesToMs(std::int64_t frames) {
  return frames * 1000 / kMixRate;
}

// An Ogg Vorbis source decoded on demand, converted to stereo kMixRate float frames (linear
// resampling when the file has another rate). Not thread-safe: the mixer guards it.
class VorbisStream {
 public:
  static std::unique_ptr<VorbisStream> openFile(const std::string& path);
  static std::unique_ptr<VorbisStream> openMemory(std::string bytes);
  ~VorbisStream();
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  // Length of the whole source in output frames.
  std::int64_t lengthFrames() const { return lengthFrames_; }
  // Writes up to `frames` interleaved stereo frames; fewer only at the end of the source.
  std::size_t read(float* out, std::size_t frames);
  // Moves to an output frame (clamped to the source). False when the source cannot seek.
  bool seek(std::int64_t frame);

 private:
  VorbisStream() = default;
  bool open(bool fromMemory, const std::string& path);
  std::size_t pullSource(std::size_t maxFrames);  // appends to source_, returns frames added

  OggVorbis_File file_{};
  bool opened_ = false;
  std::string memory_;
  std::size_t memoryPos_ = 0;
  int sourceRate_ = kMixRate;
  std::int64_t lengthFrames_ = 0;
  // Resampler state: decoded source frames not yet consumed and the read position among them.
  std::vector<float> source_;
  double sourcePos_ = 0;
  bool sourceEnded_ = false;

  friend struct VorbisMemoryCallbacks;
};

// Decodes a whole file held in memory (Ogg Vorbis or WAV, told apart by their first bytes).
std::optional<Pcm> decodeSound(const std::string& bytes);

}  // namespace engine
