/*
 * Sends key events down a stack of layers and draws a ring around the focused item. A key name
 * becomes an action, which routeKey offers to layers from the top down until one uses it or a
 * modal layer stops it; the layer then moves its focus or runs the item's function. Separately, a
 * poller works out the focused node's screen box and places the ring there, so focus changes never
 * touch the ring directly. Both sides share the layer stack and the `shown` flag, which keys set
 * and touches clear.
 */
#include "app/focus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "engine/assets.h"

#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom::ui {
namespace {

// `layers` runs from bottom to top. The ring is held as a NodeRef and has to be locked before each
// use, since the node may be gone.
struct FocusState {
  std::vector<LayerPtr> layers;
  bool shown = false;
  engine::NodeRef ring;
};

FocusState& state() {
  static FocusState s;
  return s;
}

bool nodeUsable(const engine::NodePtr& n) {
  return n && !n->dead && n->effectivelyVisible();
}

// Screen rectangle of a node's drawn content; a group's is the union of its children's.
std::optional<engine::Rect> worldBounds(const engine::Node& n, int depth = 0) {
  // The starting node has depth 0, so content more than six levels below it is left out of the
  // box. A hidden group hides its whole subtree from the result.
  if (!n.isVisible || depth > 6) return std::nullopt;
  std::optional<engine::Rect> out;
  auto unite = [&out](const engine::Rect& r) {
    // An empty rectangle still has a position, which would stretch the union towards it.
    if (r.empty()) return;
    if (!out) {
      out = r;
      return;
    }
    // Works on edges, not sizes: x 10 with width 20 joined to x 25 with width 30 gives x 10 and
    // width 45.
    const double x0 = std::min(out->x, r.x), y0 = std::min(out->y, r.y);
    const double x1 = std::max(out->x + out->width, r.x + r.width);
    const double y1 = std::max(out->y + out->height, r.y + r.height);
    out = engine::Rect{x0, y0, x1 - x0, y1 - y0};
  };
  if (n.isGroup()) {
    for (const auto& c : n.children)
      if (auto r = worldBounds(*c, depth + 1)) unite(*r);
    return out;
  }
  const engine::Rect local = n.contentRect();
  if (local.empty()) return std::nullopt;
  const engine::Affine w = n.worldTransform();
  // All four corners are needed because the transform may rotate: a 100 × 20 image turned by 90
  // degrees has a 20 × 100 box, which two opposite corners would miss at other angles.
  const engine::Point corners[4] = {
      w.apply({local.x, local.y}),
      w.apply({local.x + local.width, local.y}),
      w.apply({local.x, local.y + local.height}),
      w.apply({local.x + local.width, local.y + local.height}),
  };
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const auto& p : corners) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  unite({x0, y0, x1 - x0, y1 - y0});
  return out;
}

// Owners are not watched; a layer whose owner has gone stays in the list until this sweep, so code
// that reads the stack runs it first. A layer pushed with a null owner is dropped by the next
// sweep.
void dropDeadLayers() {
  auto& ls = state().layers;
  ls.erase(std::remove_if(ls.begin(), ls.end(),
                          [](const LayerPtr& l) {
                            if (l->popped) return true;
                            auto o = l->owner.lock();
                            return !o || o->dead;
                          }),
           ls.end());
}

// A rounded outline of `w` × `h` pixels: a pill around a button's art (which is rounded to
// half its height), gently rounded corners around a large panel.
engine::BitmapPtr ringBitmap(int w, int h) {
  static std::map<std::pair<int, int>, engine::BitmapPtr> cache;
  // A reference into the map, so the assignment at the end fills the cache. Equal sizes give the
  // same bitmap pointer, which followFocus relies on to tell whether the ring must be rebuilt.
  auto& hit = cache[{w, h}];
  if (hit) return hit;
  constexpr double kStroke = 4;
  // A 200 × 80 ring gets radius 40, half its height; a 600 × 400 one is held at 52.
  const double radius = std::min({w / 2.0, h / 2.0, 52.0});
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  // The stroke's middle line is inset by half the stroke, here 2 pixels, so the outer edge meets
  // the bitmap's edge instead of being cut off.
  const double hx = w / 2.0 - kStroke / 2, hy = h / 2.0 - kStroke / 2;
  const double r = std::max(0.0, radius - kStroke / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distance from the outline of the rounded rectangle through the stroke's middle.
      const double qx = std::abs(x + 0.5 - w / 2.0) - (hx - r);
      const double qy = std::abs(y + 0.5 - h / 2.0) - (hy - r);
      const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
      // Negative inside the line, positive outside. For 200 × 80, hx is 98 and hy and r are 38:
      // pixel (197, 40) gives about -0.5 and is on the stroke, while (100, 40) gives -37.5 and
      // stays clear.
      const double d = outside + std::min(std::max(qx, qy), 0.0) - r;
      // Full strength up to 1.5 pixels from the middle line, then fading to nothing at 2.5, which
      // smooths the edges.
      const double a = std::clamp(kStroke / 2 - std::abs(d) + 0.5, 0.0, 1.0) * 0.95;
      // Coverage goes into the top byte alone; the colour bits are the same for every pixel,
      // including the clear ones.
      px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(a * 255 + 0.5) << 24 | 0x73D9FFu;
    }
  hit = engine::assets().fromPixels(w, h, px.data());
  return hit;
}

// The loading screen and a scene's fade-in from black lie over the screen: no ring over them.
bool screenCovered() {
  const GameContext& g = gameContext();
  if (auto l = g.loadingGrp.lock(); l && !l->dead) return true;
  // Only direct children of the stage are checked. At an alpha of 0.05 or less the fade counts as
  // over, so the ring may return just before it ends.
  for (const auto& c : engine::Engine::current().stage().children)
    if (c->name == "dimOut" && !c->dead && c->isVisible && c->alpha > 0.05) return true;
  return false;
}

// Keeps the ring on the focused item of the top layer, on top of everything.
void followFocus() {
  auto& s = state();
  auto ring = s.ring.lock();
  if (ring && ring->dead) ring.reset();
  // Hidden first, so that each early return below leaves no ring on screen.
  if (ring) ring->isVisible = false;
  if (!s.shown || screenCovered()) return;
  LayerPtr top = topLayer();
  // The size check must come before item(), whose at() throws on an empty list.
  if (!top || top->size() == 0) return;
  const FocusItem& it = top->item(top->focused());
  auto node = it.node.lock();
  if (!nodeUsable(node)) return;
  auto b = worldBounds(*node);
  if (!b) return;
  constexpr double kPad = 6;
  // The box grows by 6 on each side before rounding: 188 × 68 gives a 200 × 80 ring.
  const int w = static_cast<int>(std::lround(b->width + 2 * kPad));
  const int h = static_cast<int>(std::lround(b->height + 2 * kPad));
  if (w <= 0 || h <= 0) return;
  engine::BitmapPtr bitmap = ringBitmap(w, h);
  // A ring that only moves is kept; a change of size brings another bitmap and so a new image
  // node.
  if (!ring || ring->bitmap != bitmap) {
    if (ring) ring->removeSelf();
    ring = engine::display::newImage(nullptr, bitmap);
    ring->name = "focusRing";
    s.ring = ring;
  }
  ring->x = b->x + b->width / 2;
  ring->y = b->y + b->height / 2;
  ring->isVisible = true;
  // Repeated on every call, as nodes added since the last one would otherwise cover the ring.
  ring->toFront();
}

}  // namespace

std::optional<Action> actionOf(std::string_view k) {
  if (k == "up") return Action::Up;
  if (k == "down") return Action::Down;
  if (k == "left") return Action::Left;
  if (k == "right") return Action::Right;
  if (k == "return" || k == "enter" || k == "space" || k == "keypad enter") return Action::Select;
  if (k == "tab") return Action::Next;
  if (k == "escape") return Action::Back;
  return std::nullopt;
}

int Layer::add(FocusItem item) {
  items_.push_back(std::move(item));
  return static_cast<int>(items_.size()) - 1;
}

// The layer keeps its place in the stack and its handlers, so a screen can refill it.
void Layer::clear() {
  items_.clear();
  focused_ = 0;
}

// With three items, 7 becomes 2 and -1 becomes 0. The empty list is handled apart because clamp
// needs an upper bound not below the lower one.
void Layer::setFocus(int index) {
  if (items_.empty()) {
    focused_ = 0;
    return;
  }
  focused_ = std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
}

bool Layer::usable(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  return nodeUsable(items_[static_cast<size_t>(index)].node.lock());
}

bool Layer::move(Action dir) {
  if (items_.empty()) return false;
  // When the focused item has vanished there is no place to measure from, so the first usable item
  // takes the focus whatever the direction.
  if (!usable(focused_)) {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
      if (usable(i)) {
        focused_ = i;
        return true;
      }
    return false;
  }
  auto centre = [this](int i) {
    auto n = items_[static_cast<size_t>(i)].node.lock();
    auto b = worldBounds(*n);
    // A node with nothing drawn has no box; its own x and y stand in.
    if (!b) return engine::Point{n->x, n->y};
    return engine::Point{b->x + b->width / 2, b->y + b->height / 2};
  };
  const engine::Point from = centre(focused_);
  int best = -1;
  double bestScore = std::numeric_limits<double>::max();
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    if (i == focused_ || !usable(i)) continue;
    const engine::Point to = centre(i);
    const double dx = to.x - from.x, dy = to.y - from.y;
    double along = 0, across = 0;
    // `along` is the distance in the wanted direction, positive when ahead; y grows downwards, so
    // Up negates it. `across` is the sideways distance, whose sign does not matter.
    switch (dir) {
      case Action::Up:
        along = -dy, across = dx;
        break;
      case Action::Down:
        along = dy, across = dx;
        break;
      case Action::Left:
        along = -dx, across = dy;
        break;
      case Action::Right:
        along = dx, across = dy;
        break;
      default:
        return false;
    }
    // Items level with the current one, give or take half a pixel, do not count as ahead, so Down
    // does not slide along a row.
    if (along <= 0.5) continue;
    // Prefer what lies straight ahead over what is nearer but off to the side.
    const double score = along + 2 * std::abs(across);
    if (score < bestScore) bestScore = score, best = i;
  }
  if (best < 0) {
    // A plain list (no geometry to follow): Up/Left go back, Down/Right go on in order.
    const int step = (dir == Action::Up || dir == Action::Left) ? -1 : 1;
    for (int i = focused_ + step; i >= 0 && i < static_cast<int>(items_.size()); i += step) {
      const engine::Point to = centre(i);
      if (std::abs(to.x - from.x) < 0.5 && std::abs(to.y - from.y) < 0.5 && usable(i)) {
        best = i;
        break;
      }
    }
  }
  if (best < 0) return false;
  focused_ = best;
  return true;
}

// A false return lets routeKey go on to the layer below when this one is not modal.
bool Layer::pressFocused() {
  if (!usable(focused_)) return false;
  const FocusItem& it = items_[static_cast<size_t>(focused_)];
  if (!it.press) return false;
  if (!it.throughClosedGate && !gameContext().gateOpen()) return false;
  auto fn = it.press;  // the action may clear this layer
  fn();
  return true;
}

// The caller adds items and handlers to the returned layer after it is already on the stack, so it
// is the top layer even while empty.
LayerPtr pushLayer(const engine::NodePtr& owner) {
  dropDeadLayers();
  auto l = std::make_shared<Layer>();
  l->owner = owner;
  state().layers.push_back(l);
  return l;
}

void popLayer(const LayerPtr& layer) {
  if (!layer) return;
  // The flag is needed besides the removal: routeKey walks a copy of the stack, where the layer is
  // still present, and skips it by this mark.
  layer->popped = true;
  dropDeadLayers();
}

LayerPtr topLayer() {
  dropDeadLayers();
  auto& ls = state().layers;
  return ls.empty() ? nullptr : ls.back();
}

void resetLayers() {
  state().layers.clear();
  state().shown = false;
}

bool routeKey(const std::string& keyName, const std::string& phase) {
  auto action = actionOf(keyName);
  if (!action) return false;
  dropDeadLayers();
  // The copy also keeps each layer alive while its handlers run. A layer pushed by a handler first
  // hears the next key.
  auto layers = state().layers;  // a handler may push or pop
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    const LayerPtr& l = *it;
    if (l->popped) continue;
    // Releases and other phases do nothing, but a modal layer still claims them, so a listener
    // further on does not see half of a key press.
    if (phase != "down") {
      if (l->modal) return true;
      continue;
    }
    // The first key while the highlight is hidden only shows it (arrows); Select, Back and
    // Next act at once, as a player pressing Enter expects.
    const bool wasShown = state().shown;
    state().shown = true;
    // Comes before the hidden-highlight check, so a layer's own handler receives even the first
    // arrow key.
    if (l->onAction && l->onAction(*action)) return true;
    switch (*action) {
      case Action::Up:
      case Action::Down:
      case Action::Left:
      case Action::Right:
        // Ends the routing here even for a non-modal layer, so no layer below moves its focus on
        // that key.
        if (!wasShown) return true;
        if (l->move(*action)) return true;
        break;
      case Action::Next:
        // Down is tried first, and Right serves items in a row. It does not wrap round at the end.
        if (l->move(Action::Down) || l->move(Action::Right)) return true;
        break;
      case Action::Select:
        if (l->pressFocused()) return true;
        break;
      case Action::Back:
        if (l->onBack) {
          // Copied so that the handler may replace or clear onBack while it runs.
          auto fn = l->onBack;
          fn();
          return true;
        }
        break;
    }
    if (l->modal) return true;
  }
  return false;
}

bool highlightShown() {
  return state().shown;
}

namespace {
// Holds a value only during the routeKey call made by the key listener; at other times it is
// empty.
std::optional<double> routedStamp;
}

std::optional<double> routedKeyStamp() {
  return routedStamp;
}

void installFocus() {
  auto& eng = engine::Engine::current();
  resetLayers();
  eng.input().addKeyListener([](const engine::KeyEvent& e) {
    // Set before routing so that an item's function can read it through routedKeyStamp, and
    // cleared afterwards so that a later caller does not take an old time for a current one.
    routedStamp = e.stamp;
    const bool used = routeKey(e.keyName, e.phase);
    routedStamp.reset();
    return used;
  });
  eng.input().setTouchObserver([](const engine::RawTouch& t) {
    // Only the flag changes; the ring disappears when followFocus next runs, and the focused index
    // is kept for the next key.
    if (t.phase == "began") state().shown = false;
  });
  eng.addPoller(followFocus);
}

}  // namespace loom::ui
