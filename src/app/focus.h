// Keys on the screens: a few named actions, a stack of focus layers (the screen at the bottom,
// each popup or option window pushed over it), and the focus highlight.
//
// Every control has one activation function; a tap calls it and Select on the focused item
// calls the same one, so the input gate, `sceneDepth` and "a window is open" are checked in one
// place and keys can never do what a tap could not. Only the top layer hears keys; a modal
// layer swallows the keys it does not use. A layer pops when its owner node is removed.
// The highlight is drawn only after a key was used and hides on the next touch.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"

namespace loom::ui {

enum class Action { Up, Down, Left, Right, Select, Next, Back };

// The action of a key name: arrows, "return"/"enter"/"space" → Select, "tab" → Next,
// "escape" → Back. Other keys have none.
std::optional<Action> actionOf(std::string_view keyName);

struct FocusItem {
  engine::NodeRef node;  // what the highlight surrounds; dead or invisible items are skipped
  // The item's one activation function, the same one its tap handler calls. It is not called
  // when the node is gone or the gate is closed (unless `throughClosedGate`).
  std::function<void()> press;
  bool throughClosedGate = false;
};

class Layer {
 public:
  // Adds an item in reading order; returns its index.
  int add(FocusItem item);
  void clear();
  size_t size() const { return items_.size(); }
  const FocusItem& item(int index) const { return items_.at(static_cast<size_t>(index)); }

  int focused() const { return focused_; }
  // Moves the focus to an item (clamped to the list; skipped items are allowed).
  void setFocus(int index);
  // Moves the focus to the nearest usable item beyond the current one in that direction
  // (by the items' screen centres). Returns false when there is none.
  bool move(Action direction);
  // Activates the focused item under the item rules above. Returns false when nothing ran.
  bool pressFocused();

  // Tried first for every action; returns true when it used it (a screen's own meaning for
  // Up/Down, say). Left empty, the default navigation applies.
  std::function<bool(Action)> onAction;
  // Back (Escape) when onAction did not take it.
  std::function<void()> onBack;
  // A modal layer swallows keys it does not use; a non-modal one lets them fall through to
  // the layer below.
  bool modal = true;

  // Internal to the stack.
  engine::NodeRef owner;
  bool popped = false;

 private:
  bool usable(int index) const;
  std::vector<FocusItem> items_;
  int focused_ = 0;
};

using LayerPtr = std::shared_ptr<Layer>;

// Pushes a layer over the others; it lives until popLayer or until `owner` is removed.
LayerPtr pushLayer(const engine::NodePtr& owner);
void popLayer(const LayerPtr& layer);
// The live top layer, or null.
LayerPtr topLayer();
// Every layer goes (start-up and tests).
void resetLayers();

// Routes one key through the layers: the top layer's onAction, then navigation, Select,
// Back; a non-modal layer passes what it does not use down. Returns true when used.
bool routeKey(const std::string& keyName, const std::string& phase);

// Whether the highlight is showing (a key was used since the last touch).
bool highlightShown();

// While a key is being routed: when the device saw it (engine clock), when the backend knows.
// A press that measures timing (the sync tap test) takes this rather than the frame's time.
std::optional<double> routedKeyStamp();

// Installs the router as a key listener, the touch observer that hides the highlight and the
// per-frame follower that draws it. Called once at start-up.
void installFocus();

}  // namespace loom::ui
