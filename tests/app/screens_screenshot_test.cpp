// Headless screenshots of assembled shell screens with the shipped art, for review. They are
// written to the build tree (build/screenshots/), never compared pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/boot.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "support/headless.h"

namespace fs = std::filesystem;

namespace {

// Gives start-up and the scene change something to enter without drawing anything into the
// pictures.
class Blank : public engine::Scene {};

class ScreensTest : public ::testing::Test {
 protected:
  std::unique_ptr<loomtest::Headless> h;
  std::string out = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  void SetUp() override {
    loom::resetGameContext();
    h = std::make_unique<loomtest::Headless>(5);
    // Registered ahead of startUp, which enters "logo" by name.
    for (const char* n : {"logo", "modeSelect"})
      h->engine().scenes().registerScene(n, [] { return std::make_unique<Blank>(); });
    ASSERT_EQ(loom::startUp(), "logo");
    fs::create_directories(out);
  }
  void shot(const std::string& name) {
    const std::string path = out + "/" + name + ".png";
    // On failure this returns from shot, not from the test, so later pictures are still attempted.
    ASSERT_TRUE(h->engine().screenshot(path));
    EXPECT_GT(fs::file_size(path), 20000u);  // something was drawn
  }
};

TEST_F(ScreensTest, LoadingScreenMidway) {
  loom::gameContext().nextScene("modeSelect", nullptr);
  // A scene change takes at least 2700 ms until the new scene enters, so at 1400 the loading
  // screen is still up whatever duration was drawn.
  h->runUntil(h->now() + 1400);
  shot("loading_midway");
}

// Nothing is closed between the pictures, so the question is drawn over the message box and the
// tutorial page over both, with the notification opened just before it.
TEST_F(ScreensTest, PopupsAndATutorialPage) {
  loom::gameContext().curLan = "en";
  loom::popup::newPopup("Notice", "The star chart has been updated.");
  h->runUntil(h->now() + 1000);
  shot("popup_message_art");
  loom::popup::newPopup_YN({.title = "Download", .detail = "Fetch this track's music?"});
  h->runFrames(2);
  shot("popup_question_art");
  loom::popup::newSlidePopup("Achievement", "First voyage complete");
  loom::popup::startSceneTutorial("play");
  h->runUntil(h->now() + 1300);
  shot("tutorial_page_art");
}

}  // namespace
