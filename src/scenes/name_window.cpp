/*
 * Runs the window in which the player types, picks or erases a name and sends it to the rankings.
 * render() builds the nodes and one shared State; the buttons and the key listener reach it
 * through weak pointers and do nothing once it is gone. Typing goes from key() through typed()
 * into `name`, and show() redraws the field. save() sends the name and either closes the window or
 * shows why it was refused. While a name is being sent, or once closing has begun, no edit is
 * taken.
 */
#include "scenes/name_window.h"

#include <cctype>
#include <memory>

#include "app/boot.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "net/rankings.h"
#include "scenes/window_parts.h"

namespace loom::nameWindow {
namespace {

using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;
using namespace windowParts;

constexpr const char* kSuggested[] = {"Star Weaver", "Comet Rider", "Orbit Drifter"};

// The nodes are held weakly and locked before each use, so a late answer from the rankings cannot
// touch a field that was removed with its window.
struct State {
  NodeRef view, field, note;
  BackLink back;
  std::string name;
  engine::Input::ListenerId keys = 0;
  bool sending = false;
  bool closing = false;
  // Arrows moved the highlight onto a button since the last letter: Return is then that
  // button's, as in every window; while typing it saves.
  bool navigating = false;

  void show() {
    if (auto f = field.lock()) display::setText(*f, name + "_");
  }
  void say(const std::string& key) {
    // An empty key clears the note without a lookup in the text table.
    if (auto n = note.lock()) display::setText(*n, key.empty() ? "" : systemText(key));
  }

  bool key(const engine::KeyEvent& e) {
    // The result tells whether the key was used. A false leaves it to the focus layer, which needs
    // the arrows, Escape, and Return on a highlighted button.
    if (e.phase != "down" || closing) return false;
    if (e.keyName == "return" || e.keyName == "enter") {
      if (navigating) return false;
      return save(), true;
    }
    const std::string next = typed(name, e.keyName);
    // Any one-character key counts as typing, even one that typed() refuses: a "-" leaves the name
    // as it is but is still used up here.
    const bool typing = e.keyName.size() == 1 || e.keyName == "space" || e.keyName == "backspace";
    if (!typing) {  // arrows, Escape: the focus layer's
      if (e.keyName == "up" || e.keyName == "down" || e.keyName == "left" || e.keyName == "right" ||
          e.keyName == "tab")
        navigating = true;
      return false;
    }
    navigating = false;
    // While sending or with the gate shut the letter is dropped, but still reported as used so
    // that nothing else acts on it.
    if (!gameContext().gateOpen() || sending) return true;
    name = next;
    say("");
    show();
    return true;
  }

  void pick(const std::string& suggestion) {
    if (closing || sending || !gameContext().gateOpen()) return;
    name = suggestion;
    say("");
    show();
  }

  void save() {
    if (closing || sending || !gameContext().gateOpen() || !hasStation()) return;
    // Set before the request, so a second Return or tap cannot send again, and key() and pick()
    // leave the name as it was sent.
    sending = true;
    say("name_window_sending");
    auto self = weakSelf;
    rankings().setName(name, [self](bool ok, const std::string& code) {
      auto s = self.lock();
      if (!s) return;
      // Cleared for either answer: after a refusal the window stays open, and the name can be
      // changed and sent again.
      s->sending = false;
      if (ok) {
        s->close();
        return;
      }
      s->say(refusalKey(code));
    });
  }

  void close() {
    if (closing) return;
    // Set first, because the close button, the back link and a late answer may each call close();
    // only the first one has an effect.
    closing = true;
    gameContext().isInputEnable = false;
    if (keys) engine::Engine::current().input().removeListener(keys);
    keys = 0;
    if (auto v = view.lock()) fadeAway(v, 200, [] { gameContext().enableInput(300); });
    back();
  }
  std::weak_ptr<State> weakSelf;
};

// A plate with a label: a tap and Enter while focused both run `press`.
NodePtr plateButton(Window& w, const std::string& label, double x, double y, double width,
                    const std::string& name, std::function<void()> press) {
  auto g = display::newGroup(w.view.get());
  g->x = x, g->y = y;
  g->name = name;
  auto plate = display::newRect(g.get(), 0, 0, width, 64);
  plate->fill = {0.08, 0.12, 0.28, 0.95};
  plate->stroke = {0.45, 0.85, 1, 0.7};
  plate->strokeWidth = 2;
  plate->onTap = [press](const engine::TapEvent&) {
    press();
    return true;
  };
  auto t = text(g.get(), label, 0, 0, textRoom::kNameButton);
  // A label too wide for its plate shrinks evenly to leave 12 free on each side: on a plate of 260
  // a label of 295 is scaled to 236 / 295 = 0.8.
  if (t->width > width - 24) t->xScale = t->yScale = (width - 24) / t->width;
  w.layer->add({plate, press});
  return g;
}

}  // namespace

std::string typed(const std::string& name, const std::string& keyName) {
  // Handled before the length check, so a full name can still be shortened.
  if (keyName == "backspace") {
    std::string out = name;
    // One character back, whole even when it took several bytes.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    // The loop has removed the trailing bytes of a UTF-8 character and this takes its first byte:
    // for a three-byte character two go above and one here. On an empty name nothing happens.
    if (!out.empty()) out.pop_back();
    return out;
  }
  // The limit counts bytes, not characters, so a name with multi-byte characters is full sooner.
  if (name.size() >= kMaxTyped) return name;
  // A space is refused as the first character only.
  if (keyName == "space") return name.empty() ? name : name + " ";
  if (keyName.size() == 1 && std::isalnum(static_cast<unsigned char>(keyName[0])))
    return name + keyName;
  return name;
}

std::string refusalKey(const std::string& code) {
  if (code == "BAD_NAME") return "name_refused_invalid";
  if (code == "OFFLINE") return "name_refused_offline";
  // Any code not named above gets the general message, so a new code still shows a reason.
  return "name_refused_other";
}

OptionWindowPtr render(int /*sceneDepth*/) {
  auto state = std::make_shared<State>();
  state->weakSelf = state;
  std::weak_ptr<State> weak = state;
  auto closeFn = [weak] {
    if (auto s = weak.lock()) s->close();
  };
  // open() is given the state itself, while the callbacks made here hold it weakly and so do not
  // keep it alive.
  Window w = open("nameWindow", std::string(kOptionDir) + "background.png", 300, state, closeFn);
  state->view = w.view;
  state->back = w.back;
  state->name = hasStation() ? rankings().name() : "";

  engine::Node* root = w.view.get();
  text(root, systemText("setting_playerName"), 360, 120, textRoom::kSpeedHead);
  text(root, systemText("name_window_detail"), 360, 205, textRoom::kSpeedNote);
  auto box = display::newRect(root, 360, 340, 600, 84);
  box->fill = {0, 0, 0, 0.45};
  box->stroke = {0.45, 0.85, 1, 0.9};
  box->strokeWidth = 2;
  auto field = text(root, "", 360, 340, gameContext().fonts.notosans_bold, 36);
  field->name = "nameField";
  state->field = field;
  // Called once by hand so the field shows the present name and its cursor mark before the first
  // key.
  state->show();
  auto note = text(root, "", 360, 420, textRoom::kNameNote);
  note->name = "nameNote";
  note->fill = {1, 0.7, 0.55, 1};
  state->note = note;

  text(root, systemText("name_window_suggested"), 360, 520, textRoom::kSyncLabel);
  double y = 600;
  for (const char* s : kSuggested) {
    const std::string pick = s;
    plateButton(w, pick, 360, y, 420, "nameSuggestion", [weak, pick] {
      if (auto st = weak.lock()) st->pick(pick);
    });
    y += 90;
  }
  plateButton(w, systemText("name_window_erase"), 220, 930, 260, "nameErase", [weak] {
    // Goes through key() as a made-up backspace, so erasing by button follows the same rules as
    // the keyboard.
    if (auto s = weak.lock()) s->key({.keyName = "backspace", .phase = "down"});
  });
  plateButton(w, systemText("name_window_save"), 500, 930, 260, "nameSave", [weak] {
    if (auto s = weak.lock()) s->save();
  });
  button(w, root, std::string(kOptionDir) + "button_close.png", 120, gameContext().buttonPosY,
         "close", closeFn);

  auto& input = engine::Engine::current().input();
  const auto keys = input.addKeyListener([weak](const engine::KeyEvent& e) {
    auto s = weak.lock();
    return s && s->key(e);
  });
  state->keys = keys;
  // Gone with its opener's screen without closing: the typing goes too.
  everyFrameWhile(w.view, {}, [keys] { engine::Engine::current().input().removeListener(keys); });
  return w.handle;
}

}  // namespace loom::nameWindow
