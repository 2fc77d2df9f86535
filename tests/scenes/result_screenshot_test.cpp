// Review screenshots of the result screen with the shipped art (build/screenshots/).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/files.h"
#include "scenes/result_fixture.h"
#include "storage/local_data.h"

namespace {

namespace fs = std::filesystem;

class ResultScreenshotTest : public ::testing::Test, public resulttest::ResultFixture {
 protected:
  std::string out = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  void SetUp() override {
    fs::create_directories(out);
    // The jacket as a download would have left it.
    const fs::path jacket =
        LOOM_TEST_SERVER_ROOT "/DataDownload/TrackData/startingpoint/jacket.jpg";
    if (fs::exists(jacket))
      fs::copy_file(jacket, engine::files::pathFor("startingpoint_J.jpg"),
                    fs::copy_options::overwrite_existing);
  }
  void shot(const std::string& name) {
    const std::string path = out + "/" + name + ".png";
    ASSERT_TRUE(h().engine().screenshot(path));
    EXPECT_GT(fs::file_size(path), 20000u);
  }
};

TEST_F(ResultScreenshotTest, NewBestThenAchievementPopup) {
  loom::localData::setLocalData(
      loom::localData::slot({"PlayData", "startingpoint", 2, "score"}, 801200));
  loom::localData::setLocalData(
      loom::localData::slot({"PlayData", "startingpoint", 2, "rate"}, "96.95"));
  enter(freePlay(812345, "97.10"));
  h().runUntil(h().now() + 500);  // the first achievement notification has slid in
  shot("result_achievement_popup");
  h().runUntil(h().now() + 5000);  // and gone again
  shot("result_new_best");
  press("left");  // the first key shows the highlight on next
  shot("result_focus_next");
  press("left");
  press("return");  // share
  h().runUntil(h().now() + 600);
  shot("result_shared");
  fs::copy_file(engine::files::pathFor("share.jpg"), out + "/result_share_picture.jpg",
                fs::copy_options::overwrite_existing);
}

}  // namespace

namespace {

TEST_F(ResultScreenshotTest, StoryPlayWithShareDimmed) {
  auto pd = freePlay(640210, "91.40");
  pd.isStory = true;
  enter(pd);
  h().runUntil(h().now() + 5000);
  shot("result_story_play");
}

}  // namespace
