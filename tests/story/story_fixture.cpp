/*
 * Puts each story test in a fresh game and drives it by simulated input. SetUp resets the global
 * game state and layers before the headless engine exists, then plants the fixture script as a
 * module override and its text table as a cache file. TearDown clears the overrides and the
 * language source, which are global and would otherwise reach the next test. The input helpers run
 * a few frames themselves, so a test can check the effect at once.
 */
#include "story/story_fixture.h"

#include <fstream>
#include <sstream>

#include "app/focus.h"
#include "app/game_context.h"
#include "content/text_table.h"
#include "engine/io/files.h"
#include "storage/local_data.h"
#include "story/story_data.h"

namespace storytest {

std::optional<nlohmann::json> stored(const std::string& chapter, int index) {
  return loom::localData::getLocalData(
      loom::localData::slot({"StoryProgress", chapter, index}, true));
}

nlohmann::json fixture(const std::string& name) {
  std::ifstream in(std::string(LOOM_TEST_SOURCE_DIR) + "/tests/fixtures/story/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return nlohmann::json::parse(s.str());
}

namespace {
class Sink : public engine::Scene {};
}  // namespace

void StoryTest::SetUp() {
  loom::resetGameContext();
  loom::ui::resetLayers();
  h = std::make_unique<loomtest::Headless>(7);
  loom::ui::installFocus();
  auto& g = loom::gameContext();
  g.fonts.resolve();
  g.checkSettingFile();
  g.curLan = "en";
  // The lambda reads curLan at call time, so a test can change language midway by assigning it.
  loom::tsvParser::setCurLanSource([] { return loom::gameContext().curLan; });
  g.isInputEnable = true;
  // Row n holds the positions for n buttons, centred on 360: two stand at 300 and 420.
  g.buttonPosX = {std::vector<double>{360}, {300, 420}, {160, 360, 560}, {120, 280, 440, 600}};
  g.buttonPosY = 1180;
  loom::storyData::overrideModule("story.dialogue.fixture", fixture("fixture.json"));
  std::ifstream tsv(std::string(LOOM_TEST_SOURCE_DIR) + "/tests/fixtures/story/fixture.tsv");
  std::stringstream rows;
  rows << tsv.rdbuf();
  engine::files::writeFile(engine::files::pathFor("storyFixture", engine::Dir::Caches), rows.str());
}

void StoryTest::TearDown() {
  loom::storyData::clearOverrides();
  loom::tsvParser::setCurLanSource({});
  loom::ui::resetLayers();
  h.reset();
}

void StoryTest::tap(double x, double y) {
  h->backend().tap(h->now() + 1, x, y);
  h->runFrames(3);
}

void StoryTest::key(const std::string& name) {
  h->backend().pressKey(h->now() + 1, name);
  h->runFrames(3);
}

void StoryTest::sinks(std::initializer_list<const char*> names) {
  for (const char* n : names)
    h->engine().scenes().registerScene(n, [] { return std::make_unique<Sink>(); });
}

}  // namespace storytest
