// The software blitter against SDL's own: same pixels within rounding, clip and sampling kept.
#include "engine/sdl/soft_blit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The returned pointer frees the surface by itself. The depth is fixed at 32, so only 32-bit
// formats may be passed; the 16-bit surface further down is built separately.
SurfacePtr surface(int w, int h, Uint32 format = SDL_PIXELFORMAT_ARGB8888) {
  return {SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format), &SDL_FreeSurface};
}

// The pitch counts bytes and may include padding, so the row is found through a byte pointer
// before x counts whole pixels. Needs 32-bit pixels and checks no bounds.
std::uint32_t& at(SDL_Surface& s, int x, int y) {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s.pixels) + y * s.pitch)[x];
}

// A source with every kind of pixel: clear, solid and partly covered, in varied colours.
SurfacePtr pattern(int w, int h) {
  auto s = surface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Alpha is picked by position: (0, 0) is clear, (3, 0) is solid because 111 divides by 3,
      // and (1, 0) gets 40 + 9 = 49. From x = 24 on the last formula passes 255, and the mask
      // below wraps it, 256 becoming 0. Clear pixels may still carry colour, such as red 145 at
      // (5, 0), which must not show when blended.
      const std::uint32_t a = (x + y) % 5 == 0 ? 0 : (x * 37 + y * 11) % 3 == 0 ? 255 : 40 + x * 9;
      at(*s, x, y) =
          (a & 0xff) << 24 | ((x * 29) & 0xff) << 16 | ((y * 53) & 0xff) << 8 | ((x * y) & 0xff);
    }
  return s;
}

// Opaque, and decided by position alone, so two backdrops of the same size start out identical.
// The tests rely on that when they compare two results, or a result with its starting state.
SurfacePtr backdrop(int w, int h) {
  auto s = surface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(*s, x, y) = 0xff000000u | (x * 7 & 0xff) << 16 | (y * 5 & 0xff);
  return s;
}

// Compares the four channels of each pixel separately and keeps the largest difference, so one bad
// pixel is enough to fail. The loops follow the size of a, so b must be at least as large.
void expectNear(SDL_Surface& a, SDL_Surface& b) {
  int worst = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((at(a, x, y) >> shift) & 0xff) -
                                         static_cast<int>((at(b, x, y) >> shift) & 0xff)));
  // SDL's own vector path for untinted blending approximates its division by up to two.
  EXPECT_LE(worst, 2);
}

// A tint of {} leaves the source as it is: the scaling test below passes it and gets the source
// colours back unchanged.
struct Case {
  const char* name;
  engine::SoftTint tint;
  engine::SoftBlend blend;
};

TEST(SoftBlit, MatchesSdlForBlendAndAddWithAndWithoutTint) {
  const Case cases[] = {
      {"plain blend", {}, engine::SoftBlend::Blend},
      {"tinted blend", {200, 120, 255, 180}, engine::SoftBlend::Blend},
      {"plain add", {}, engine::SoftBlend::Add},
      {"tinted add", {90, 255, 30, 128}, engine::SoftBlend::Add},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = pattern(37, 23);  // odd widths exercise the four-pixel loop's tail
    auto mine = backdrop(64, 48), sdl = backdrop(64, 48);
    const SDL_Rect from{0, 0, 37, 23};
    SDL_Rect to{5, 9, 37, 23};
    ASSERT_TRUE(engine::softBlit(*src, from, *mine, to, nullptr, c.tint, c.blend));
    // SDL reads mode and tint from the source surface, while softBlit takes them as arguments.
    // They are set after softBlit has run, on a source made anew for each case, so they cannot
    // affect its result or the next case.
    SDL_SetSurfaceBlendMode(
        src.get(), c.blend == engine::SoftBlend::Blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_ADD);
    SDL_SetSurfaceColorMod(src.get(), c.tint.r, c.tint.g, c.tint.b);
    SDL_SetSurfaceAlphaMod(src.get(), c.tint.a);
    // SDL writes the clipped rectangle back through this pointer, so the target is not const and
    // is used here last.
    SDL_BlitSurface(src.get(), nullptr, sdl.get(), &to);
    expectNear(*mine, *sdl);
  }
}

TEST(SoftBlit, KeepsToTheClipAndTheSurface) {
  auto src = pattern(40, 40);
  auto dst = backdrop(50, 50), before = backdrop(50, 50);
  const SDL_Rect clip{10, 10, 10, 10};
  // The source is doubled to 80 by 80 from (-20, 5), so it passes the left, right and bottom edges
  // of the 50 by 50 surface. The clip then leaves only 10 to 19 in both directions.
  ASSERT_TRUE(engine::softBlit(*src, {0, 0, 40, 40}, *dst, {-20, 5, 80, 80}, &clip, {},
                               engine::SoftBlend::Blend));
  int changedInside = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
      if (!inside) {
        EXPECT_EQ(at(*dst, x, y), at(*before, x, y)) << x << "," << y;
      }
      if (inside && at(*dst, x, y) != at(*before, x, y)) ++changedInside;
    }
  // Without this, a blit that drew nothing at all would pass.
  EXPECT_GT(changedInside, 0);
}

TEST(SoftBlit, ScalingAndTurningSampleTheRightPixels) {
  auto src = surface(2, 2);
  // Four different opaque colours, so each destination pixel tells exactly which source pixel it
  // was read from: red and green above, blue and white below.
  at(*src, 0, 0) = 0xffff0000, at(*src, 1, 0) = 0xff00ff00;
  at(*src, 0, 1) = 0xff0000ff, at(*src, 1, 1) = 0xffffffff;
  // Doubled: each source pixel covers two by two.
  auto big = surface(4, 4);
  ASSERT_TRUE(engine::softBlit(*src, {0, 0, 2, 2}, *big, {0, 0, 4, 4}, nullptr, {},
                               engine::SoftBlend::Blend));
  EXPECT_EQ(at(*big, 1, 1), 0xffff0000u);
  EXPECT_EQ(at(*big, 2, 1), 0xff00ff00u);
  EXPECT_EQ(at(*big, 1, 3), 0xff0000ffu);
  EXPECT_EQ(at(*big, 3, 3), 0xffffffffu);
  // A quarter turn clockwise: destination (x, y) reads source (y, 1 - x).
  auto turned = surface(2, 2);
  // The first three numbers give the source x and the last three the source y, each as x factor, y
  // factor and offset, taken at pixel centres. Destination (0, 0) has its centre at (0.5, 0.5) and
  // reads (0.5, -0.5 + 2) = (0.5, 1.5), which is source pixel (0, 1), the blue one.
  const engine::SoftMapping quarter{0, 1, 0, -1, 0, 2};
  ASSERT_TRUE(engine::softBlitMapped(*src, {0, 0, 2, 2}, *turned, {0, 0, 2, 2}, quarter, nullptr,
                                     {}, engine::SoftBlend::Blend));
  EXPECT_EQ(at(*turned, 0, 0), 0xff0000ffu);
  EXPECT_EQ(at(*turned, 1, 0), 0xffff0000u);
  EXPECT_EQ(at(*turned, 0, 1), 0xffffffffu);
  EXPECT_EQ(at(*turned, 1, 1), 0xff00ff00u);
}

// Eight pixels at a time and four at a time give the same screen, scaled or not, in every mode.
TEST(SoftBlit, WideAndNarrowRowsGiveTheSamePixels) {
  const Case cases[] = {
      {"plain blend", {}, engine::SoftBlend::Blend},
      {"tinted blend", {200, 120, 255, 180}, engine::SoftBlend::Blend},
      {"faded blend", {255, 255, 255, 204}, engine::SoftBlend::Blend},
      {"tinted add", {90, 255, 30, 128}, engine::SoftBlend::Add},
  };
  // The second target runs from -7 to 83 on a surface 80 wide, so rows cut at both ends are
  // compared too.
  const SDL_Rect targets[] = {{3, 2, 53, 31}, {-7, 4, 90, 40}};  // upright and stretched
  auto src = pattern(53, 31);
  for (const Case& c : cases)
    for (const SDL_Rect& to : targets) {
      SCOPED_TRACE(c.name);
      auto wide = backdrop(80, 48), narrow = backdrop(80, 48);
      // The switch is shared by all blits and returns its former setting, which is put back once
      // both versions are drawn.
      const bool was = engine::softBlitWideVectors(true);
      ASSERT_TRUE(engine::softBlit(*src, {0, 0, 53, 31}, *wide, to, nullptr, c.tint, c.blend));
      engine::softBlitWideVectors(false);
      ASSERT_TRUE(engine::softBlit(*src, {0, 0, 53, 31}, *narrow, to, nullptr, c.tint, c.blend));
      engine::softBlitWideVectors(was);
      int differing = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) differing += at(*wide, x, y) != at(*narrow, x, y);
      // Must be exact, unlike the comparison with SDL: which row width is in use may not change a
      // single pixel.
      EXPECT_EQ(differing, 0);
    }
}

TEST(SoftBlit, LeavesOtherFormatsToSdl) {
  auto src = pattern(4, 4);
  auto dst16 = SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 16, SDL_PIXELFORMAT_RGB565),
                          &SDL_FreeSurface);
  // False is how softBlit declines a job. The source is of the kind it accepts in the other tests;
  // only the 16-bit destination differs.
  EXPECT_FALSE(engine::softBlit(*src, {0, 0, 4, 4}, *dst16, {0, 0, 4, 4}, nullptr, {},
                                engine::SoftBlend::Blend));
}

}  // namespace
