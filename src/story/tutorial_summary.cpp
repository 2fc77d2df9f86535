/*
 * Builds the panel that reports a play as one display group, fades it in and, on one accepted
 * press, fades it out and hands control back through the caller's callback. Counts, rate and
 * remark come from the same play data, with absent fields read as zero. Tap, focus press and back
 * share one closure, which shuts the input gate before the fade starts; the callback runs when
 * that fade completes.
 */
#include "story/tutorial_summary.h"

#include <cstdlib>
#include <memory>

#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "content/text_table.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom::tutorialSummary {
namespace {

namespace display = engine::display;
using popup::parts::centredText;
using popup::parts::imageAt;

constexpr const char* kDir = "res/graphics/result/";

std::string art(const char* name) {
  return std::string(kDir) + name;
}

}  // namespace

// A play with only red judgements, or with none, gets the "none" remark whatever its rate.
// Otherwise the rate text is read as a number and both bounds are inclusive: "90" is great, "89.9"
// good, "59.9" practice. Text that does not start with a number reads as 0.
std::string remarkKey(const PlayData& pd) {
  const PerGrade<int> judge = pd.judge.value_or(PerGrade<int>{});
  if (judge[BLUE] + judge[WHITE] + judge[YELLOW] == 0) return "tutorial_result_none";
  const double rate = std::strtod(pd.rate.value_or("0").c_str(), nullptr);
  if (rate >= 90) return "tutorial_result_great";
  if (rate >= 60) return "tutorial_result_good";
  return "tutorial_result_practice";
}

engine::NodePtr show(engine::Node* parent, const PlayData& pd, std::function<void()> onDone) {
  GameContext& g = gameContext();
  const Fonts& f = g.fonts;
  auto grp = display::newGroup(parent);
  grp->name = "tutorialSummary";
  engine::Node* s = grp.get();
  imageAt(s, art("background.png"), 360, 640);
  auto head = centredText(s, tsvParser::getString("tutorial_result_title").value_or(""), 360, 300,
                          textRoom::kSummaryHead);
  head->name = "summaryHead";

  static constexpr const char* labels[] = {"label_blue.png", "label_white.png", "label_yellow.png",
                                           "label_red.png"};
  static constexpr const char* names[] = {"blue", "white", "yellow", "red"};
  const PerGrade<int> judge = pd.judge.value_or(PerGrade<int>{});
  for (int grade = BLUE; grade <= RED; ++grade) {
    // With BLUE as 1 the columns stand at 127.5, 282.5, 437.5 and 592.5, evenly about the centre
    // 360.
    const double x = 127.5 + (grade - 1) * 155.0;
    auto label = imageAt(s, art(labels[grade - 1]), x, 460);
    label->xScale = label->yScale = 0.9;
    auto count = centredText(s, std::to_string(judge[grade]), x, 520, f.josefin_bold, 38);
    count->name = names[grade - 1];
  }
  imageAt(s, art("label_combo.png"), 230, 640);
  centredText(s, std::to_string(pd.maxCombo.value_or(0)), 230, 700, f.josefin_bold, 46)->name =
      "maxCombo";
  imageAt(s, art("label_rate.png"), 490, 640);
  centredText(s, pd.rate.value_or("0") + "%", 490, 700, f.josefin_bold, 46)->name = "rate";

  auto remark = centredText(s, tsvParser::getString(remarkKey(pd)).value_or(""), 360, 850,
                            textRoom::kSummaryRemark);
  remark->name = "summaryRemark";
  remark->fill = {0.55, 0.9, 1, 1};

  auto button = imageAt(s, art("button_next.png"), 360, g.buttonPosY);
  button->name = "next";
  engine::NodeRef ref = grp;
  // Each handler holds its own copy of the closure, so the flag sits on the heap where all copies
  // see it.
  auto done = std::make_shared<bool>(false);
  auto press = [ref, done, onDone] {
    auto group = ref.lock();
    // A press refused by the closed gate leaves the flag unset, so a later one still counts.
    if (*done || !group || !gameContext().gateOpen()) return;
    *done = true;
    gameContext().isInputEnable = false;
    engine::Engine::current().tweens().to(
        group, {.to = {.alpha = 0}, .time = 400, .onComplete = [ref, onDone] {
                  if (auto gone = ref.lock()) gone->removeSelf();
                  // Runs even if the group has already gone.
                  if (onDone) onDone();
                }});
  };
  button->onTap = [press](const engine::TapEvent&) {
    press();
    return true;
  };
  auto layer = ui::pushLayer(grp);
  layer->setFocus(layer->add({.node = button, .press = press}));
  layer->onBack = press;

  grp->alpha = 0;
  engine::Engine::current().tweens().to(grp, {.to = {.alpha = 1}, .time = 500});
  g.enableInput(800);
  return grp;
}

}  // namespace loom::tutorialSummary
