/*
 * Blends 32-bit pixels from one SDL surface onto another on the processor, either upright with
 * scaling or through an affine mapping. The two blit functions check formats and bounds, and
 * withModes turns the blend mode and tint into template arguments. blitRows or blitMapped then
 * prepares a run of source pixels for each destination row, and row() hands as many as it can to
 * row8 and row4 before finishing the rest one by one. All three widths use the same integer
 * arithmetic, so a pixel's result does not depend on its place in the row.
 */
#include "engine/sdl/soft_blit.h"

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LOOM_SOFT_AVX2 1
#endif

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {
namespace {

// x / 255 for x in 0 .. 255 * 255, exactly as SDL's blitter divides.
inline std::uint32_t div255(std::uint32_t x) {
  // Exact without a division: 254 gives 255 >> 8 = 0, 255 gives 256 >> 8 = 1, and 65025 gives
  // 65280 >> 8 = 255.
  return (x + 1 + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
// x / 255 in each 16-bit lane, for x up to 255 * 255.
inline __m128i div255x8(__m128i x) {
  // The largest sum, 65025 + 1 + 254 = 65280, still fits an unsigned 16-bit lane, so the additions
  // cannot wrap. The shifts have to be logical, since lanes from 32768 up would otherwise count as
  // negative.
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)),
                        8);
}

// Two pixels unpacked to 16-bit lanes (B G R A B G R A): the same arithmetic as row() below.
template <SoftBlend kBlend>
inline __m128i blend2(__m128i s, __m128i d, __m128i tint) {
  s = div255x8(_mm_mullo_epi16(s, tint));  // tint, with the opacity in the alpha lane
  // Each pixel's alpha in its colour lanes, 255 in its alpha lane.
  __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i premul =
      _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, _mm_set1_epi16(255)));
  s = div255x8(_mm_mullo_epi16(s, premul));
  if (kBlend == SoftBlend::Blend) {
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // The sum cannot pass 255: the weighted colour is at most a, and the destination's share at
    // most 255 - a.
    return _mm_add_epi16(s, div255x8(_mm_mullo_epi16(d, k)));
  }
  // Add keeps the destination's alpha.
  s = _mm_andnot_si128(alphaLanes, s);
  return _mm_min_epi16(_mm_add_epi16(s, d), _mm_set1_epi16(255));
}

// Four pixels at a time; returns how many were done (a multiple of four).
template <SoftBlend kBlend>
int row4(const std::uint32_t* src, const int* xs, std::uint32_t* out, int n, SoftTint t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tint = _mm_set_epi16(t.a, t.r, t.g, t.b, t.a, t.r, t.g, t.b);
  const bool solid = t.r == 255 && t.g == 255 && t.b == 255 && t.a == 255;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s =
        xs ? _mm_set_epi32(static_cast<int>(src[xs[i + 3]]), static_cast<int>(src[xs[i + 2]]),
                           static_cast<int>(src[xs[i + 1]]), static_cast<int>(src[xs[i]]))
           : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Four clear pixels leave the screen as it is (most of a text's box).
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero)) == 0xffff) continue;
    __m128i* o = reinterpret_cast<__m128i*>(out + i);
    if (solid && kBlend == SoftBlend::Blend &&
        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(255))) == 0xffff) {
      _mm_storeu_si128(o, s);  // four opaque pixels, no tint: a copy
      continue;
    }
    const __m128i d = _mm_loadu_si128(o);
    const __m128i lo = blend2<kBlend>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), tint);
    const __m128i hi = blend2<kBlend>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), tint);
    _mm_storeu_si128(o, _mm_packus_epi16(lo, hi));
  }
  return i;
}
#endif

#if defined(LOOM_SOFT_AVX2)
// The same as blend2 and row4 on eight pixels at a time, where the processor has AVX2 (the
// build targets plain x86-64, so it is chosen at run time). The 256-bit unpacks and packs work
// within each 128-bit half, and so keep the pixels in order as the 128-bit ones do.
#define LOOM_AVX2_FN __attribute__((target("avx2")))

LOOM_AVX2_FN inline __m256i div255x16(__m256i x) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}

template <SoftBlend kBlend>
LOOM_AVX2_FN inline __m256i blend4(__m256i s, __m256i d, __m256i tint) {
  s = div255x16(_mm256_mullo_epi16(s, tint));
  __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const __m256i premul = _mm256_or_si256(_mm256_andnot_si256(alphaLanes, a),
                                         _mm256_and_si256(alphaLanes, _mm256_set1_epi16(255)));
  s = div255x16(_mm256_mullo_epi16(s, premul));
  if (kBlend == SoftBlend::Blend) {
    const __m256i k = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return _mm256_add_epi16(s, div255x16(_mm256_mullo_epi16(d, k)));
  }
  s = _mm256_andnot_si256(alphaLanes, s);
  return _mm256_min_epi16(_mm256_add_epi16(s, d), _mm256_set1_epi16(255));
}

template <SoftBlend kBlend>
LOOM_AVX2_FN int row8(const std::uint32_t* src, const int* xs, std::uint32_t* out, int n,
                      SoftTint t) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tint = _mm256_set_epi16(t.a, t.r, t.g, t.b, t.a, t.r, t.g, t.b, t.a, t.r, t.g, t.b,
                                        t.a, t.r, t.g, t.b);
  const bool solid = t.r == 255 && t.g == 255 && t.b == 255 && t.a == 255;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s =
        xs ? _mm256_i32gather_epi32(reinterpret_cast<const int*>(src),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + i)), 4)
           : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i alpha = _mm256_srli_epi32(s, 24);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1) continue;
    __m256i* o = reinterpret_cast<__m256i*>(out + i);
    if (solid && kBlend == SoftBlend::Blend &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, _mm256_set1_epi32(255))) == -1) {
      _mm256_storeu_si256(o, s);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(o);
    const __m256i lo =
        blend4<kBlend>(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), tint);
    const __m256i hi =
        blend4<kBlend>(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), tint);
    _mm256_storeu_si256(o, _mm256_packus_epi16(lo, hi));
  }
  return i;
}

// Asks the processor once, on the first call, and returns the flag by reference so that
// softBlitWideVectors can change it. row8 may run only while it is true, as a processor without
// AVX2 cannot execute its instructions.
bool& wideVectors() {
  static bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

// Blends n pixels onto out. With xs, pixel i comes from src[xs[i]], otherwise from src[i]. For n =
// 15 with AVX2, row8 does 8, row4 the next 4 and the loop the last 3; without vector support the
// loop does them all.
template <SoftBlend kBlend, bool kTinted>
void row(const std::uint32_t* src, const int* xs, std::uint32_t* out, int n, SoftTint t) {
  int i = 0;
#if defined(LOOM_SOFT_AVX2)
  if (wideVectors()) i = row8<kBlend>(src, xs, out, n, t);
#endif
#if defined(__SSE2__)
  // The entries of xs count from the start of src, so with xs only the index list moves on by i;
  // without it src itself does.
  i += row4<kBlend>(xs ? src : src + i, xs ? xs + i : nullptr, out + i, n - i, t);
#endif
  for (; i < n; ++i) {
    const std::uint32_t s = src[xs ? xs[i] : i];
    std::uint32_t a = s >> 24;
    if (kTinted) a = div255(a * t.a);
    if (a == 0) continue;
    std::uint32_t r = (s >> 16) & 0xff, g = (s >> 8) & 0xff, b = s & 0xff;
    if (kTinted) r = div255(r * t.r), g = div255(g * t.g), b = div255(b * t.b);
    const std::uint32_t d = out[i];
    if (kBlend == SoftBlend::Blend && a == 255) {
      out[i] = 0xff000000u | (r << 16) | (g << 8) | b;
      continue;
    }
    // Red 255 at alpha 128 over red 100, for example: div255(255 * 128) = 128, k = 127, div255(127
    // * 100) = 49, so Blend stores 177.
    if (a < 255) r = div255(r * a), g = div255(g * a), b = div255(b * a);
    const std::uint32_t dr = (d >> 16) & 0xff, dg = (d >> 8) & 0xff, db = d & 0xff, da = d >> 24;
    if (kBlend == SoftBlend::Blend) {
      const std::uint32_t k = 255 - a;
      r += div255(k * dr), g += div255(k * dg), b += div255(k * db);
      out[i] = ((a + div255(k * da)) << 24) | (r << 16) | (g << 8) | b;
    } else {
      r = std::min(255u, r + dr), g = std::min(255u, g + dg), b = std::min(255u, b + db);
      out[i] = (da << 24) | (r << 16) | (g << 8) | b;
    }
  }
}

// Feeds row() one destination row at a time. area must lie inside both to and dst, as visibleArea
// leaves it; the offset area.x - to.x keeps a clipped image sampled as if it were drawn whole.
template <SoftBlend kBlend, bool kTinted>
void blitRows(const SDL_Surface& src, const SDL_Rect& from, SDL_Surface& dst, const SDL_Rect& to,
              const SDL_Rect& area, SoftTint tint) {
  const bool scaled = from.w != to.w || from.h != to.h;
  // Source column of each destination column, and the same for rows (nearest sample).
  static thread_local std::vector<int> xs;
  if (scaled) {
    xs.resize(static_cast<size_t>(area.w));
    // The half samples at the pixel's centre: 2 columns drawn over 4 give 0.25, 0.75, 1.25 and
    // 1.75, so columns 0, 0, 1, 1. The min holds the result at the last column.
    for (int i = 0; i < area.w; ++i)
      xs[static_cast<size_t>(i)] =
          std::min(from.w - 1, static_cast<int>((area.x - to.x + i + 0.5) * from.w / to.w));
  }
  for (int y = area.y; y < area.y + area.h; ++y) {
    const int sy = scaled ? std::min(from.h - 1, static_cast<int>((y - to.y + 0.5) * from.h / to.h))
                          : y - to.y;
    // pitch counts bytes, so rows are stepped on byte pointers before the cast. When scaled, the
    // clip offset is already in xs and must not be added here again.
    const auto* srow =
        reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(src.pixels) +
                                               static_cast<size_t>(from.y + sy) * src.pitch) +
        from.x + (scaled ? 0 : area.x - to.x);
    auto* drow = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst.pixels) +
                                                  static_cast<size_t>(y) * dst.pitch) +
                 area.x;
    row<kBlend, kTinted>(srow, scaled ? xs.data() : nullptr, drow, area.w, tint);
  }
}

// row() works on 32-bit words with alpha on top, then red, green and blue. SDL's RGB888 also takes
// 32 bits a pixel, with the top byte unused, so it shares the layout.
bool formatsFit(const SDL_Surface& src, const SDL_Surface& dst) {
  return src.format->format == SDL_PIXELFORMAT_ARGB8888 &&
         (dst.format->format == SDL_PIXELFORMAT_ARGB8888 ||
          dst.format->format == SDL_PIXELFORMAT_RGB888);
}

// For each destination row, works out which columns map into the source, collects their samples in
// line and blends them as one unscaled run, so the inner loop needs no inside test.
template <SoftBlend kBlend, bool kTinted>
void blitMapped(const SDL_Surface& src, const SDL_Rect& from, SDL_Surface& dst,
                const SDL_Rect& area, const SoftMapping& m, SoftTint tint) {
  static thread_local std::vector<std::uint32_t> line;
  line.resize(static_cast<size_t>(area.w));
  // The columns of a row whose centre maps inside [0, size): lo <= i < hi.
  auto span = [](double start, double step, double size, double& lo, double& hi) {
    // With next to no step the coordinate stays the same along the row and cannot be divided by:
    // either the range is left as it is, or it is emptied with lo above hi.
    if (std::abs(step) < 1e-12) {
      if (start < 0 || start >= size) lo = 1, hi = 0;
      return;
    }
    double a = (0 - start) / step, b = (size - start) / step;
    // A mirrored axis has a negative step and meets the far edge first.
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a), hi = std::min(hi, b);
  };
  for (int y = area.y; y < area.y + area.h; ++y) {
    const double cy = y + 0.5, cx = area.x + 0.5;
    const double u0 = m.ua * cx + m.ub * cy + m.uc, v0 = m.va * cx + m.vb * cy + m.vc;
    double lo = 0, hi = area.w;
    span(u0, m.ua, from.w, lo, hi);
    span(v0, m.va, from.h, lo, hi);
    // With u0 = -2.5, ua = 0.5 and a source width of 10, a = 5 and b = 25, so columns 5 to 24 are
    // drawn, with u from 0 to 9.5. The 1e-9 absorbs rounding error, which could otherwise push a
    // bound of 5.0000000001 up to 6.
    const int i0 = std::max(0, static_cast<int>(std::ceil(lo - 1e-9)));
    const int i1 = std::min(area.w, static_cast<int>(std::ceil(hi - 1e-9)));
    if (i1 <= i0) continue;
    int n = 0;
    for (int i = i0; i < i1; ++i) {
      const double u = u0 + m.ua * i, v = v0 + m.va * i;
      // The slack above can let u or v land just outside the source area, so the clamp keeps the
      // read inside it.
      const int iu = std::clamp(static_cast<int>(u), 0, from.w - 1);
      const int iv = std::clamp(static_cast<int>(v), 0, from.h - 1);
      const auto* srow =
          reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(src.pixels) +
                                                 static_cast<size_t>(from.y + iv) * src.pitch);
      line[static_cast<size_t>(n++)] = srow[from.x + iu];
    }
    // The first sample in line belongs to column i0, not to the left edge of area.
    auto* drow = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst.pixels) +
                                                  static_cast<size_t>(y) * dst.pitch) +
                 area.x + i0;
    row<kBlend, kTinted>(line.data(), nullptr, drow, n, tint);
  }
}

// The area on the destination after the clip, or false when nothing of it is left.
bool visibleArea(const SDL_Surface& dst, const SDL_Rect& target, const SDL_Rect* clip,
                 SDL_Rect& area) {
  // SDL_IntersectRect returns false for an empty result, so on true the area has at least one
  // pixel and lies wholly on the surface; the row loops rely on that.
  SDL_Rect screen{0, 0, dst.w, dst.h};
  if (clip && !SDL_IntersectRect(&screen, clip, &screen)) return false;
  return SDL_IntersectRect(&screen, &target, &area);
}

// Runs `body(blend, tinted)` with both as compile-time constants, the surface locked.
template <typename Body>
void withModes(SDL_Surface& dst, SoftTint tint, SoftBlend blend, Body&& body) {
  using Blend = std::integral_constant<SoftBlend, SoftBlend::Blend>;
  using Add = std::integral_constant<SoftBlend, SoftBlend::Add>;
  // The modes are tested once a draw instead of once a pixel: body is instantiated for the four
  // combinations and reads them from its argument types.
  const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255;
  if (SDL_MUSTLOCK(&dst)) SDL_LockSurface(&dst);
  if (blend == SoftBlend::Blend)
    tinted ? body(Blend{}, std::true_type{}) : body(Blend{}, std::false_type{});
  else
    tinted ? body(Add{}, std::true_type{}) : body(Add{}, std::false_type{});
  if (SDL_MUSTLOCK(&dst)) SDL_UnlockSurface(&dst);
}

}  // namespace

bool softBlitWideVectors(bool wide) {
#if defined(LOOM_SOFT_AVX2)
  const bool was = wideVectors();
  wideVectors() = wide && __builtin_cpu_supports("avx2");
  return was;
#else
  (void)wide;
  return false;
#endif
}

bool softBlitMapped(const SDL_Surface& src, const SDL_Rect& from, SDL_Surface& dst,
                    const SDL_Rect& bounds, const SoftMapping& map, const SDL_Rect* clip,
                    SoftTint tint, SoftBlend blend) {
  if (!formatsFit(src, dst)) return false;
  // The row loops do not compare from with the size of src, so an area reaching outside it is
  // refused before a pixel is touched.
  if (from.x < 0 || from.y < 0 || from.x + from.w > src.w || from.y + from.h > src.h) return false;
  SDL_Rect area;
  // Nothing visible counts as drawn; false would send the caller to its fallback for no result.
  if (!visibleArea(dst, bounds, clip, area)) return true;
  withModes(dst, tint, blend, [&](auto mode, auto tinted) {
    blitMapped<decltype(mode)::value, decltype(tinted)::value>(src, from, dst, area, map, tint);
  });
  return true;
}

bool softBlit(const SDL_Surface& src, const SDL_Rect& from, SDL_Surface& dst, const SDL_Rect& to,
              const SDL_Rect* clip, SoftTint tint, SoftBlend blend) {
  if (!formatsFit(src, dst)) return false;
  // An empty area is done already, and returning here keeps to.w and to.h, which blitRows divides
  // by, above zero.
  if (from.w <= 0 || from.h <= 0 || to.w <= 0 || to.h <= 0) return true;
  if (from.x < 0 || from.y < 0 || from.x + from.w > src.w || from.y + from.h > src.h) return false;
  SDL_Rect area;
  if (!visibleArea(dst, to, clip, area)) return true;
  withModes(dst, tint, blend, [&](auto mode, auto tinted) {
    blitRows<decltype(mode)::value, decltype(tinted)::value>(src, from, dst, to, area, tint);
  });
  return true;
}

}  // namespace engine
