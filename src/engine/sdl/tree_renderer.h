// Draws a display tree with an SDL renderer (a window's or a software one).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/geometry.h"
#include "engine/node.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_FRect;
struct SDL_Surface;

namespace engine {

class TreeRenderer {
 public:
  // `target`: the surface a software renderer draws on; upright images are then blended
  // straight into it, which is several times faster than SDL's generic path.
  explicit TreeRenderer(SDL_Renderer* renderer, SDL_Surface* target = nullptr);
  ~TreeRenderer();
  TreeRenderer(const TreeRenderer&) = delete;
  TreeRenderer& operator=(const TreeRenderer&) = delete;

  // Clears (to black, or to transparent when not opaque) and draws `root` with `base` first.
  void draw(const Node& root, const Affine& base = {}, bool opaque = true);
  // Frees textures whose bitmaps are gone.
  void purge();
  // Of the last draw: renderer calls made, and textures alive in the caches.
  int drawCalls() const { return drawCalls_; }
  int textureCount() const { return static_cast<int>(textures_.size() + premultiplied_.size()); }

 private:
  struct Texture {
    std::weak_ptr<const Bitmap> owner;
    SDL_Texture* texture = nullptr;
  };
  SDL_Texture* texture(const BitmapPtr& bitmap, bool premultiplied = false);
  void drawNode(const Node& node, const Affine& parent, double parentAlpha);
  void drawRect(const Node& node, const Affine& world, double alpha);
  void drawBitmap(const Node& node, const Affine& world, double alpha);
  bool pushClip(const Node& node, const Affine& world);
  // Upright (`turned` null) or through the node's world transform.
  bool blitDirect(const Node& node, const SDL_Rect& src, const SDL_FRect& dst, const Affine* turned,
                  double alpha);

  SDL_Renderer* renderer_;
  SDL_Surface* target_ = nullptr;
  bool queued_ = false;  // SDL holds drawing not yet on the target
  std::unordered_map<uint64_t, Texture> textures_;
  std::unordered_map<uint64_t, Texture> premultiplied_;  // for the screen blend
  int screenBlend_ = -1;
  struct Clip {
    bool active;
    double x0, y0, x1, y1;
  } clip_{false, 0, 0, 0, 0};
  int framesSincePurge_ = 0;
  int drawCalls_ = 0;
};

// Renders `node` alone into a picture the size of its bounds (software, so any backend can):
// JPEG when `path` ends in ".jpg", PNG otherwise.
bool captureNodePng(const Node& node, const std::string& path);
// Renders the whole tree into a 720 × 1280 PNG in software.
bool renderTreePng(const Node& root, const std::string& path, int width, int height);

}  // namespace engine
