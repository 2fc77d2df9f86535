/*
 * Exercises slide notifications, the message box, the yes/no question and the scene tutorial on a
 * headless engine, checking positions, timing, taps, keys and the input gate. Every test works
 * through a PopupEnv, which resets the shared game context, so slots, gate and language start
 * afresh while the drawn assets are reused. Tests open a popup, move the clock with runUntil or
 * runFrames, then read the node tree and the context. Elapsed times are mostly checked in pairs,
 * one reading shortly before a change and one shortly after.
 */
#include "app/popup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "app/focus.h"
#include "app/game_context.h"
#include "app/help_table.h"
#include "app/shell_fixture.h"
#include "engine/display.h"
#include "engine/log.h"
#include "support/headless.h"

namespace {

using engine::NodePtr;
namespace popup = loom::popup;

// The headless engine is a member, so it already runs when the constructor body draws the assets,
// which needs its PNG encoder. The help table is dropped at both ends so that one test's texts
// don't reach the next.
struct PopupEnv {
  loomtest::Headless h{1, shelltest::popupResourceDir()};
  PopupEnv() {
    loom::resetGameContext();
    loom::help::drop();
    shelltest::ensurePopupAssets();
    // Set after the reset, which would otherwise have the last word on the language.
    loom::gameContext().curLan = "en";
  }
  ~PopupEnv() { loom::help::drop(); }
  loom::GameContext& ctx() { return loom::gameContext(); }
  // The notifications showing now, oldest first.
  std::vector<NodePtr> notes() {
    // The context holds the group weakly, so a missing group reads as an empty list and tests can
    // ask at any time.
    auto g = ctx().popups.lock();
    return g ? g->children : std::vector<NodePtr>{};
  }
  // Adds up the slot entries, which counts the taken ones as long as a taken slot holds 1 and a
  // free one 0.
  int takenSlots() {
    int n = 0;
    for (int s : ctx().popupSlot) n += s;
    return n;
  }
};

// Looks at direct children in child order and does not descend into nested groups, so the expected
// lists also fix the order in which a popup adds its texts.
std::vector<std::string> texts(const NodePtr& group) {
  std::vector<std::string> out;
  for (const auto& c : group->children)
    if (c->kind == engine::NodeKind::Text) out.push_back(c->text.text);
  return out;
}

// Slots lie 120 apart starting at 50, so the third notification stands at 50 + 2 * 120 = 290. They
// start transparent at x -200 and slide in to 250.
TEST(SlidePopup, TakesFirstFreeSlotsAndFreesThemAfterFiveSeconds) {
  PopupEnv env;
  for (int i = 0; i < 3; ++i) popup::newSlidePopup("Achievement", "number " + std::to_string(i));
  auto notes = env.notes();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0]->y, 50);
  EXPECT_EQ(notes[1]->y, 170);
  EXPECT_EQ(notes[2]->y, 290);
  EXPECT_EQ(notes[0]->x, -200);
  EXPECT_EQ(notes[0]->alpha, 0);
  EXPECT_EQ(texts(notes[2]), (std::vector<std::string>{"Achievement", "number 2"}));

  env.h.runUntil(600);
  EXPECT_DOUBLE_EQ(notes[0]->x, 250);
  EXPECT_DOUBLE_EQ(notes[0]->alpha, 1);
  env.h.runUntil(4600);
  EXPECT_DOUBLE_EQ(notes[0]->x, -200);
  // Already back at x -200 by now, yet the slots stay taken until the notifications are removed at
  // five seconds.
  EXPECT_EQ(env.takenSlots(), 3);

  env.h.runUntil(6000);
  EXPECT_TRUE(env.notes().empty());
  EXPECT_EQ(env.takenSlots(), 0);
  // With every slot free again the search starts from the first one, so this lands at y 50 and not
  // below the old three.
  popup::newSlidePopup("Fourth", "again");
  ASSERT_EQ(env.notes().size(), 1u);
  EXPECT_EQ(env.notes()[0]->y, 50);
  EXPECT_EQ(env.ctx().popupSlot[0], 1);
}

// Ten slots fill the column, the last at 50 + 9 * 120 = 1130. One more gets y -70, one step above
// the first slot, and must leave the slot array alone both when it comes and when it goes.
TEST(SlidePopup, EleventhGoesOffScreenAndTakesNoSlot) {
  PopupEnv env;
  for (int i = 0; i < 10; ++i) popup::newSlidePopup("n", std::to_string(i));
  EXPECT_EQ(env.notes().back()->y, 1130);
  env.h.runUntil(1000);
  popup::newSlidePopup("eleventh", "");
  EXPECT_EQ(env.notes().back()->y, -70);
  EXPECT_EQ(env.takenSlots(), 10);

  // The ten leave at 5000; a new one takes slot 1, which the eleventh must not free at 6000.
  env.h.runUntil(5100);
  EXPECT_EQ(env.takenSlots(), 0);
  popup::newSlidePopup("new", "");
  // The eleventh was made at 1000 and is gone by now. The new one dates from 5100, so it must be
  // the one left, with its slot still marked.
  env.h.runUntil(6100);
  EXPECT_EQ(env.ctx().popupSlot[0], 1);
  ASSERT_EQ(env.notes().size(), 1u);
  EXPECT_EQ(env.notes()[0]->y, 50);
}

// Cancelling the engine's timers must not strand a notification or its slot, so the removal can't
// hang on a timer that a scene change wipes out. The checks 20 ms either side of five seconds show
// that the lifetime isn't restarted either.
TEST(SlidePopup, SurvivesASceneChangeAndLeavesAtFiveSeconds) {
  PopupEnv env;
  env.h.runUntil(100);
  const double created = env.h.now();
  popup::newSlidePopup("Achievement", "kept");
  env.h.runUntil(200);
  env.h.engine().timers().cancelAll();  // what a scene change does
  env.h.runUntil(created + 4980);
  ASSERT_EQ(env.notes().size(), 1u);
  EXPECT_EQ(env.ctx().popupSlot[0], 1);
  env.h.runUntil(created + 5020);
  EXPECT_TRUE(env.notes().empty());
  EXPECT_EQ(env.ctx().popupSlot[0], 0);
}

// Taps the button at (x, y) and runs until a frame after the tap.
void tapAt(PopupEnv& env, double x, double y) {
  // The tap carries the current time, so the frames run next deliver it and the caller can check
  // its effect straight away.
  env.h.backend().tap(env.h.now(), x, y);
  env.h.runFrames(2);
}

TEST(MessageBox, OnlyItsButtonClosesItThenTheGateOpensBeforeOnComplete) {
  PopupEnv env;
  env.ctx().isInputEnable = false;  // callers close the gate before they open a box
  int completed = 0;
  bool gateAtComplete = true;
  size_t timersAtComplete = 0;
  double completedAt = 0;
  // The callback samples the gate, the timer count and the clock at the moment it runs, because
  // the order of completion and gate opening can't be told afterwards.
  NodePtr box = popup::newPopup("Notice", "Something happened", [&] {
    ++completed;
    gateAtComplete = env.ctx().gateOpen();
    timersAtComplete = env.h.engine().timers().size();
    completedAt = env.h.now();
  });
  EXPECT_EQ(texts(box), (std::vector<std::string>{"Notice", "Something happened", "OK"}));
  EXPECT_EQ(box->children[1]->y, 565);  // rises into place
  env.h.runUntil(1000);
  EXPECT_DOUBLE_EQ(box->children[1]->y, 545);
  EXPECT_DOUBLE_EQ(box->children[3]->y, 835);

  // Neither tap lies on the button, whose centre is at y 835, so the box must stay open.
  tapAt(env, 100, 100);
  tapAt(env, 360, 1200);
  env.h.runUntil(2500);
  EXPECT_FALSE(box->dead);
  EXPECT_EQ(completed, 0);

  tapAt(env, 360, 835);
  const double tapped = env.h.now();
  tapAt(env, 360, 835);  // a second tap while it fades changes nothing
  // Closing is a fade: the box still lives 700 ms after the tap and is dead by 900.
  env.h.runUntil(tapped + 700);
  EXPECT_FALSE(box->dead);
  env.h.runUntil(tapped + 900);
  EXPECT_TRUE(box->dead);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(gateAtComplete);
  EXPECT_GE(timersAtComplete, 1u);  // enableInput(300) was already scheduled
  // The 300 ms delay counts from completion, not from the tap, so the gate is checked 20 ms before
  // and after that point.
  env.h.runUntil(completedAt + 280);
  EXPECT_FALSE(env.ctx().gateOpen());
  env.h.runUntil(completedAt + 320);
  EXPECT_TRUE(env.ctx().gateOpen());
  env.h.runUntil(tapped + 3000);
  EXPECT_EQ(completed, 1);
}

// Yes sits at x 200 and No at x 520, both at y 835. The third case gives no callbacks and shows
// that No still removes the question.
TEST(Question, ButtonsAnswerAndRemoveTheQuestion) {
  struct Case {
    const char* name;
    double x;
    bool withCallbacks;
    int yes, no;
  };
  for (const Case& c : {Case{"yes", 200, true, 1, 0}, Case{"no", 520, true, 0, 1},
                        Case{"no without onNo", 520, false, 0, 0}}) {
    SCOPED_TRACE(c.name);
    PopupEnv env;
    int yes = 0, no = 0;
    // Declared ahead of the callbacks, which capture it by reference. They run on a tap, by which
    // time it has been assigned.
    NodePtr q;
    popup::YesNoParams params;
    if (c.withCallbacks) {
      params.onYes = [&] {
        ++yes;
        EXPECT_FALSE(q->dead);  // the answer runs before the question goes
      };
      params.onNo = [&] {
        ++no;
        EXPECT_FALSE(q->dead);
      };
    }
    q = popup::newPopup_YN(std::move(params));
    EXPECT_EQ(texts(q), (std::vector<std::string>{"CAUTION", "Undefined", "OK", "Cancel"}));
    env.ctx().isInputEnable = false;  // the question does not care about the gate
    tapAt(env, 100, 300);
    EXPECT_FALSE(q->dead);
    tapAt(env, c.x, 835);
    // The question is dead within the two frames of the tap, unlike the message box, which fades
    // first.
    EXPECT_TRUE(q->dead);
    EXPECT_EQ(yes, c.yes);
    EXPECT_EQ(no, c.no);
    // Answering leaves the gate as it was, so a caller that closed it must open it again.
    EXPECT_FALSE(env.ctx().gateOpen());
  }
}

TEST(PopupKeys, EnterIsTheMessageBoxButtonThroughAClosedGateAndActsOnce) {
  PopupEnv env;
  // Clears the key layers of earlier tests, so the box's own layer is the one that hears the keys.
  loom::ui::resetLayers();
  env.ctx().isInputEnable = false;
  int completed = 0;
  NodePtr box = popup::newPopup("Notice", "By key", [&] { ++completed; });
  env.h.runUntil(1000);
  EXPECT_TRUE(loom::ui::routeKey("return", "down"));
  tapAt(env, 360, 835);  // the tap after the key finds the box already closing
  // The closing box still consumes the key, but the count below shows it doesn't complete a second
  // time.
  EXPECT_TRUE(loom::ui::routeKey("space", "down"));
  env.h.runUntil(2000);
  EXPECT_TRUE(box->dead);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(loom::ui::topLayer(), nullptr);  // its layer went with it
}

TEST(PopupKeys, QuestionTakesEnterForYesEscapeForNoAndKeepsKeysFromTheScreenBelow) {
  for (const auto& [key, yesWanted, noWanted] :
       std::vector<std::tuple<std::string, int, int>>{{"return", 1, 0}, {"escape", 0, 1}}) {
    SCOPED_TRACE(key);
    PopupEnv env;
    loom::ui::resetLayers();
    env.ctx().isInputEnable = true;
    auto screen = engine::display::newGroup(nullptr);
    auto item = engine::display::newRect(screen.get(), 360, 1100, 100, 50);
    int screenPresses = 0, screenBacks = 0;
    auto below = loom::ui::pushLayer(screen);
    // The item and the back handler below give both keys something to hit, so a key leaking
    // through the question would show in a counter.
    below->add({.node = item, .press = [&] { ++screenPresses; }});
    below->onBack = [&] { ++screenBacks; };
    int yes = 0, no = 0;
    NodePtr q = popup::newPopup_YN({.onYes = [&] { ++yes; }, .onNo = [&] { ++no; }});
    EXPECT_TRUE(loom::ui::routeKey("down", "down"));  // swallowed by the question
    EXPECT_TRUE(loom::ui::routeKey(key, "down"));
    EXPECT_TRUE(q->dead);
    EXPECT_EQ(yes, yesWanted);
    EXPECT_EQ(no, noWanted);
    EXPECT_EQ(screenPresses + screenBacks, 0);
    // The screen hears keys again once the question has gone.
    EXPECT_TRUE(loom::ui::routeKey(key, "down"));
    // Return presses the item and Escape calls onBack, so the sum is 1 for either key.
    EXPECT_EQ(screenPresses + screenBacks, 1);
  }
}

// The fourth text isn't given, so it comes from the "system" table in the current language, here
// Japanese.
TEST(Question, GivenTextsReplaceTheDefaults) {
  PopupEnv env;
  env.ctx().curLan = "jp";
  NodePtr q = popup::newPopup_YN({.title = "Download", .detail = "3 MB", .yes = "Go"});
  EXPECT_EQ(texts(q), (std::vector<std::string>{"Download", "3 MB", "Go", "キャンセル"}));
}

TEST(ModalPopups, BackgroundSwallowsTouchesAndTaps) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    PopupEnv env;
    int touches = 0, taps = 0, global = 0;
    // Covers the whole 720 by 1280 screen and claims what it gets, so a touch or tap that passes
    // the popup is counted wherever it lands.
    auto below = engine::display::newHitRect(nullptr, 360, 640, 720, 1280);
    below->onTouch = [&](const engine::TouchEvent&) { return ++touches, true; };
    below->onTap = [&](const engine::TapEvent&) { return ++taps, true; };
    env.h.engine().input().addTouchListener(
        [&](const engine::TouchEvent&) { return ++global, true; });
    if (kind == 0) popup::newPopup("h", "s");
    if (kind == 1) popup::newPopup_YN();
    if (kind == 2) popup::startSceneTutorial("play");
    // The drag and the tap stay clear of the points used as buttons elsewhere, so it is the
    // background that has to stop them. The listener checks that touches don't go round the popup
    // either.
    env.h.backend().touch(100, 7, "began", 100, 100);
    env.h.backend().touch(150, 7, "moved", 100, 300);
    env.h.backend().touch(200, 7, "ended", 100, 300);
    env.h.backend().tap(300, 600, 1100);
    env.h.runUntil(400);
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(global, 0);
  }
}

struct Tutorial : PopupEnv {
  int completed = 0;
  bool markerAtComplete = false;
  NodePtr group;
  std::string pageText() { return group->children[3]->text.text; }  // bg, image, bar, text
  // The name is captured by value because the callback runs long after this call returns. Testing
  // for the marker inside it proves that the marker is written before completion is reported.
  void start(const std::string& name) {
    group = popup::startSceneTutorial(name, [this, name] {
      ++completed;
      markerAtComplete = ctx().isDocExists("sceneTutorial_" + name);
    });
  }
  // Turns the page; tapped `after` ms past the frame the current page appeared at.
  void turnAt(double pageShownAt, double after) {
    h.runUntil(pageShownAt + after);
    tapAt(*this, 360, 925);
  }
};

// Four pages need four taps: the first three turn to pages 2 to 4 and the last, at page 5 of the
// loop, closes the tutorial. A tap 1400 ms after a page appears does nothing, while one just past
// 1500 counts.
TEST(SceneTutorial, FourPagesTakeFourTapsEachAfterTheirPageHasStood) {
  Tutorial t;
  t.ctx().isInputEnable = false;
  t.start("play");
  EXPECT_EQ(t.pageText(), "en play_1");
  EXPECT_EQ(t.group->children[1]->name, "res/graphics/help/play_1.png");
  EXPECT_DOUBLE_EQ(t.group->children[1]->xScale, 0.65);
  double shown = 0;
  for (int page = 2; page <= 5; ++page) {
    t.turnAt(shown, 1400);  // too early: the gate is still closed
    if (page <= 4) {
      EXPECT_EQ(t.pageText(), "en play_" + std::to_string(page - 1));
    }
    t.turnAt(shown, 1500 + 2 * engine::kFrameMs);
    // Read after tapAt's two frames, so it can lie slightly after the page really changed. The 100
    // ms between the early tap and the gate's opening leaves room for that.
    shown = t.h.now();
    if (page <= 4) {
      EXPECT_EQ(t.pageText(), "en play_" + std::to_string(page));
      EXPECT_EQ(t.group->children[1]->name,
                "res/graphics/help/play_" + std::to_string(page) + ".png");
    }
  }
  EXPECT_FALSE(t.group->dead);  // closing
  // The marker isn't there while the tutorial is still closing, so the last tap alone doesn't
  // count as having seen it.
  EXPECT_FALSE(t.ctx().isDocExists("sceneTutorial_play"));
  t.h.runUntil(shown + 900);
  EXPECT_TRUE(t.group->dead);
  EXPECT_EQ(t.completed, 1);
  EXPECT_TRUE(t.markerAtComplete);
  EXPECT_FALSE(loom::help::isLoaded());
  t.h.runUntil(shown + 1300);
  EXPECT_TRUE(t.ctx().gateOpen());
  EXPECT_EQ(t.completed, 1);
}

// Page 2 stays Korean though the language changed after page 1, while the next tutorial starts in
// Japanese. storyMode has three pages, so its third tap closes it.
TEST(SceneTutorial, TextsFollowTheLanguageCurrentAtItsStart) {
  Tutorial t;
  t.ctx().curLan = "kr";
  t.start("storyMode");
  EXPECT_EQ(t.pageText(), "kr storyMode_1");
  t.ctx().curLan = "jp";  // changed while it runs: this tutorial keeps its texts
  double shown = 0;
  for (int page = 2; page <= 4; ++page) {
    t.turnAt(shown, 1500 + 2 * engine::kFrameMs);
    shown = t.h.now();
    if (page == 2) {
      EXPECT_EQ(t.pageText(), "kr storyMode_2");
    }
  }
  t.h.runUntil(shown + 900);
  ASSERT_EQ(t.completed, 1);

  t.start("musicSelect");
  EXPECT_EQ(t.pageText(), "jp musicSelect_1");
}

TEST(PopupScreenshots, EachKindWithFixtureArt) {
  const std::string dir = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  // Builds a fresh environment per picture, so popups don't pile up, and sets the fonts after the
  // context's reset. A failed assertion leaves this lambda alone, and the remaining pictures are
  // still taken.
  auto shoot = [&](const std::string& name, const std::function<void()>& open, double at) {
    PopupEnv env;
    shelltest::useSystemFonts();
    auto backdrop = engine::display::newRect(&env.h.engine().sceneLayer(), 360, 640, 720, 1280);
    backdrop->fill = {0.25, 0.35, 0.5, 1};
    open();
    env.h.runUntil(at);
    const std::string path = dir + "/" + name + ".png";
    ASSERT_TRUE(env.h.engine().screenshot(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  };
  shoot(
      "popup_message", [] { popup::newPopup("Notice", "The download has finished.\nEnjoy!"); },
      1200);
  shoot(
      "popup_question",
      [] {
        popup::newPopup_YN({.title = "DOWNLOAD", .detail = "Download the music of this track?"});
      },
      100);
  shoot(
      "popup_slide",
      [] {
        popup::newSlidePopup("Achievement unlocked", "First full combo");
        popup::newSlidePopup("Achievement unlocked", "Ten plays");
      },
      800);
  shoot(
      "popup_tutorial", [] { popup::startSceneTutorial("modeSelect"); }, 1500);
}

}  // namespace
