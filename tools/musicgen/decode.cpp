/*
 * Decodes a whole Ogg Vorbis file into left and right float samples, or returns nothing if opening
 * or any read fails.
 */
#include "decode.h"

#include <vorbis/vorbisfile.h>

namespace musicgen {

std::optional<Stereo> readOgg(const std::string& path) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return std::nullopt;
  Stereo out;
  out.left.reserve(size_t(ov_pcm_total(&vf, -1)));
  out.right.reserve(size_t(ov_pcm_total(&vf, -1)));
  const int channels = ov_info(&vf, -1)->channels;
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n < 0) {
      ov_clear(&vf);
      return std::nullopt;
    }
    if (n == 0) break;
    for (long i = 0; i < n; ++i) {
      // Mono input fills both sides from channel 0; with more than two channels, the rest are
      // dropped.
      out.left.push_back(pcm[0][i]);
      out.right.push_back(pcm[channels > 1 ? 1 : 0][i]);
    }
  }
  ov_clear(&vf);
  return out;
}

}  // namespace musicgen
