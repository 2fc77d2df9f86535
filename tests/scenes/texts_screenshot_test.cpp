// The option windows, mode select, the popups and a tutorial with their shipped texts in each
// language, as review screenshots (build/screenshots/texts_*_LAN.png); every text drawn stays on
// the screen.
#include <gtest/gtest.h>

#include <functional>

#include "app/game_context.h"
#include "app/help_table.h"
#include "app/popup.h"
#include "app/popup_parts.h"
#include "content/text_table.h"
#include "scenes/front_door_fixture.h"
#include "scenes/option_window.h"
#include "scenes/title_scene.h"
#include "scenes/window_fixture.h"

namespace {

using loom::gameContext;

// Used both as the value of curLan and as the ending of the screenshot names.
const char* const kLanguages[] = {"kr", "jp", "en"};

// Depth first, each node before its children; hidden nodes are visited too, so a callback has to
// filter for itself.
void visit(const engine::NodePtr& n, const std::function<void(const engine::NodePtr&)>& fn) {
  fn(n);
  for (const auto& c : n->children) visit(c, fn);
}

// Every visible text under `root` lies within the screen's width.
void expectTextsOnScreen(const engine::NodePtr& root, const std::string& what) {
  // Counted so that a root with no visible text fails instead of passing with nothing measured.
  int texts = 0;
  visit(root, [&](const engine::NodePtr& n) {
    if (n->kind != engine::NodeKind::Text || n->text.text.empty() || !n->effectivelyVisible())
      return;
    ++texts;
    const engine::Rect r = n->contentRect();
    const engine::Affine w = n->worldTransform();
    // The left and right ends of the content box are taken through the world transform, so scaled
    // or shifted parents are accounted for. Only x is checked, against 0 to 720; a text too high
    // or too low is not noticed.
    const double left = w.apply({r.x, r.y}).x, right = w.apply({r.x + r.width, r.y}).x;
    EXPECT_GE(left, 0) << what << ": " << n->text.text;
    EXPECT_LE(right, 720) << what << ": " << n->text.text;
  });
  EXPECT_GT(texts, 0) << what;
}

TEST(TextsOnScreens, OptionWindowsInEachLanguage) {
  struct Window {
    const char* name;
    // The three windows share one render signature, so a plain function pointer lets the same loop
    // open each of them.
    loom::OptionWindowPtr (*render)(int);
  };
  for (const Window& w : {Window{"play_option", loom::playOption::renderPlayOption},
                          Window{"note_speed", loom::speedSetting::renderPlayOption},
                          Window{"sync", loom::syncSetting::renderPlayOption}}) {
    for (const char* lan : kLanguages) {
      windowtest::WindowFixture f;
      // Set after the fixture is built and before the window opens, so that its texts are made in
      // this language. Three windows in three languages give nine fixtures and nine screenshots.
      gameContext().curLan = lan;
      gameContext().createDocFile("sceneTutorial_syncSetting");
      f.open(w.render);
      // The sync window is taken two taps further, so the texts measured are those of its touch
      // setting and not of its first view. The name is wrapped in a string to compare characters,
      // not pointers.
      if (std::string(w.name) == "sync") {
        f.tap("touchSetting");
        f.h().runUntil(f.h().now() + 600);
        f.tap("start");
        f.h().runUntil(f.h().now() + 700);  // the instruction has faded in
      }
      expectTextsOnScreen(f.screen(), std::string(w.name) + " " + lan);
      f.shot(std::string("texts_") + w.name + "_" + lan);
    }
  }
}

TEST(TextsOnScreens, ModeSelectInEachLanguage) {
  for (const char* lan : kLanguages) {
    fronttest::FrontDoor f;
    f.boot("title");
    // The language changes while the title is up, before mode select is entered and builds its
    // cards.
    gameContext().curLan = lan;
    gameContext().createDocFile("sceneTutorial_modeSelect");
    ASSERT_TRUE(f.enter("modeSelect"));
    f.run(1200);
    // Only this card's texts are measured, while the screenshot takes in the whole screen.
    expectTextsOnScreen(fronttest::findNode("card_freeTraveling"), std::string("card ") + lan);
    f.screenshot(std::string("texts_mode_select_") + lan);
  }
}

TEST(TextsOnScreens, PopupsInEachLanguage) {
  using loom::popup::parts::systemText;
  for (const char* lan : kLanguages) {
    fronttest::FrontDoor f;
    f.boot("title");
    gameContext().curLan = lan;
    // updatePopupBody puts both numbers on a line below the detail, here "Current 10014 /  Latest
    // 10015", so five-digit versions have to fit as well.
    auto message = loom::popup::newPopup(
        systemText("system_versionCheck_title"),
        loom::updatePopupBody(systemText("system_versionCheck_detail"), 10014, 10015));
    f.run(1000);
    expectTextsOnScreen(message, std::string("message ") + lan);
    f.screenshot(std::string("texts_popup_message_") + lan);
    // Taken away directly, without its button, so that the question below is measured and drawn by
    // itself.
    message->removeSelf();

    auto question =
        loom::popup::newPopup_YN({.title = systemText("popup_resourceDownload_title"),
                                  .detail = systemText("popup_resourceDownload_detail")});
    // Shown while the question is still up, so one screenshot covers both; each is then measured
    // under its own root. The shortened path replaces <1> to give the line a realistic length.
    loom::popup::newSlidePopup(
        systemText("result_share_copied"),
        loom::tsvParser::getString("result_share_saved", lan,
                                   {{"<1>", "…re/tenvra-loom/documents/share.jpg"}})
            .value_or(""));
    f.run(700);
    expectTextsOnScreen(question, std::string("question ") + lan);
    expectTextsOnScreen(fronttest::findNode("slidePopup"), std::string("notification ") + lan);
    f.screenshot(std::string("texts_popup_question_") + lan);
    // The question has to go before the tutorial starts, since the tap further down is meant for
    // the tutorial's button.
    question->removeSelf();

    // The play tutorial's first two pages; the button turns the page once the gate is open.
    loom::help::drop();  // the pages are kept in the language they were read in
    loom::popup::startSceneTutorial("play");
    f.run(1600);
    expectTextsOnScreen(fronttest::findNode("sceneTutorial"), std::string("help 1 ") + lan);
    f.screenshot(std::string("texts_help_play_1_") + lan);
    f.tap(360, 925);
    // The same wait as for the first page, so the second has settled before it is measured and
    // drawn.
    f.run(1600);
    expectTextsOnScreen(fronttest::findNode("sceneTutorial"), std::string("help 2 ") + lan);
    f.screenshot(std::string("texts_help_play_2_") + lan);
  }
}

}  // namespace
