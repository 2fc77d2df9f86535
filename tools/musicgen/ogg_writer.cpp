/*
 * Encodes a stereo buffer to a Vorbis file in one call, feeding libvorbis fixed-size chunks and
 * writing each finished Ogg page at once. Samples pass from the analysis buffer to blocks, packets
 * and pages, and the inner loops drain the encoder before more audio goes in. The result is false
 * when the file can't be opened, the encoder rejects the settings or a page write comes up short.
 */
#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace musicgen {

bool writeOgg(const Stereo& audio, const std::string& path, float quality) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, kSampleRate, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "tenvra-musicgen");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x7E4A10);
  bool ok = true;
  // After one short write ok stays false and later pages are skipped, though encoding runs on to
  // the cleanup.
  auto writePage = [&](const ogg_page& og) {
    ok =
        ok && std::fwrite(og.header, 1, size_t(og.header_len), file.get()) == size_t(og.header_len);
    ok = ok && std::fwrite(og.body, 1, size_t(og.body_len), file.get()) == size_t(og.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  // The three header packets must come first and in this order; flushing them makes the audio
  // start on a fresh page, as Vorbis in Ogg requires.
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) writePage(og);

  const size_t chunk = 4096;
  size_t pos = 0;
  bool eos = false;
  while (!eos) {
    size_t n = std::min(chunk, audio.frames() - pos);
    if (n == 0) {
      // Zero frames tells the encoder that the input has ended: 10000 frames go in as 4096, 4096,
      // 1808 and then 0.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      std::copy_n(audio.left.data() + pos, n, buf[0]);
      std::copy_n(audio.right.data() + pos, n, buf[1]);
      vorbis_analysis_wrote(&vd, int(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &og)) {
          writePage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) writePage(og);
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return ok;
}

}  // namespace musicgen
