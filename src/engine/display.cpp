/*
 * Builds display nodes, hangs them in the tree, turns text into bitmaps and runs sprite-sheet
 * animation. Each factory ends up in make(), which assigns the id and finds the parent, then fills
 * in size, mask or bitmap. Bitmaps that are not passed in come from the one Assets object given to
 * setAssets; until that is set, images and text still yield nodes, but without a bitmap. A
 * sprite's frame is derived from its elapsed time, so playing, setting a frame and advancing all
 * keep the two in step.
 */
#include "engine/display.h"

#include <algorithm>
#include <cmath>

#include "engine/assets.h"
#include "engine/engine.h"

namespace engine {

namespace {
Assets* gAssets = nullptr;
}

// Dereferences the pointer unchecked, so setAssets must have stored a non-null object first.
Assets& assets() {
  return *gAssets;
}
// The pointer is borrowed: the caller keeps the object alive while it is set.
void setAssets(Assets* a) {
  gAssets = a;
}

namespace display {
namespace {

// With neither a parent nor a running engine the node stays detached, and the returned pointer is
// what keeps it alive.
NodePtr make(Node* parent, NodeKind kind) {
  auto n = std::make_shared<Node>(kind);
  n->id = nextNodeId();
  if (!parent && Engine::running()) parent = &Engine::current().stage();
  if (parent) parent->insert(n);
  return n;
}

// What ships is trusted; anything else came from outside and is decoded within its bounds.
BitmapPtr load(const std::string& path, Dir dir) {
  if (!gAssets) return nullptr;
  return dir == Dir::Resource ? gAssets->loadImage(path) : gAssets->loadOutsideImage(path);
}

}  // namespace

std::string resolvePath(const std::string& path, Dir dir) {
  if (!path.empty() && path[0] == '/') return path;
  return files::pathFor(path, dir);
}

NodePtr newGroup(Node* parent) {
  return make(parent, NodeKind::Group);
}

NodePtr newContainer(Node* parent, double width, double height) {
  auto n = make(parent, NodeKind::Container);
  n->width = width;
  n->height = height;
  // The origin is the centre of the window: 200 × 100 gives a mask from (-100, -50) to (100, 50).
  n->mask = Rect{-width / 2, -height / 2, width, height};
  return n;
}

NodePtr newImage(Node* parent, const std::string& path, Dir dir) {
  auto n = make(parent, NodeKind::Image);
  n->name = path;
  n->bitmap = load(resolvePath(path, dir), dir);
  if (n->bitmap) {
    n->width = n->bitmap->width;
    n->height = n->bitmap->height;
  }
  return n;
}

NodePtr newImageRect(Node* parent, const std::string& path, double width, double height, Dir dir) {
  auto n = make(parent, NodeKind::Image);
  n->name = path;
  n->bitmap = load(resolvePath(path, dir), dir);
  // The box is applied even when the image did not load, so layout doesn't depend on the file.
  n->width = width;
  n->height = height;
  return n;
}

NodePtr newImage(Node* parent, BitmapPtr bitmap) {
  auto n = make(parent, NodeKind::Image);
  n->bitmap = std::move(bitmap);
  if (n->bitmap) {
    n->width = n->bitmap->width;
    n->height = n->bitmap->height;
  }
  return n;
}

void setTextStyle(Node& node, const TextStyle& style) {
  node.text = style;
  node.bitmap = gAssets ? gAssets->renderText(style) : nullptr;
  if (node.bitmap) {
    node.width = node.bitmap->width;
    node.height = node.bitmap->height;
  } else {
    node.width = style.width;
    node.height = 0;
  }
}

NodePtr newText(Node* parent, const TextStyle& style) {
  auto n = make(parent, NodeKind::Text);
  setTextStyle(*n, style);
  return n;
}

NodePtr newText(Node* parent, const std::string& text, double x, double y, const std::string& font,
                double fontSize) {
  TextStyle s;
  s.text = text;
  s.font = font;
  s.fontSize = fontSize;
  auto n = newText(parent, s);
  n->x = x;
  n->y = y;
  return n;
}

void setText(Node& node, const std::string& text) {
  // Rendering is skipped only for unchanged text that already has a bitmap or is empty; a render
  // that gave no bitmap is tried again.
  if (node.text.text == text && (node.bitmap || text.empty())) return;
  TextStyle s = node.text;
  s.text = text;
  setTextStyle(node, s);
}

NodePtr newRect(Node* parent, double x, double y, double width, double height) {
  auto n = make(parent, NodeKind::Rect);
  n->x = x;
  n->y = y;
  n->width = width;
  n->height = height;
  return n;
}

NodePtr newHitRect(Node* parent, double x, double y, double width, double height) {
  auto n = newRect(parent, x, y, width, height);
  n->isVisible = false;
  n->isHitTestable = true;
  return n;
}

NodePtr newSprite(Node* parent, const std::string& sheetPath, SpriteSheet sheet, double loopTime,
                  int loopCount, Dir dir) {
  auto n = newSprite(parent, load(resolvePath(sheetPath, dir), dir), sheet, loopTime, loopCount);
  n->name = sheetPath;
  return n;
}

NodePtr newSprite(Node* parent, BitmapPtr sheetBitmap, SpriteSheet sheet, double loopTime,
                  int loopCount) {
  auto n = make(parent, NodeKind::Sprite);
  n->bitmap = std::move(sheetBitmap);
  if (n->bitmap && sheet.frameWidth > 0 && sheet.frameHeight > 0) {
    int perRow = n->bitmap->width / sheet.frameWidth;
    int rows = n->bitmap->height / sheet.frameHeight;
    // Whole cells limit the count: a 256 × 128 sheet of 64 × 64 frames holds 4 × 2 = 8, so a
    // requested 0 or 12 becomes 8 while 6 stays.
    if (sheet.frameCount <= 0 || sheet.frameCount > perRow * rows) sheet.frameCount = perRow * rows;
  } else {
    // Zero frames makes the sprite inert: setSpriteFrame and advanceSprite return early on it.
    sheet.frameCount = 0;
  }
  SpriteState st;
  st.sheet = sheet;
  // advanceSprite divides by loopTime, so it must stay above zero.
  st.loopTime = loopTime > 0 ? loopTime : 1000;
  st.loopCount = loopCount;
  n->sprite = st;
  n->width = sheet.frameWidth;
  n->height = sheet.frameHeight;
  return n;
}

void playSprite(Node& node) {
  if (!node.sprite) return;
  if (!node.sprite->playing) {
    node.sprite->playing = true;
    // Restarts at the beginning of the shown frame: frame 3 of 8 with an 800 ms loop gives 300 ms.
    // Loops already completed are forgotten, so the loop count starts over.
    node.sprite->elapsed =
        node.sprite->frame * node.sprite->loopTime / std::max(1, node.sprite->sheet.frameCount);
  }
}

void pauseSprite(Node& node) {
  if (node.sprite) node.sprite->playing = false;
}

void setSpriteFrame(Node& node, int frame) {
  if (!node.sprite || node.sprite->sheet.frameCount <= 0) return;
  node.sprite->frame = std::clamp(frame, 0, node.sprite->sheet.frameCount - 1);
  node.sprite->elapsed = node.sprite->frame * node.sprite->loopTime / node.sprite->sheet.frameCount;
}

// Elapsed time accumulates across loops, and its fraction picks the frame: 950 ms of an 800 ms
// loop is 1.1875 loops, and 0.1875 × 8 = 1.5 shows frame 1.
void advanceSprite(Node& node, double dt) {
  if (!node.sprite || !node.sprite->playing) return;
  SpriteState& s = *node.sprite;
  int count = s.sheet.frameCount;
  if (count <= 0) return;
  s.elapsed += dt;
  double loops = s.elapsed / s.loopTime;
  if (s.loopCount > 0 && loops >= s.loopCount) {
    s.frame = count - 1;
    s.playing = false;
    if (s.onEnded) {
      auto cb = s.onEnded;  // the callback may replace or remove the sprite
      cb();
    }
    // The callback may have destroyed the state behind s, so nothing reads it afterwards.
    return;
  }
  double within = loops - std::floor(loops);
  s.frame = std::min(count - 1, static_cast<int>(within * count));
}

void setMask(Node& node, double width, double height, double cx, double cy) {
  node.mask = Rect{cx - width / 2, cy - height / 2, width, height};
}

}  // namespace display
}  // namespace engine
