/*
 * Checks that dialogue lines, laid out in the real dialogue font, fit the text box in each
 * language. One test uses a small made-up script with one line that is too long; the other walks
 * the shipped scripts. Both are skipped when the fonts have not been built.
 */
#include "story/line_fit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/headless.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The shipped dialogue font, from the built resources.
std::string dialogueFont() {
  return std::string(LOOM_TEST_RESOURCE_DIR) + "/res/fonts/NotoSansCJKkr-Medium.otf";
}

TEST(StoryLineFit, AnOverLongLineIsRefusedInTheLanguageThatOverflows) {
  if (!fs::exists(dialogueFont())) GTEST_SKIP() << "no built fonts";
  loomtest::Headless h;  // text rendering
  loomtest::TempDir texts;
  {
    // The stream lives in its own block, so the file is flushed and closed before the checker
    // reads it.
    std::ofstream tsv(texts.path() + "/fixture.tsv");
    std::string longKr;
    for (int i = 0; i < 30; ++i) longKr += "노래길을 따라서 ";
    tsv << "fx_ep1_1\t짧아요\t短い\tShort\t\n";
    tsv << "fx_ep1_2\t" << longKr << "\t短い\tShort too\t\n";
  }
  const json script = json::parse(R"({"targetTSV": "fixture", "episodes": [[
      {"ep": "fx_ep1", "text": 1}, {"text": -1}, {"text": 2}]]})");
  loom::storyCheck::BoxShape box{.font = dialogueFont()};
  const auto problems = loom::storyCheck::checkLineFit("fixture", script, texts.path(), box);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("episode 1 line 3 (kr)"), std::string::npos) << problems[0];
  // The same box with room for more lines takes it.
  box.maxLines = 10;
  EXPECT_TRUE(loom::storyCheck::checkLineFit("fixture", script, texts.path(), box).empty());
}

TEST(StoryLineFit, EveryShippedLineFitsTheDialogueBox) {
  if (!fs::exists(dialogueFont())) GTEST_SKIP() << "no built fonts";
  loomtest::Headless h;
  const fs::path story = fs::path(LOOM_TEST_SOURCE_DIR) / "assets/story/dialogue";
  const fs::path texts = fs::path(LOOM_TEST_SOURCE_DIR) / "assets/text";
  int scripts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(story)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const json script = json::parse(in);
    for (const auto& p : loom::storyCheck::checkLineFit(entry.path().filename().string(), script,
                                                        texts, {.font = dialogueFont()}))
      ADD_FAILURE() << p;
    ++scripts;
  }
  // A fixed count keeps the test from passing on an empty or incomplete directory. It has to
  // change when a script is added or removed.
  EXPECT_EQ(scripts, 4);
}

}  // namespace
