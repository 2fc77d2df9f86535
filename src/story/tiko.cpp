/*
 * Draws a character and plays a scripted conversation over it. build makes the picture tree;
 * startDialogue adds the text box, loads an episode and shows its first line, and showLine applies
 * one line record to the tree. Taps and keys meet in tapOn and skip, which do nothing during a
 * fade, behind a shut gate, in a forced view or once the end has begun. A conversation that ends,
 * is skipped or cannot be loaded leaves through finishDialogue, which removes the tree and then
 * runs the completion. Callbacks hold the view weakly, so it has to be owned by a shared_ptr.
 */
#include "story/tiko.h"

#include <cmath>

#include "app/app_random.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "content/text_table.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/tweens.h"
#include "story/story_data.h"

namespace loom::tiko {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
using nlohmann::json;
namespace display = engine::display;

// Tags let a new dim or movement cancel the previous one of its kind without touching other
// tweens.
constexpr const char* kDimTag = "dimTransition";
constexpr const char* kAnimTag = "animTransition";

engine::Tweens& tweens() {
  return Engine::current().tweens();
}
engine::Timers& timers() {
  return Engine::current().timers();
}

NodePtr picture(engine::Node* parent, const std::string& name) {
  return display::newImage(parent, std::string(kPictureDir) + name);
}

NodePtr blackRect(engine::Node* parent, double x, double y) {
  auto r = display::newRect(parent, x, y, 720, 1280);
  r->fill = {0, 0, 0, 1};
  return r;
}

// True for a JSON true and nothing else: a missing key, 1 or "true" count as false, and no type
// error is thrown.
bool flag(const json& line, const char* key) {
  auto it = line.find(key);
  return it != line.end() && it->is_boolean() && it->get<bool>();
}

// Bytes of `text` that form whole UTF-8 characters among its first `bytes`.
size_t wholeCharacters(const std::string& text, size_t bytes) {
  // For the two bytes C3 A9 of "é", a limit of 1 finds a lead byte that needs 2 and returns 0,
  // while a limit of 2 steps back over A9, finds the character complete and returns 2.
  size_t end = std::min(bytes, text.size());
  size_t start = end;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return 0;
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  size_t need = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
  return end - (start - 1) >= need ? end : start - 1;
}

}  // namespace

ViewPtr render(const json* face) {
  auto v = std::make_shared<DialogueView>();
  v->build(face);
  return v;
}

ViewPtr render(const std::string& expression) {
  json f = expression;
  return render(&f);
}

void DialogueView::build(const json* face) {
  n_.root = display::newGroup(nullptr);
  n_.root->name = "tiko";
  n_.container = display::newContainer(n_.root.get(), 720, 1280);
  n_.container->x = 360, n_.container->y = 640;
  n_.shade = blackRect(n_.container.get(), 0, 0);
  n_.shade->name = "shade";
  n_.shade->alpha = 0.5;
  // Everything but the shade hangs under this group, so background and character share its offset
  // and scale.
  n_.scene = display::newGroup(n_.container.get());
  n_.scene->y = 200;
  n_.scene->xScale = n_.scene->yScale = 0.8;
  n_.background = display::newGroup(n_.scene.get());
  n_.background->y = -220;
  n_.background->xScale = n_.background->yScale = 1.3;
  // The black sheet that bgDim makes visible. It lies in the background group, so it darkens the
  // picture and not the character.
  n_.cover = blackRect(n_.background.get(), 0, 0);
  n_.cover->name = "cover";
  n_.cover->alpha = 0;
  // It starts at alpha 0 and must still take taps, so that they do not fall through to what lies
  // under the dialogue.
  n_.cover->isHitTestable = true;
  n_.cover->onTap = [](const engine::TapEvent&) { return true; };
  n_.character = display::newGroup(n_.scene.get());
  n_.character->name = "character";
  n_.body = picture(n_.character.get(), "body.png");
  n_.body->name = "body";
  applyFace(face);
}

void DialogueView::changeFace(const json* face) {
  applyFace(face);
}

void DialogueView::applyFace(const json* face) {
  face_ = faceList::resolve(face);
  // Matched by index with faceList::kParts, so both must list eye, mouth and mayu in the same
  // order.
  NodePtr* slots[] = {&n_.eye, &n_.mouth, &n_.mayu};
  // New parts copy the visibility of the body; otherwise changing the face of a hidden character
  // would show a face without a body.
  const bool shown = !n_.body || n_.body->isVisible;
  for (size_t i = 0; i < 3; ++i) {
    const faceList::Part part = faceList::kParts[i];
    if (*slots[i]) (*slots[i])->removeSelf();
    auto place = faceList::place(part, face_.code(part));
    auto node = picture(n_.character.get(),
                        std::string(faceList::partName(part)) + "_" + place.code + ".png");
    node->name = std::string(faceList::partName(part)) + "_" + place.code;
    node->x = place.x, node->y = place.y;
    node->xScale = node->yScale = 0.5;
    node->isVisible = shown;
    *slots[i] = node;
  }
  // The new parts were added above the mystery picture and would show over it.
  if (n_.mystery) n_.mystery->toFront();
}

// Kept out of build, because a view that only shows the character needs no box. n_.box therefore
// stays null until startDialogue runs.
void DialogueView::buildBox() {
  const GameContext& g = gameContext();
  n_.box = display::newGroup(n_.root.get());
  n_.box->name = "dialogueBox";
  n_.window = picture(n_.box.get(), "dialogue.png");
  n_.window->x = 360, n_.window->y = 1120;
  n_.header = picture(n_.box.get(), "dialogue_Head_" + g.curLan.value_or("kr") + ".png");
  n_.header->x = 150, n_.header->y = 975;
  n_.text = display::newText(n_.box.get(), {.text = "",
                                            .font = g.fonts.notosans_medium,
                                            .fontSize = 20,
                                            .width = 580,
                                            .align = engine::TextAlign::Left});
  n_.text->name = "dialogueText";
  // Anchored at the top left, so the text grows downwards and to the right while it is revealed.
  n_.text->anchorX = 0, n_.text->anchorY = 0;
  n_.text->x = 60, n_.text->y = 1035;
}

void DialogueView::startDialogue(const std::string& script, int ep,
                                 std::function<void()> onComplete) {
  gameContext().isInputEnable = false;
  onComplete_ = std::move(onComplete);
  buildBox();
  auto data = storyData::loadModule("story.dialogue." + script);
  const json* episode = nullptr;
  if (data && data->is_object()) {
    targetTSV_ = data->value("targetTSV", "");
    auto eps = data->find("episodes");
    // Episodes count from 1. An episode that is not an array or has no lines is treated like one
    // that does not exist.
    if (eps != data->end() && eps->is_array() && ep >= 1 && ep <= static_cast<int>(eps->size()) &&
        (*eps)[static_cast<size_t>(ep - 1)].is_array() &&
        !(*eps)[static_cast<size_t>(ep - 1)].empty())
      episode = &(*eps)[static_cast<size_t>(ep - 1)];
    else
      engine::log("Episode not exists: " + script + " " + std::to_string(ep));
  }
  // With nothing to play the view ends at once, and the completion still runs, so whatever waits
  // for the dialogue goes on.
  if (!episode) {
    finishConversation();
    return;
  }
  lines_ = *episode;

  std::weak_ptr<DialogueView> weak = weak_from_this();
  // Covers the whole screen. The skip button is created after it and so lies on top and gets its
  // own taps.
  n_.touchArea = display::newHitRect(n_.root.get(), 360, 640, 720, 1280);
  n_.touchArea->name = "touchArea";
  n_.touchArea->onTap = [weak](const engine::TapEvent&) {
    if (auto v = weak.lock()) v->tapOn();
    return true;
  };
  n_.skipButton = picture(n_.root.get(), "skip.png");
  n_.skipButton->name = "skip";
  n_.skipButton->x = 605, n_.skipButton->y = 930;
  n_.skipButton->onTap = [weak](const engine::TapEvent&) {
    if (auto v = weak.lock()) v->skip();
    return true;
  };
  if (isForcedView) {
    n_.skipButton->isVisible = false;
  } else {
    // Keys reach the same two handlers as the taps.
    auto layer = ui::pushLayer(n_.root);
    layer->onAction = [weak](ui::Action a) {
      auto v = weak.lock();
      if (!v) return false;
      if (a == ui::Action::Select) v->tapOn();
      if (a == ui::Action::Back) v->skip();
      // Reports the other actions as handled too, so they go no further while the dialogue is
      // open.
      return true;
    };
  }
  nextConversation();
}

void DialogueView::tapOn() {
  if (isOnFade_ || !gameContext().gateOpen() || isForcedView || finishing_) return;
  advance();
}

void DialogueView::advance() {
  if (isFinishable_) {
    std::weak_ptr<DialogueView> weak = weak_from_this();
    // More taps within the 200 ms start further timers; finishing_ turns their calls into no-ops.
    timers().performWithDelay(200, [weak] {
      if (auto v = weak.lock()) v->finishConversation();
    });
  }
  if (index_ < lineCount()) {
    nextConversation();
  } else {
    completeReveal();
    isFinishable_ = true;
  }
}

void DialogueView::skip() {
  if (isOnFade_ || !gameContext().gateOpen() || isForcedView || finishing_) return;
  finishConversation();
}

void DialogueView::nextConversation() {
  if (finishing_) return;
  // A text still being revealed is completed first, and index_ stays where it is. The next call
  // then moves on.
  if (isRevealing()) {
    completeReveal();
    return;
  }
  if (index_ >= lineCount()) return;
  // The pause keeps a quick double tap from also completing the text that is just starting.
  gameContext().isInputEnable = false;
  gameContext().enableInput(300);
  if (isForcedView && n_.skipButton) n_.skipButton->isVisible = false;
  ++index_;
  showLine(lines_[static_cast<size_t>(index_ - 1)]);
}

// Applies one record in a fixed order. The "ep" prefix, the bgDim level and the background last
// until a later line changes them; shade, header, window and the character's visibility are set
// anew and fall back to their defaults when the line lacks the key.
void DialogueView::showLine(const json& line) {
  if (!line.is_object()) return;
  GameContext& g = gameContext();
  // 1.
  if (auto it = line.find("ep"); it != line.end() && it->is_string())
    prefix_ = it->get<std::string>() + "_";
  // 2.
  if (auto it = line.find("bgDim"); it != line.end() && it->is_number()) {
    tweens().cancelTag(kDimTag);
    // The first bgDim applies at once, so the scene opens at its level. Later ones glide there
    // within a second.
    if (!dimSet_)
      n_.cover->alpha = it->get<double>();
    else
      tweens().to(n_.cover, {.to = {.alpha = it->get<double>()}, .time = 1000, .tag = kDimTag});
    dimSet_ = true;
  }
  // 3.
  auto origin = line.find("originDim");
  n_.shade->alpha = origin != line.end() && origin->is_number() ? origin->get<double>() : 0.5;
  // 4., 5.
  n_.header->isVisible = !flag(line, "noHeader");
  n_.window->isVisible = !flag(line, "noDialogue");
  // 6.
  if (auto it = line.find("bg"); it != line.end() && it->is_string()) {
    if (n_.bgPicture) n_.bgPicture->removeSelf();
    n_.bgPicture =
        display::newImage(n_.background.get(), "res/story/bg/" + it->get<std::string>() + ".png");
    n_.bgPicture->name = "bg_" + it->get<std::string>();
    n_.bgPicture->alpha = 0;
    tweens().to(n_.bgPicture, {.to = {.alpha = 1}, .time = 300});
    // The new picture was added above the cover, which must be on top again to darken it.
    n_.cover->toFront();
  }
  // 7.
  if (auto it = line.find("text"); it != line.end() && it->is_number()) {
    // The old timer must stop before full_ is cleared, or it would go on counting over the new
    // text.
    stopReveal();
    full_.clear();
    setShown(0);
    g.playSFX("click_setup");
    const int number = it->get<int>();
    // The number is joined to the prefix: after "ep" was "a1", text 12 looks up "a1_12" in
    // targetTSV_. Zero or less leaves the box empty, and so does a key that is not found.
    if (number > 0) {
      auto text = tsvParser::getAssetString(targetTSV_, prefix_ + std::to_string(number));
      startReveal(text.value_or(""));
    }
  }
  // 8., 9.
  if (flag(line, "stopAudio")) g.disposeAllSFX();
  if (auto it = line.find("sfx"); it != line.end() && it->is_string()) {
    // A leading "@" asks for a loop and is not part of the cue's name. stopAudio is handled before
    // this, so one line can silence the old sounds and start its own.
    std::string cue = *it;
    const bool loop = cue.starts_with("@");
    if (loop) cue.erase(0, 1);
    g.playSFX("story/" + cue, {.loop = loop});
  }
  // 10.
  const bool noChar = flag(line, "noChar");
  for (const NodePtr& p : {n_.body, n_.eye, n_.mouth, n_.mayu})
    if (p) p->isVisible = !noChar;
  // 11.
  if (auto it = line.find("anim"); it != line.end() && it->is_string()) runAnim(*it);
  // 12.
  if (flag(line, "fadeOut")) {
    // Leaves the rest of the line out, so a second fade is not started over a running one.
    if (isOnFade_) return;
    startFade();
  }
  // 13.
  auto faceIt = line.find("face");
  const json* face = faceIt != line.end() ? &*faceIt : nullptr;
  if (face && face->is_string() && *face == "mistery") {
    // Lines in a row with this face keep the one picture instead of stacking new ones.
    if (!n_.mystery) {
      n_.mystery = picture(n_.character.get(), "mistery.png");
      n_.mystery->name = "mystery";
    }
    return;
  }
  if (noChar) {
    if (n_.mystery) n_.mystery->removeSelf();
    n_.mystery.reset();
    return;
  }
  if (n_.mystery) {
    NodePtr cover = n_.mystery;
    // Cleared before the fade, so a following line sees no mystery picture and may create a new
    // one while the old one still fades.
    n_.mystery.reset();
    std::weak_ptr<DialogueView> weak = weak_from_this();
    // The face is applied when the fade ends, after this call has returned, so the callback owns a
    // copy. A JSON null in it stands for a line without a face.
    json copy = face ? *face : json();
    engine::NodeRef ref = cover;
    tweens().to(cover, {.to = {.alpha = 0}, .time = 200, .onComplete = [weak, copy, ref] {
                          if (auto c = ref.lock()) c->removeSelf();
                          if (auto v = weak.lock()) v->changeFace(copy.is_null() ? nullptr : &copy);
                        }});
    return;
  }
  changeFace(face);
}

void DialogueView::setShown(size_t bytes) {
  revealed_ = bytes;
  // The timer counts bytes, but a partly revealed character is left out. A Korean character of
  // three bytes appears on the third tick.
  std::string now = full_.substr(0, wholeCharacters(full_, bytes));
  // Ticks inside a character change nothing, and the text node is not laid out again for them.
  if (now != shown_ || n_.text->text.text != now) {
    shown_ = std::move(now);
    display::setText(*n_.text, shown_);
  }
}

void DialogueView::startReveal(std::string text) {
  full_ = std::move(text);
  setShown(0);
  // Without a timer for an empty text, the next tap goes straight on.
  if (full_.empty()) return;
  std::weak_ptr<DialogueView> weak = weak_from_this();
  revealTimer_ = timers().performWithDelay(
      kRevealStepMs,
      [weak] {
        auto v = weak.lock();
        if (!v) return;
        // The timer repeats until stopReveal cancels it, which happens here once the count reaches
        // the end of the text.
        v->setShown(v->revealed_ + 1);
        if (v->revealed_ >= v->full_.size()) v->stopReveal();
      },
      0);
}

void DialogueView::stopReveal() {
  if (revealTimer_) timers().cancel(revealTimer_);
  revealTimer_ = 0;
}

void DialogueView::completeReveal() {
  stopReveal();
  setShown(full_.size());
  // Shuts the gate for a moment, so that a double tap does not complete the text and skip past it
  // at once.
  gameContext().isInputEnable = false;
  gameContext().enableInput(300);
}

void DialogueView::startFade() {
  gameContext().isInputEnable = false;
  // Blocks taps and skip even if an earlier enableInput opens the gate during the fade.
  isOnFade_ = true;
  n_.fadeBlack = blackRect(n_.root.get(), 360, 640);
  n_.fadeBlack->name = "fadeBlack";
  n_.fadeBlack->alpha = 0;
  tweens().to(n_.box, {.to = {.alpha = 0}, .time = 500});
  std::weak_ptr<DialogueView> weak = weak_from_this();
  tweens().to(n_.fadeBlack,
              {.to = {.alpha = 1}, .time = 1000, .onComplete = [weak] {
                 auto v = weak.lock();
                 if (!v || !v->n_.fadeBlack) return;
                 // Counted from full black, the box is back after 1300 ms and the black is gone
                 // after 2000 ms.
                 tweens().to(v->n_.box, {.to = {.alpha = 1}, .time = 500, .delay = 800});
                 tweens().to(v->n_.fadeBlack,
                             {.to = {.alpha = 0}, .time = 1500, .delay = 500, .onComplete = [weak] {
                                auto w = weak.lock();
                                if (!w) return;
                                if (w->n_.fadeBlack) w->n_.fadeBlack->removeSelf();
                                w->n_.fadeBlack.reset();
                                w->isOnFade_ = false;
                                gameContext().isInputEnable = true;
                                // The dialogue moves on by itself after the fade; a text still
                                // being revealed is completed instead.
                                if (!w->finishing_) w->advance();
                              }});
               }});
}

void DialogueView::runAnim(const std::string& anim) {
  // A movement cut short would leave its offset behind, so both nodes go back to their origin and
  // the old tweens are dropped. A name that matches none of the movements does just that.
  n_.character->x = n_.character->y = 0;
  if (n_.bgPicture) n_.bgPicture->x = n_.bgPicture->y = 0;
  tweens().cancelTag(kAnimTag);
  if (anim == "jump") {
    // Two hops of 30 up and back, 100 ms per leg and 400 ms in total.
    const double ys[] = {-30, 0, -30, 0};
    for (int i = 0; i < 4; ++i)
      tweens().to(n_.character, {.to = {.y = ys[i]},
                                 .time = 100,
                                 .delay = 100.0 * i,
                                 .easing = Easing::OutQuad,
                                 .tag = kAnimTag});
    return;
  }
  struct Shake {
    const char* name;
    double step, range, character, background;
  };
  for (const Shake& s : {Shake{"shake", 80, 20, 4, 3}, Shake{"lightshake", 40, 10, 2, 2}}) {
    if (anim != s.name) continue;
    shake(n_.character, s.step, s.range, s.character);
    if (n_.bgPicture && n_.bgPicture->isVisible) shake(n_.bgPicture, s.step, s.range, s.background);
  }
}

void DialogueView::shake(const NodePtr& target, double step, double range, double factor) {
  for (int k = 0; k < 10; ++k) {
    // The reach shrinks by a fifth with each step. For "shake" on the character it starts at 20 *
    // 4 = 80, is 51 at k = 2 and 10 at k = 9.
    const auto r = static_cast<int64_t>(std::floor(range * factor * std::pow(0.8, k)));
    const double x = static_cast<double>(randomBetween(-r, r));
    const double y = static_cast<double>(randomBetween(-r, r));
    tweens().to(target, {.to = {.x = x, .y = y},
                         .time = step,
                         .delay = k == 0 ? 0 : step * (k - 0.1),
                         .easing = Easing::OutCubic,
                         .tag = kAnimTag});
  }
  // Brings the target back to its origin. With a step of 80 this begins at 792 ms and ends at 872
  // ms.
  tweens().to(target, {.to = {.x = 0.0, .y = 0.0},
                       .time = step,
                       .delay = step * 9.9,
                       .easing = Easing::OutCubic,
                       .tag = kAnimTag});
}

void DialogueView::finishConversation() {
  if (finishing_) return;
  // Looped cues would otherwise play on after the dialogue.
  gameContext().disposeAllSFX();
  if (n_.touchArea) n_.touchArea->removeSelf();
  if (n_.skipButton) n_.skipButton->removeSelf();
  n_.touchArea.reset();
  n_.skipButton.reset();
  finishDialogue(onComplete_);
}

// Fades the box out, removes the tree, waits 500 ms, then opens the input and calls onComplete.
// finishing_ is set first, so the completion cannot be started twice.
void DialogueView::finishDialogue(std::function<void()> onComplete) {
  if (finishing_) return;
  finishing_ = true;
  stopReveal();
  // Held until the completion has run, whatever the caller does with its pointer.
  auto self = shared_from_this();
  auto done = [self, onComplete] {
    if (self->n_.root) self->n_.root->removeSelf();
    timers().performWithDelay(500, [onComplete] {
      gameContext().enableInput(500);
      if (onComplete) onComplete();
    });
  };
  // A view that never started a dialogue has no box to fade and goes straight to the removal.
  if (n_.box)
    tweens().to(n_.box, {.to = {.alpha = 0}, .time = 500, .onComplete = done});
  else
    done();
}

}  // namespace loom::tiko
