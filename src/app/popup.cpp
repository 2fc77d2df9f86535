/*
 * Builds the shared overlays out of display nodes, tweens and timers. newPopup() and newPopup_YN()
 * assemble a group from the helpers in `parts` and register its buttons on a focus layer, so a tap
 * and a key run the same function. newSlidePopup() takes no input: it claims a slot on the game
 * context, and a timer removes the note and frees the slot. Callbacks that run later reach their
 * nodes through weak references, since the nodes may be gone by then.
 */
#include "app/popup.h"

#include <memory>

#include "app/display_utils.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "content/text_table.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom::popup {

using engine::Easing;
using engine::NodePtr;
namespace display = engine::display;

namespace parts {

// Centred on a 720 × 1280 screen. Both handlers return true to mark the event as handled, which
// keeps it from the screen beneath.
NodePtr blockingBackground(engine::Node* parent, const std::string& image) {
  auto bg = display::newImageRect(parent, image, 720, 1280);
  bg->x = 360, bg->y = 640;
  bg->isHitTestable = true;
  bg->onTouch = [](const engine::TouchEvent&) { return true; };
  bg->onTap = [](const engine::TapEvent&) { return true; };
  return bg;
}

NodePtr centredText(engine::Node* parent, const std::string& text, double x, double y,
                    const std::string& font, double size) {
  engine::TextStyle style;
  style.text = text;
  style.font = font;
  style.fontSize = size;
  style.align = engine::TextAlign::Center;
  auto node = display::newText(parent, style);
  node->x = x, node->y = y;
  return node;
}

NodePtr imageAt(engine::Node* parent, const std::string& path, double x, double y) {
  auto node = display::newImage(parent, path);
  node->x = x, node->y = y;
  return node;
}

// Fits the text to the room first, then draws it with that room's font and size, so text that
// varies by language should come through this overload.
NodePtr centredText(engine::Node* parent, const std::string& text, double x, double y,
                    const textRoom::Room& room) {
  return centredText(parent, textRoom::fit(text, room), x, y,
                     textRoom::fontOf(gameContext().fonts, room), room.size);
}

// Gives an empty string when the key has no text. `language` only views the string in curLan, so
// it must not be kept beyond this call.
std::string systemText(const std::string& key) {
  const auto& lan = gameContext().curLan;
  std::optional<std::string_view> language;
  if (lan) language = *lan;
  return tsvParser::getString(key, language).value_or("");
}

}  // namespace parts

namespace {

engine::Tweens& tweens() {
  return engine::Engine::current().tweens();
}

void cancelTweens(std::initializer_list<const NodePtr*> nodes) {
  for (const NodePtr* n : nodes) tweens().cancelNode(**n);
}

}  // namespace

// The parts come in one after another: the background at once, the head after 200 ms, the message
// after 300 ms and the button with its label after 500 ms. The button has its handler from the
// start, so the box can be closed before they have all arrived.
NodePtr newPopup(const std::string& head, const std::string& str, std::function<void()> onComplete,
                 std::optional<std::string> buttonText) {
  auto grp = display::newGroup(nullptr);
  grp->name = "popup";
  auto bg = parts::blockingBackground(grp.get(), std::string(kCommonDir) + "popup_bg.png");
  auto headText = parts::centredText(grp.get(), head, 360, 545, textRoom::kMessageHead);
  auto message = parts::centredText(grp.get(), str, 360, 680, textRoom::kMessageBody);
  auto button = parts::imageAt(grp.get(), std::string(kCommonDir) + "button_no.png", 360, 835);
  auto label = parts::centredText(
      grp.get(), std::move(buttonText).value_or(parts::systemText("popup_defaultYes")), 360, 835,
      textRoom::kYesButton);
  grp->toFront();

  bg->alpha = 0;
  tweens().to(bg, {.to = {.alpha = 1}, .time = 400});
  originFrom(headText,
             {.alpha = 0, .y = -20, .time = 500, .delay = 200, .transition = Easing::OutCubic});
  originFrom(message,
             {.alpha = 0, .y = -20, .time = 200, .delay = 300, .transition = Easing::OutCubic});
  for (const NodePtr& n : {button, label})
    originFrom(n,
               {.alpha = 0, .y = -20, .time = 300, .delay = 500, .transition = Easing::OutCubic});

  // One close per box: a second tap while it fades must not run onComplete again.
  auto closing = std::make_shared<bool>(false);
  // `close` is stored in the button's own onTap, so a strong pointer to the button in it would
  // form a cycle and keep the node alive.
  engine::NodeRef grpRef = grp, bgRef = bg, headRef = headText, messageRef = message,
                  buttonRef = button, labelRef = label;
  // The tap handler and the focus layer each hold a copy of this closure. `closing` is a shared
  // pointer so that both copies see the same flag.
  auto close = [=] {
    if (*closing) return;
    auto g = grpRef.lock();
    auto b = bgRef.lock();
    auto h = headRef.lock();
    auto m = messageRef.lock();
    auto btn = buttonRef.lock();
    auto l = labelRef.lock();
    // Gives up before the flag is set or a sound is played if the box or one of its parts has
    // gone, for instance because its screen was removed.
    if (!g || g->dead || !b || !h || !m || !btn || !l) return;
    *closing = true;
    gameContext().playSFX("decide_tick");
    // After an early tap the entry tweens may still be running or waiting, and they would compete
    // with the closing ones for the same alpha and y.
    cancelTweens({&b, &h, &m, &btn, &l});
    // The background's 800 ms fade is the longest: the head is done at 200 + 500 = 700 ms, the
    // button at 600 and the message at 400. Removing the group when it ends therefore cuts none of
    // them short. onComplete comes last, with the group already removed, so it can open another
    // popup.
    tweens().to(b, {.to = {.alpha = 0}, .time = 800, .onComplete = [grpRef, onComplete] {
                      if (auto gone = grpRef.lock()) gone->removeSelf();
                      gameContext().enableInput(300);
                      if (onComplete) onComplete();
                    }});
    originTo(h, {.alpha = 0, .y = 10, .time = 500, .delay = 200, .transition = Easing::OutCubic});
    originTo(m, {.alpha = 0, .y = -20, .time = 200, .delay = 200, .transition = Easing::OutCubic});
    for (const NodePtr& n : {btn, l})
      originTo(n, {.alpha = 0, .y = 20, .time = 500, .delay = 100, .transition = Easing::OutCubic});
  };
  button->onTap = [close](const engine::TapEvent&) {
    close();
    return true;
  };
  // Enter is the button; like its tap it works whatever the gate says.
  ui::pushLayer(grp)->add({.node = button, .press = close, .throughClosedGate = true});
  return grp;
}

// Unlike newPopup(), this has no entry or exit animation, so it can be answered as soon as it is
// made.
NodePtr newPopup_YN(YesNoParams params) {
  auto grp = display::newGroup(nullptr);
  grp->name = "popup_YN";
  parts::blockingBackground(grp.get(), std::string(kCommonDir) + "popup_bg.png");
  parts::centredText(grp.get(), params.title.value_or("CAUTION"), 360, 555,
                     textRoom::kQuestionHead);
  parts::centredText(grp.get(), params.detail.value_or("Undefined"), 360, 687,
                     textRoom::kQuestionBody);
  auto yes = parts::imageAt(grp.get(), std::string(kCommonDir) + "button_yes.png", 200, 835);
  parts::centredText(grp.get(), params.yes.value_or(parts::systemText("popup_defaultYes")), 200,
                     835, textRoom::kYesButton);
  auto no = parts::imageAt(grp.get(), std::string(kCommonDir) + "button_no.png", 520, 835);
  parts::centredText(grp.get(), params.no.value_or(parts::systemText("popup_defaultNo")), 520, 835,
                     textRoom::kNoButton);
  grp->toFront();

  engine::NodeRef grpRef = grp;
  // Makes the handler of one button. `sound` is kept as a bare pointer, so it has to outlive the
  // popup, as the string literals passed below do.
  auto answer = [grpRef](const char* sound, std::function<void()> callback) {
    return [grpRef, sound, callback] {
      auto g = grpRef.lock();
      if (!g || g->dead) return;
      gameContext().playSFX(sound);
      // The callback runs while the question is still on the screen, and the strong pointer `g`
      // keeps the group valid until removeSelf(), whatever the callback does. An answer that
      // arrives after the removal stops at the check above.
      if (callback) callback();
      g->removeSelf();
    };
  };
  auto onYes = answer("decide_tick", std::move(params.onYes));
  auto onNo = answer("decide_cancel", std::move(params.onNo));
  // The comma operator runs the answer and then returns true, which marks the tap as handled.
  yes->onTap = [onYes](const engine::TapEvent&) { return onYes(), true; };
  no->onTap = [onNo](const engine::TapEvent&) { return onNo(), true; };
  // The buttons do not look at the gate, so neither do their keys; Escape is "no".
  auto layer = ui::pushLayer(grp);
  layer->add({.node = yes, .press = onYes, .throughClosedGate = true});
  layer->add({.node = no, .press = onNo, .throughClosedGate = true});
  layer->onBack = onNo;
  return grp;
}

void newSlidePopup(const std::string& head, const std::string& body) {
  GameContext& ctx = gameContext();
  // The context holds this group weakly, so it may have been removed since the last notification.
  auto popups = ctx.popups.lock();
  if (!popups || popups->dead) {
    // Start-up makes this group; a context made without it still gets notifications.
    popups = display::newGroup(nullptr);
    popups->name = "popups";
    ctx.popups = popups;
  }
  popups->toFront();

  // Slots count from 1 while the array starts at 0. Slot 1 sits at y 50 and slot 3 at 290; with no
  // slot free the value stays 0, which slideSlotY() turns into −70. The loop is bounded by both
  // maxPopup and the array size, so a larger maxPopup cannot run past the end.
  int slot = 0;
  for (int n = 1; n <= ctx.maxPopup && n <= static_cast<int>(ctx.popupSlot.size()); ++n) {
    if (ctx.popupSlot[n - 1] == 0) {
      slot = n;
      ctx.popupSlot[n - 1] = 1;
      break;
    }
  }

  auto note = display::newGroup(popups.get());
  note->name = "slidePopup";
  display::newImage(note.get(), std::string(kCommonDir) + "popup_slide.png");
  // The head goes 15 units above the middle of the note and the body 15 below.
  for (auto [text, room, dy] : {std::tuple{&head, &textRoom::kSlideHead, -15.0},
                                std::tuple{&body, &textRoom::kSlideBody, 15.0}}) {
    engine::TextStyle style;
    style.text = *text;
    style.font = textRoom::fontOf(ctx.fonts, *room);
    style.fontSize = room->size;
    style.align = engine::TextAlign::Left;
    auto label = display::newText(note.get(), style);
    // Anchored at the left edge, so both lines start at the same x whatever their length.
    label->anchorX = 0;
    label->x = -170, label->y = dy;
  }
  note->x = -200;
  note->y = slideSlotY(slot);
  note->alpha = 0;

  tweens().to(note, {.to = {.x = 250.0, .alpha = 1}, .time = 500, .easing = Easing::OutCirc});
  // Both tweens are queued now. The note slides in until 500 ms, rests, and slides out from 4000
  // to 4500 ms, ahead of its removal at kSlideLifeMs.
  tweens().to(
      note,
      {.to = {.x = -200.0, .alpha = 0}, .time = 500, .delay = 4000, .easing = Easing::OutCubic});
  engine::NodeRef ref = note;
  engine::Engine::current().timers().performWithDelay(kSlideLifeMs,
                                                      [ref, slot] {
                                                        // The slot is freed even if the note has already
                                                        // gone; otherwise it would stay taken for good. Slot
                                                        // 0 has no entry in the array, hence the test.
                                                        if (auto n = ref.lock()) n->removeSelf();
                                                        if (slot > 0)
                                                          gameContext().popupSlot[slot - 1] = 0;
                                                      },
                                                      1, {.life = engine::TimerLife::App});
}

}  // namespace loom::popup
