// The one drawing step that dominates a frame in software: an upright image blended onto the
// screen surface. SDL's own blitter takes a generic per-pixel path once an opacity or a tint
// applies; this one skips clear pixels, copies solid ones and blends the rest in a tight loop.
#pragma once

#include <cstdint>

struct SDL_Surface;
struct SDL_Rect;

namespace engine {

struct SoftTint {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

enum class SoftBlend { Blend, Add };

// Draws `src` (ARGB8888, straight alpha) area `from` scaled to `to` on `dst` (ARGB8888 or
// RGB888), clipped by `clip` (null: the whole surface). Scaling samples the nearest pixel.
// False when a format is not one of those, so the caller falls back to SDL.
bool softBlit(const SDL_Surface& src, const SDL_Rect& from, SDL_Surface& dst, const SDL_Rect& to,
              const SDL_Rect* clip, SoftTint tint, SoftBlend blend);

// Source pixel position (u, v) = (ua·x + ub·y + uc, va·x + vb·y + vc) of the destination
// pixel centre (x, y): a turned or mirrored image.
struct SoftMapping {
  double ua, ub, uc, va, vb, vc;
};

// Draws `src` area `from` through `map` on `dst` within `bounds` (destination pixels), nearest
// sample, clipped by `clip`. Same formats and fallback as softBlit.
bool softBlitMapped(const SDL_Surface& src, const SDL_Rect& from, SDL_Surface& dst,
                    const SDL_Rect& bounds, const SoftMapping& map, const SDL_Rect* clip,
                    SoftTint tint, SoftBlend blend);

// Whether rows are blended eight pixels at a time where the processor can (the default) or
// four at a time; returns the previous choice. Both give the same pixels (tests compare them).
bool softBlitWideVectors(bool wide);

}  // namespace engine
