/*
 * Draws a tree of nodes through an SDL renderer and can save the picture to a file. draw() clears
 * the target and descends from the root, multiplying transforms and opacities and narrowing the
 * clip on the way. Rectangles go out as SDL commands; bitmaps are blended straight into the target
 * surface where there is one and the pixels allow it, and are otherwise drawn as cached textures.
 * SDL queues its commands while direct blits take effect at once, so queued_ records when a flush
 * is needed to keep the drawing order.
 */
#include "engine/sdl/tree_renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/io/files.h"
#include "engine/sdl/image_codec.h"
#include "engine/sdl/sdl_assets.h"
#include "engine/sdl/soft_blit.h"

namespace engine {
namespace {

// Rounds to the nearest byte after limiting the value to 0..1: 0.5 gives 128, and 1.3 gives 255
// instead of wrapping.
Uint8 byte(double v) {
  return static_cast<Uint8>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

SDL_BlendMode blendFor(BlendMode m, int screen) {
  switch (m) {
    case BlendMode::Add:
      return SDL_BLENDMODE_ADD;
    case BlendMode::Screen:
      return screen >= 0 ? static_cast<SDL_BlendMode>(screen) : SDL_BLENDMODE_ADD;
    default:
      return SDL_BLENDMODE_BLEND;
  }
}

// Union of the screen-space bounds of a subtree.
void boundsOf(const Node& n, const Affine& parent, double& x0, double& y0, double& x1, double& y1) {
  // The caller starts with x0, y0 huge and x1, y1 hugely negative, so a subtree with nothing
  // visible leaves x1 below x0, which captureNodePng tests.
  if (!n.isVisible) return;
  Affine w = parent * n.localTransform();
  if (!n.isGroup() || n.kind == NodeKind::Container) {
    Rect r = n.contentRect();
    for (Point p : {Point{r.x, r.y}, Point{r.x + r.width, r.y}, Point{r.x, r.y + r.height},
                    Point{r.x + r.width, r.y + r.height}}) {
      Point q = w.apply(p);
      x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x),
      y1 = std::max(y1, q.y);
    }
  }
  // A container stands for its whole content: its own rectangle is counted and its children are
  // not looked at.
  if (n.kind == NodeKind::Container) return;
  for (const auto& c : n.children) boundsOf(*c, w, x0, y0, x1, y1);
}

}  // namespace

TreeRenderer::TreeRenderer(SDL_Renderer* renderer, SDL_Surface* target)
    : renderer_(renderer), target_(target) {
  // Screen: dst + src * (1 - dst). Software renderers refuse custom modes; they fall back to add.
  SDL_BlendMode screen = SDL_ComposeCustomBlendMode(
      SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
      SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE))
    screenBlend_ = static_cast<int>(screen);
}

// The renderer must outlive this object, because textures made from it are destroyed here; the
// renderer and the target themselves are not freed.
TreeRenderer::~TreeRenderer() {
  for (auto* cache : {&textures_, &premultiplied_})
    for (auto& [id, t] : *cache)
      if (t.texture) SDL_DestroyTexture(t.texture);
}

// The caches watch a bitmap through owner without keeping it alive; once it is gone, its texture
// is freed here. erase returns the next entry, so the iterator is advanced by hand only when
// nothing was removed.
void TreeRenderer::purge() {
  for (auto* cache : {&textures_, &premultiplied_})
    for (auto it = cache->begin(); it != cache->end();) {
      if (it->second.owner.expired()) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        it = cache->erase(it);
      } else {
        ++it;
      }
    }
}

// Creates a bitmap's texture on first use and finds it by id afterwards. Premultiplied textures
// have a cache of their own, since one bitmap may be drawn in both ways. A texture is a copy, so
// later changes to the surface do not reach it.
SDL_Texture* TreeRenderer::texture(const BitmapPtr& bitmap, bool premultiplied) {
  if (!bitmap) return nullptr;
  auto& cache = premultiplied ? premultiplied_ : textures_;
  auto it = cache.find(bitmap->id);
  if (it != cache.end()) return it->second.texture;
  SDL_Surface* s = SdlAssets::surfaceOf(*bitmap);
  SDL_Texture* t = nullptr;
  if (s && premultiplied) {
    // Screen is src × (1 − dst) + dst, which needs the colour already weighted by its alpha.
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (copy) {
      SDL_PremultiplyAlpha(copy->w, copy->h, SDL_PIXELFORMAT_ARGB8888, copy->pixels, copy->pitch,
                           SDL_PIXELFORMAT_ARGB8888, copy->pixels, copy->pitch);
      t = SDL_CreateTextureFromSurface(renderer_, copy);
      SDL_FreeSurface(copy);
    }
  } else if (s) {
    t = SDL_CreateTextureFromSurface(renderer_, s);
  }
  // A failure is stored too, as null, so it is not tried again on each frame; purge() drops the
  // entry once the bitmap is gone.
  cache[bitmap->id] = {bitmap, t};
  return t;
}

void TreeRenderer::draw(const Node& root, const Affine& base, bool opaque) {
  drawCalls_ = 0;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, opaque ? 255 : 0);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_RenderClear(renderer_);
  // The clear itself may still wait in SDL's queue, so the first direct blit must flush it or be
  // wiped by it.
  queued_ = true;
  clip_ = {false, 0, 0, 0, 0};
  drawNode(root, base, 1.0);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // With a target surface, the remaining commands are carried out now, so its pixels are complete
  // when draw() returns.
  if (target_) SDL_RenderFlush(renderer_);
  queued_ = false;
  if (++framesSincePurge_ >= 120) {
    framesSincePurge_ = 0;
    purge();
  }
}

// Narrows the clip to the screen box around the node's mask, so a turned mask clips to its
// bounding box. Returns false, with clip_ untouched, when nothing is left, and drawNode then skips
// the subtree.
bool TreeRenderer::pushClip(const Node& node, const Affine& world) {
  const Rect& m = *node.mask;
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (Point p : {Point{m.x, m.y}, Point{m.x + m.width, m.y}, Point{m.x, m.y + m.height},
                  Point{m.x + m.width, m.y + m.height}}) {
    Point q = world.apply(p);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  if (clip_.active) {
    x0 = std::max(x0, clip_.x0), y0 = std::max(y0, clip_.y0);
    x1 = std::min(x1, clip_.x1), y1 = std::min(y1, clip_.y1);
  }
  if (x1 <= x0 || y1 <= y0) return false;
  clip_ = {true, x0, y0, x1, y1};
  // Rounded outwards: 10.2 to 20.5 becomes x = 10 and width 21 - 10 = 11. clip_ keeps the
  // fractions, so nested masks do not add up their rounding.
  SDL_Rect r{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
             static_cast<int>(std::ceil(x1) - std::floor(x0)),
             static_cast<int>(std::ceil(y1) - std::floor(y0))};
  SDL_RenderSetClipRect(renderer_, &r);
  return true;
}

// Draws the node first and then its children in list order, so later ones lie on top. A hidden,
// dead or fully transparent node drops its whole subtree.
void TreeRenderer::drawNode(const Node& node, const Affine& parent, double parentAlpha) {
  if (!node.isVisible || node.dead) return;
  double alpha = parentAlpha * node.alpha;
  if (alpha <= 0) return;
  Affine world = parent * node.localTransform();
  Clip saved = clip_;
  if (node.mask && !pushClip(node, world)) {
    clip_ = saved;
    return;
  }
  switch (node.kind) {
    case NodeKind::Rect:
      drawRect(node, world, alpha);
      break;
    case NodeKind::Image:
    case NodeKind::Text:
    case NodeKind::Sprite:
      drawBitmap(node, world, alpha);
      break;
    default:
      break;
  }
  for (const auto& c : node.children) drawNode(*c, world, alpha);
  if (node.mask) {
    // Siblings must see the outer clip again, both in clip_, which blitDirect reads, and in SDL's
    // own state.
    clip_ = saved;
    if (clip_.active) {
      SDL_Rect r{static_cast<int>(std::floor(clip_.x0)), static_cast<int>(std::floor(clip_.y0)),
                 static_cast<int>(std::ceil(clip_.x1) - std::floor(clip_.x0)),
                 static_cast<int>(std::ceil(clip_.y1) - std::floor(clip_.y0))};
      SDL_RenderSetClipRect(renderer_, &r);
    } else {
      SDL_RenderSetClipRect(renderer_, nullptr);
    }
  }
}

void TreeRenderer::drawRect(const Node& node, const Affine& world, double alpha) {
  Rect r = node.contentRect();
  // The corners run around the rectangle, so 0-1-2 and 0-2-3 cover it as two triangles and the
  // stroke can follow them in turn.
  Point corners[4] = {world.apply({r.x, r.y}), world.apply({r.x + r.width, r.y}),
                      world.apply({r.x + r.width, r.y + r.height}),
                      world.apply({r.x, r.y + r.height})};
  SDL_BlendMode mode = blendFor(node.blendMode, screenBlend_);
  if (node.fill.a > 0) {
    SDL_Color c{byte(node.fill.r), byte(node.fill.g), byte(node.fill.b), byte(node.fill.a * alpha)};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = {{static_cast<float>(corners[i].x), static_cast<float>(corners[i].y)}, c, {0, 0}};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    bool axisAligned = std::abs(world.b) < 1e-9 && std::abs(world.c) < 1e-9;
    SDL_SetRenderDrawBlendMode(renderer_, mode);
    if (axisAligned) {
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      // In a mirrored node, corner 0 may lie to the right of or below corner 2, hence the min and
      // abs.
      float x0 = static_cast<float>(std::min(corners[0].x, corners[2].x));
      float y0 = static_cast<float>(std::min(corners[0].y, corners[2].y));
      SDL_FRect fr{x0, y0, static_cast<float>(std::abs(corners[2].x - corners[0].x)),
                   static_cast<float>(std::abs(corners[2].y - corners[0].y))};
      SDL_RenderFillRectF(renderer_, &fr);
      ++drawCalls_;
      queued_ = true;
    } else {
      SDL_RenderGeometry(renderer_, nullptr, v, 4, idx, 6);
      ++drawCalls_;
      queued_ = true;
    }
  }
  if (node.strokeWidth > 0 && node.stroke.a > 0) {
    SDL_SetRenderDrawBlendMode(renderer_, mode);
    SDL_SetRenderDrawColor(renderer_, byte(node.stroke.r), byte(node.stroke.g), byte(node.stroke.b),
                           byte(node.stroke.a * alpha));
    int lines = std::max(1, static_cast<int>(std::lround(node.strokeWidth * world.scaleX())));
    for (int k = 0; k < lines; ++k) {
      SDL_FPoint pts[5];
      // Step each ring inwards by one pixel toward the centre.
      Point centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
      for (int i = 0; i < 5; ++i) {
        Point p = corners[i % 4];
        double dx = centre.x - p.x, dy = centre.y - p.y, len = std::hypot(dx, dy);
        // In a 60 by 80 rectangle len is 50, so ring 1 moves the corner (0, 0) by (0.6, 0.8). A
        // rectangle without size has len 0, which must not be divided by.
        double t = len > 0 ? k / len : 0;
        pts[i] = {static_cast<float>(p.x + dx * t), static_cast<float>(p.y + dy * t)};
      }
      SDL_RenderDrawLinesF(renderer_, pts, 5);
      ++drawCalls_;
      queued_ = true;
    }
  }
}

// Blends the bitmap into the target surface without SDL's renderer. An upright node passes null
// for turned and is placed by dst; otherwise the mapping places it. False means that no pixel of
// it was drawn, and drawBitmap goes on with a texture.
bool TreeRenderer::blitDirect(const Node& node, const SDL_Rect& src, const SDL_FRect& dst,
                              const Affine* turned, double alpha) {
  SDL_Surface* pixels = SdlAssets::surfaceOf(*node.bitmap);
  if (!pixels) return false;
  const SDL_Rect to{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)),
                    std::abs(dst.w - src.w) < 0.5f ? src.w : static_cast<int>(std::lround(dst.w)),
                    std::abs(dst.h - src.h) < 0.5f ? src.h : static_cast<int>(std::lround(dst.h))};
  // Rounded as in pushClip, so both drawing paths cut at the same pixels.
  SDL_Rect clip{};
  if (clip_.active)
    clip = {static_cast<int>(std::floor(clip_.x0)), static_cast<int>(std::floor(clip_.y0)),
            static_cast<int>(std::ceil(clip_.x1) - std::floor(clip_.x0)),
            static_cast<int>(std::ceil(clip_.y1) - std::floor(clip_.y0))};
  const SoftTint tint{byte(node.fill.r), byte(node.fill.g), byte(node.fill.b),
                      byte(alpha * node.fill.a)};
  // Commands queued for nodes beneath this one have to reach the surface first, or they would
  // later paint over it.
  if (queued_) SDL_RenderFlush(renderer_);
  queued_ = false;
  // Screen falls back to add in software, as it does for SDL's own software renderer.
  const SoftBlend blend = node.blendMode == BlendMode::Normal ? SoftBlend::Blend : SoftBlend::Add;
  const SDL_Rect* within = clip_.active ? &clip : nullptr;
  if (turned) {
    // Destination pixel -> local point -> source pixel.
    const Rect r = node.contentRect();
    const Affine inv = turned->inverse();
    const double su = src.w / r.width, sv = src.h / r.height;
    // The inverse gives a local point, which is then measured from r's corner and scaled. With a
    // 64-pixel source in a width of 32, su is 2 and a point 8 from the left edge maps to u = 16.
    // The result counts from src's corner, which blitMapped adds itself.
    const SoftMapping map{inv.a * su, inv.c * su, (inv.tx - r.x) * su,
                          inv.b * sv, inv.d * sv, (inv.ty - r.y) * sv};
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (Point p : {Point{r.x, r.y}, Point{r.x + r.width, r.y}, Point{r.x, r.y + r.height},
                    Point{r.x + r.width, r.y + r.height}}) {
      const Point q = turned->apply(p);
      x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x),
      y1 = std::max(y1, q.y);
    }
    const SDL_Rect bounds{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                          static_cast<int>(std::ceil(x1) - std::floor(x0)),
                          static_cast<int>(std::ceil(y1) - std::floor(y0))};
    if (!softBlitMapped(*pixels, src, *target_, bounds, map, within, tint, blend)) return false;
  } else if (!softBlit(*pixels, src, *target_, to, within, tint, blend)) {
    return false;
  }
  ++drawCalls_;
  return true;
}

void TreeRenderer::drawBitmap(const Node& node, const Affine& world, double alpha) {
  if (!node.bitmap || node.width == 0 || node.height == 0) return;
  const bool screen = node.blendMode == BlendMode::Screen && screenBlend_ >= 0;
  SDL_Rect src{0, 0, node.bitmap->width, node.bitmap->height};
  if (node.sprite) {
    const SpriteSheet& sh = node.sprite->sheet;
    if (sh.frameCount <= 0) return;
    int perRow = std::max(1, node.bitmap->width / sh.frameWidth);
    // A sheet 256 wide with frames of 64 has 4 a row, so frame 6 is column 2, row 1, at x = 128. A
    // frame number out of range shows the nearest valid one.
    int f = std::clamp(node.sprite->frame, 0, sh.frameCount - 1);
    src = {(f % perRow) * sh.frameWidth, (f / perRow) * sh.frameHeight, sh.frameWidth,
           sh.frameHeight};
  }
  Rect r = node.contentRect();
  // SDL turns a texture around the centre of its rectangle, so the transform is taken apart into a
  // centre, an unrotated size, an angle and a horizontal flip.
  Point centre = world.apply({r.x + r.width / 2, r.y + r.height / 2});
  double det = world.a * world.d - world.b * world.c;
  // A negative determinant means mirrored. A vertical mirror (a = 1, d = -1) becomes a horizontal
  // flip plus half a turn, which is the same picture.
  bool flipX = det < 0;
  double angle = flipX ? std::atan2(-world.b, -world.a) : std::atan2(world.b, world.a);
  double w = std::abs(r.width) * world.scaleX();
  double h = std::abs(r.height) * world.scaleY();
  SDL_FRect dst{static_cast<float>(centre.x - w / 2), static_cast<float>(centre.y - h / 2),
                static_cast<float>(w), static_cast<float>(h)};
  double deg = angle * 180.0 / M_PI;
  const bool upright = std::abs(deg) < 1e-6 && !flipX;
  if (target_ && !screen && r.width != 0 && r.height != 0 &&
      blitDirect(node, src, dst, upright ? nullptr : &world, alpha))
    return;
  SDL_Texture* tex = texture(node.bitmap, screen);
  if (!tex) return;
  queued_ = true;
  // A cached texture is shared by the nodes that show its bitmap, so mode, colour and alpha are
  // set again for each draw.
  SDL_SetTextureBlendMode(tex, blendFor(node.blendMode, screenBlend_));
  const double a = alpha * node.fill.a;
  if (screen) {
    // The screen factors ignore the alpha channel: fold the opacity into the colour.
    SDL_SetTextureColorMod(tex, byte(node.fill.r * a), byte(node.fill.g * a),
                           byte(node.fill.b * a));
    SDL_SetTextureAlphaMod(tex, 255);
  } else {
    SDL_SetTextureColorMod(tex, byte(node.fill.r), byte(node.fill.g), byte(node.fill.b));
    SDL_SetTextureAlphaMod(tex, byte(a));
  }
  if (upright) {
    SDL_RenderCopyF(renderer_, tex, &src, &dst);
    ++drawCalls_;
  } else {
    ++drawCalls_;
    SDL_RenderCopyExF(renderer_, tex, &src, &dst, deg, nullptr,
                      flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
  }
}

namespace {

bool renderToFile(const Node& root, const Affine& base, int width, int height,
                  const std::string& path, bool opaque) {
  if (width <= 0 || height <= 0) return false;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return false;
  bool ok = false;
  if (SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface)) {
    {
      // The enclosing scope ends before SDL_DestroyRenderer, because the destructor still has to
      // destroy textures of that renderer.
      TreeRenderer tr(r, surface);
      tr.draw(root, base, opaque);
    }
    SDL_RenderPresent(r);
    SDL_DestroyRenderer(r);
    const bool jpeg = path.size() >= 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    const auto encoded = encodeSurface(surface, jpeg ? ImageFormat::Jpeg : ImageFormat::Png);
    ok = encoded && files::writeFile(path, *encoded);
  }
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace

bool renderTreePng(const Node& root, const std::string& path, int width, int height) {
  return renderToFile(root, {}, width, height, path, true);
}

// Draws the node with its parent's transform, cropped to its bounds on a transparent ground. A box
// from 10.3 to 20.2 gives a shift of -10 and a width of 21 - 10 = 11. Opacity starts at 1, so the
// ancestors' alpha is left out. Returns false when nothing visible has any extent.
bool captureNodePng(const Node& node, const std::string& path) {
  Affine parentWorld = node.parent ? node.parent->worldTransform() : Affine{};
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  boundsOf(node, parentWorld, x0, y0, x1, y1);
  if (x1 <= x0 || y1 <= y0) return false;
  Affine shift{1, 0, 0, 1, -std::floor(x0), -std::floor(y0)};
  int w = static_cast<int>(std::ceil(x1) - std::floor(x0));
  int h = static_cast<int>(std::ceil(y1) - std::floor(y0));
  return renderToFile(node, shift * parentWorld, w, h, path, false);
}

}  // namespace engine
