// Images from outside the game: decoded strictly, kept small, and within one budget however
// many of whatever size the server sends.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/assets.h"
#include "engine/display.h"
#include "engine/io/files.h"
#include "engine/io/image_probe.h"
#include "engine/log.h"
#include "engine/sdl/image_codec.h"
#include "support/fault_server.h"
#include "support/headless.h"

namespace {

using engine::Dir;
namespace files = engine::files;

// Makes a solid, opaque square of the given side and encodes it as PNG. A failed encode becomes an
// empty string, which then shows up as a failing "small png" case instead of a crash here.
std::string pngOf(int side) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xff336699u);
  std::string png = engine::encodeSurface(s, engine::ImageFormat::Png).value_or("");
  SDL_FreeSurface(s);
  return png;
}

// Images are fitted to a long side of 512 but not scaled up: the 600 jpeg comes out at 512, while
// the 300 png stays 300. A refusal must give both a null surface and a problem text.
TEST(OutsideImage, CutOrDamagedImagesAreRefusedWholeOnesDecodeFitted) {
  loomtest::Headless h;
  const std::string jpeg = loom::test::makeJpeg(600);
  const std::string png = pngOf(300);
  ASSERT_GT(jpeg.size(), 1000u);
  std::string flipped = jpeg;
  // The damage is placed halfway and keeps the length and both ends of the file, so a refusal has
  // to come from the image data itself and not from a missing end.
  flipped[flipped.size() / 2] ^= 0x5a;
  flipped[flipped.size() / 2 + 1] = static_cast<char>(0xff);  // a marker in the middle of data
  struct Case {
    const char* name;
    std::string bytes;
    int side;  // the long side decoded, 0 when refused
  };
  const Case cases[] = {
      {"whole jpeg", jpeg, 512},
      {"jpeg cut in half", jpeg.substr(0, jpeg.size() / 2), 0},
      {"jpeg without its end", jpeg.substr(0, jpeg.size() - 2), 0},
      {"jpeg with damaged data", flipped, 0},
      {"small png", png, 300},
      {"png cut short", png.substr(0, png.size() - 20), 0},
      {"text", "<html>sign in</html>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::DecodedImage d = engine::decodeImageFitted(c.bytes, 512);
    if (c.side == 0) {
      EXPECT_EQ(d.surface, nullptr);
      EXPECT_FALSE(d.problem.empty());
      continue;
    }
    ASSERT_NE(d.surface, nullptr) << d.problem;
    EXPECT_EQ(std::max(d.surface->w, d.surface->h), c.side);
    // The decoded surface belongs to the caller, so each accepted case frees its own.
    SDL_FreeSurface(d.surface);
  }
}

TEST(OutsideImage, AHugeFileIsReplacedByItsSmallFormOnce) {
  loomtest::Headless h;
  const std::string path = files::pathFor("big_J.jpg");
  const std::string huge = loom::test::makeJpeg(loom::test::kHugeJacketSide);
  ASSERT_TRUE(files::writeFile(path, huge));
  // An empty string means success. The file is rewritten in place, which is why the same path is
  // read back below.
  EXPECT_EQ(engine::assets().fitImageFile(path, 512), "");
  const auto small = files::readFile(path);
  ASSERT_TRUE(small);
  const auto size = engine::probeImageSize(*small);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 512);
  EXPECT_EQ(size->height, 512);
  // Already small: left as it is.
  EXPECT_EQ(engine::assets().fitImageFile(path, 512), "");
  // Compares the bytes, not only the size, so a second encode that changed the file would be
  // caught.
  EXPECT_EQ(files::readFile(path), small);

  // Half a JPEG now stands where the small form was; fitting it must report a problem.
  ASSERT_TRUE(files::writeFile(path, huge.substr(0, huge.size() / 2)));
  EXPECT_NE(engine::assets().fitImageFile(path, 512), "");
}

TEST(OutsideImage, ImagesOutsideTheResourcesAreBoundedOneByOneAndAllTogether) {
  loomtest::Headless h;
  engine::LogCapture logs;
  const std::string huge = loom::test::makeJpeg(loom::test::kHugeJacketSide);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(files::writeFile(files::pathFor("j" + std::to_string(i) + "_J.jpg"), huge));
  // Room for two of them at their kept size.
  const std::int64_t one = std::int64_t{engine::kOutsideImageSide} * engine::kOutsideImageSide * 4;
  // Two and a half images at four bytes a pixel: the first two fit, while a third would bring the
  // total to 3 * one and pass the limit.
  engine::assets().setOutsideImageBudget(2 * one + one / 2);

  auto a = engine::display::newImageRect(nullptr, "j0_J.jpg", 207, 207, Dir::Documents);
  auto b = engine::display::newImageRect(nullptr, "j1_J.jpg", 207, 207, Dir::Documents);
  ASSERT_TRUE(a->bitmap && b->bitmap);
  EXPECT_EQ(a->bitmap->width, engine::kOutsideImageSide);
  // The node keeps the size asked for, 207, whatever the size of the bitmap behind it.
  EXPECT_DOUBLE_EQ(a->width, 207);
  EXPECT_EQ(engine::assets().outsideImageBytes(), 2 * one);
  // The same file again costs nothing more.
  auto again = engine::display::newImageRect(nullptr, "j0_J.jpg", 207, 207, Dir::Documents);
  // The same pointer, so both nodes share one bitmap and its bytes are counted once.
  EXPECT_EQ(again->bitmap, a->bitmap);

  auto c = engine::display::newImageRect(nullptr, "j2_J.jpg", 207, 207, Dir::Documents);
  // Going over the budget still gives a node, only without a bitmap, so callers can use the result
  // but must check the bitmap before reading it.
  EXPECT_FALSE(c->bitmap);
  EXPECT_TRUE(
      logs.contains("Image memory budget reached, not shown: " + files::pathFor("j2_J.jpg")));

  // Once a screen lets go of its images, their room is free again.
  for (auto* n : {&a, &b, &again}) {
    (*n)->removeSelf();
    // The test's own references have to go as well as the nodes' places in the tree. The first
    // bitmap is shared by a and again, so both must let go of it.
    n->reset();
  }
  h.runFrames(1);  // removed nodes go at the flush between frames
  auto d = engine::display::newImageRect(nullptr, "j2_J.jpg", 207, 207, Dir::Documents);
  EXPECT_TRUE(d->bitmap);
  // Puts the usual budget back, so the small one does not carry over to later users of the shared
  // assets.
  engine::assets().setOutsideImageBudget(engine::kOutsideImageBudgetBytes);
}

}  // namespace
