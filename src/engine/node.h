// The retained display tree. A parent owns its children; everything else (tweens, timers,
// callbacks) holds a NodeRef and must lock it before use. Removal detaches and marks the whole
// subtree dead at once; memory is released at the end of the frame, so a handler that removes
// its own node keeps running on valid memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace engine {

struct Node;
using NodePtr = std::shared_ptr<Node>;
using NodeRef = std::weak_ptr<Node>;

enum class NodeKind { Group, Container, Image, Text, Rect, Sprite };
enum class BlendMode { Normal, Add, Screen };
enum class TextAlign { Left, Center, Right };

// Pixels decoded on the CPU side (an image file or rendered text). `native` belongs to the
// backend that made it; renderers cache their textures by `id`.
struct Bitmap {
  int width = 0;
  int height = 0;
  uint64_t id = 0;
  std::shared_ptr<void> native;
};
using BitmapPtr = std::shared_ptr<const Bitmap>;

struct TouchEvent {
  std::string phase;  // "began", "moved", "ended", "cancelled"
  int64_t id = 0;     // touch id: stays the same for one finger from began to ended
  double x = 0, y = 0;
  double xStart = 0, yStart = 0;
  double time = 0;  // engine clock (ms)
  Node* target = nullptr;
  std::optional<double> stamp{};  // when the device saw it (engine clock), when known
};

struct TapEvent {
  double x = 0, y = 0;
  int numTaps = 1;
  Node* target = nullptr;
};

// A handler returns true when it handled the event, which stops it there.
using TouchHandler = std::function<bool(const TouchEvent&)>;
using TapHandler = std::function<bool(const TapEvent&)>;

struct TextStyle {
  std::string text;
  std::string font;  // font file path; empty means the engine's default font
  double fontSize = 24;
  double width = 0;  // wrapping width; 0 means a single line
  TextAlign align = TextAlign::Left;
};

// A sheet of equal frames read left to right, top to bottom.
struct SpriteSheet {
  int frameWidth = 0;
  int frameHeight = 0;
  int frameCount = 0;
};

struct SpriteState {
  SpriteSheet sheet;
  double loopTime = 1000;  // ms for one pass over all frames
  int loopCount = 0;       // 0 loops forever
  int frame = 0;           // current frame, 0-based
  bool playing = false;
  double elapsed = 0;  // ms since play() while playing
  std::function<void()> onEnded;
};

struct Node : std::enable_shared_from_this<Node> {
  explicit Node(NodeKind k) : kind(k) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const NodeKind kind;
  uint64_t id = 0;
  std::string name;  // for tests and debugging

  // Transform and appearance.
  double x = 0, y = 0;
  double xScale = 1, yScale = 1;
  double rotation = 0;  // degrees, clockwise on screen
  double alpha = 1;
  bool isVisible = true;
  bool isHitTestable = false;           // hit even when invisible or fully transparent
  double anchorX = 0.5, anchorY = 0.5;  // ignored by groups (their origin is the anchor)
  double width = 0, height = 0;         // drawn size in local units
  BlendMode blendMode = BlendMode::Normal;
  Color fill{1, 1, 1, 1};  // rect fill; tint of images, texts and sprites
  Color stroke{0, 0, 0, 0};
  double strokeWidth = 0;

  // Kind-specific content.
  BitmapPtr bitmap;  // image, text (rendered), sprite sheet
  TextStyle text;    // text nodes
  std::optional<SpriteState> sprite;
  // Rectangular mask window in local units, centred on (maskX, maskY): only what lies inside
  // is drawn and hit. Containers set it to their own size.
  std::optional<Rect> mask;

  TouchHandler onTouch;
  TapHandler onTap;

  Node* parent = nullptr;
  std::vector<NodePtr> children;
  bool dead = false;

  // Tree operations.
  void insert(const NodePtr& child);  // on top
  void insert(size_t index, const NodePtr& child);
  void removeSelf();  // detach and mark the subtree dead
  void toFront();
  void toBack();
  size_t numChildren() const { return children.size(); }
  bool isGroup() const { return kind == NodeKind::Group || kind == NodeKind::Container; }

  // The transform from this node's local units to screen units.
  Affine localTransform() const;
  Affine worldTransform() const;
  // Local rectangle of the drawn content (anchor applied).
  Rect contentRect() const;
  // Whether this node and every ancestor is visible (and attached to a root).
  bool effectivelyVisible() const;
  double effectiveAlpha() const;
  Point localToContent(Point world) const;
  Point contentToWorld(Point local) const;

  NodeRef ref() { return weak_from_this(); }
};

// Nodes removed this frame, kept alive until the end of the frame.
void flushRemovedNodes();
uint64_t nextNodeId();

// Called for every node removed, before it is marked dead (input cancels touch focus).
void setNodeRemovalObserver(std::function<void(Node&)> observer);

}  // namespace engine
