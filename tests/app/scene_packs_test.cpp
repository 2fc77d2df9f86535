// The scene → packs table against the site's packs table, and the packs table's file rule as
// the desktop's staged packs read it (the site's packer reads it alike).
#include "app/scene_packs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "engine/packs/packs.h"

namespace {

TEST(ScenePacks, NameExactlyTheSitesLaterPacks) {
  const auto text = engine::files::readFile(LOOM_TEST_SOURCE_DIR "/tools/web/packs.json");
  ASSERT_TRUE(text);
  const auto table = nlohmann::json::parse(*text);
  std::vector<std::string> later;
  for (const auto& p : table["packs"])
    if (!p.value("atStart", false)) later.push_back(p["name"]);
  std::sort(later.begin(), later.end());
  EXPECT_EQ(loom::allScenePacks(), later);
  // A scene the table does not know waits for everything rather than for nothing.
  EXPECT_EQ(loom::packsFor("someNewScene"), later);
  EXPECT_TRUE(loom::packsFor("title").empty());
}

TEST(PackPattern, FoldersStarsAndExactNames) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"res/fonts/", "res/fonts/a.otf", true},
           {"res/fonts/", "res/fonts/deep/a.otf", true},
           {"res/fonts/", "res/fontsX/a.otf", false},
           {"res/sounds/click_*.ogg", "res/sounds/click_menu.ogg", true},
           {"res/sounds/click_*.ogg", "res/sounds/click_.ogg", true},
           {"res/sounds/click_*.ogg", "res/sounds/click_a/b.ogg", false},
           {"res/sounds/click_*.ogg", "res/sounds/click_menu.ogg.bak", false},
           {"res/sounds/decide*.ogg", "res/sounds/decide_tick.ogg", true},
           {"res/graphics/help/play_*", "res/graphics/help/play_1.png", true},
           {"res/graphics/help/play_*", "res/graphics/help/storyMode_1.png", false},
           {"*a*b", "xaxxb", true},
           {"*a*b", "xaxxbc", false},
           {"res/datas/trackData.json", "res/datas/trackData.json", true},
           {"res/datas/trackData.json", "res/datas/trackData.jsonx", false},
       }) {
    EXPECT_EQ(engine::packPatternMatches(c.pattern, c.path), c.matches)
        << c.pattern << " " << c.path;
  }
}

}  // namespace
