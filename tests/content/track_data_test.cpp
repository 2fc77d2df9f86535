/*
 * Checks how the track catalogue is read from JSON: order, lookups and titles on a good fixture,
 * refusal with a precise error on damaged ones, and loading from disk. The tests share one fixture
 * text, which goes straight to the parser, is edited first, or is written into a temporary
 * resource directory for the loader. A result carries either data or an error text, so data is
 * asserted before it is dereferenced.
 */
#include "content/track_data.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "support/server_process.h"

namespace {

using loom::parseTrackData;
using nlohmann::json;

std::string fixtureText() {
  const auto text = engine::files::readFile(std::string(LOOM_TEST_SOURCE_DIR) +
                                            "/tests/fixtures/track_data/trackData.json");
  // An unreadable fixture becomes empty text, so the failure shows up in the test that uses it.
  return text.value_or("");
}

TEST(TrackData, ReadsTheCatalogueInIndexOrder) {
  const loom::TrackDataResult result = parseTrackData(fixtureText());
  ASSERT_TRUE(result.data) << result.error;
  const loom::TrackData& data = *result.data;
  EXPECT_EQ(data.index, (std::vector<std::string>{"startingpoint", "harborlights", "untitled"}));
  // Positions count from 1: with three entries, 1 and 3 are the ends, while 0 and 4 give no
  // identifier instead of wrapping or clamping.
  EXPECT_EQ(data.idAt(1), "startingpoint");
  EXPECT_EQ(data.idAt(3), "untitled");
  EXPECT_EQ(data.idAt(0), std::nullopt);
  EXPECT_EQ(data.idAt(4), std::nullopt);

  const loom::TrackRecord* first = data.find("startingpoint");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->diff, (std::array<std::string, 3>{"01", "04", "08"}));
  EXPECT_EQ(first->bpm, 160);
  EXPECT_EQ(first->preview, (std::array<int, 2>{45000, 60000}));
  // The hash mixes lower and upper case hex digits; both are accepted and the text is kept
  // unchanged.
  EXPECT_EQ(first->hash, "0123456789abcdef0123456789ABCDEF01234567");
  EXPECT_FALSE(first->isLocal());
  EXPECT_FALSE(first->font);
  EXPECT_EQ(data.find("harborlights")->font, "fonts/harbor.ttf");
  EXPECT_TRUE(data.find("untitled")->isLocal());
  EXPECT_DOUBLE_EQ(data.find("untitled")->bpm, 127.5);

  // A record outside the index may be partial; it is kept but never listed.
  ASSERT_NE(data.find("testrecord"), nullptr);
  EXPECT_TRUE(data.find("testrecord")->hash.empty());
  EXPECT_EQ(data.find("nosuchtrack"), nullptr);
}

TEST(TrackData, TitleIsTheDisplayNameOrTheIdentifier) {
  const loom::TrackDataResult result = parseTrackData(fixtureText());
  ASSERT_TRUE(result.data) << result.error;
  EXPECT_EQ(result.data->titleOf("startingpoint"), "Starting Point");
  // This track has a record and the next one has none, yet both fall back to the identifier, so a
  // caller gets a printable title either way.
  EXPECT_EQ(result.data->titleOf("untitled"), "untitled");
  EXPECT_EQ(result.data->titleOf("nosuchtrack"), "nosuchtrack");
}

// Each case breaks the fixture in one place; the error must name the track and the fault.
TEST(TrackData, BrokenCataloguesAreRefusedWithTheFault) {
  struct Case {
    const char* pointer;  // JSON pointer of the value to change; "" removes the whole document
    json value;           // null removes the value
    const char* expected;
  };
  // Expected texts are fragments of the message, so the wording after them may change freely. The
  // diff cases show that its entries are two-digit texts: "1", "11" and the number 8 are all
  // refused. The last case shows that a record outside the index may lack fields, but those it has
  // are still checked.
  const std::vector<Case> cases = {
      {"/index/1", "ghost", "\"ghost\" of index has no record"},
      {"/index/1", "startingpoint", "\"startingpoint\" is twice in index"},
      {"/index", "startingpoint", "index must be a list"},
      {"/tracks", json::array(), "tracks must be an object"},
      {"/tracks/harborlights/diff", json::array({"01", "05"}),
       "\"harborlights\": diff must be three"},
      {"/tracks/harborlights/diff/0", "1", "\"harborlights\": diff must be three"},
      {"/tracks/harborlights/diff/2", "11", "\"harborlights\": diff must be three"},
      {"/tracks/harborlights/diff/2", 8, "\"harborlights\": diff must be three"},
      {"/tracks/harborlights/diff", nullptr, "\"harborlights\": has no diff"},
      {"/tracks/harborlights/bpm", nullptr, "\"harborlights\": has no bpm"},
      {"/tracks/harborlights/bpm", "136", "\"harborlights\": bpm must be a positive number"},
      {"/tracks/harborlights/preview", nullptr, "\"harborlights\": has no preview"},
      {"/tracks/harborlights/preview", json::array({300}), "\"harborlights\": preview must be two"},
      {"/tracks/harborlights/preview", json::array({25000, 300}),
       "\"harborlights\": preview must end"},
      {"/tracks/harborlights/hash", nullptr, "\"harborlights\": has no hash"},
      {"/tracks/harborlights/hash", "89abcdef", "\"harborlights\": hash must be 40"},
      {"/tracks/harborlights/hash", "zz" + std::string(38, 'a'),
       "\"harborlights\": hash must be 40"},
      {"/tracks/harborlights/composer", nullptr, "\"harborlights\": has no composer"},
      {"/tracks/harborlights/displayName", 7, "\"harborlights\": displayName must be a text"},
      {"/tracks/testrecord/bpm", "fast", "\"testrecord\": bpm must be a positive number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    // Parsed afresh for each case, so one fault never carries over into the next.
    json doc = json::parse(fixtureText());
    const json::json_pointer at(c.pointer);
    if (c.value.is_null()) {
      // Erasing needs the container and the key: for /tracks/harborlights/diff the parent is the
      // harborlights record and the back is "diff".
      doc[at.parent_pointer()].erase(at.back());
    } else {
      doc[at] = c.value;
    }
    const loom::TrackDataResult result = parseTrackData(doc.dump());
    EXPECT_FALSE(result.data);
    EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
  }
  // Truncated text needs its own check, because dumping an edited document gives well-formed JSON.
  EXPECT_NE(parseTrackData("{\"index\": [").error.find("not valid JSON"), std::string::npos);
}

TEST(TrackData, LoadsFromTheResourceDirectory) {
  const std::string dir = loom::test::makeTempDir("loom-trackdata");
  engine::DirConfig config{dir + "/doc", dir + "/cache", dir + "/tmp", dir + "/res-root"};
  engine::files::configure(config);
  // Loading before the file exists must give a read error, distinct from a parse error.
  const loom::TrackDataResult missing = loom::loadTrackData();
  EXPECT_FALSE(missing.data);
  EXPECT_NE(missing.error.find("cannot read"), std::string::npos) << missing.error;

  ASSERT_TRUE(engine::files::makeDirs(dir + "/res-root/res/datas"));
  // The loader finds the file at res/datas below the configured resource root, so this path must
  // match the one it builds.
  ASSERT_TRUE(engine::files::writeFile(dir + "/res-root/res/datas/trackData.json", fixtureText()));
  const loom::TrackDataResult loaded = loom::loadTrackData();
  ASSERT_TRUE(loaded.data) << loaded.error;
  EXPECT_EQ(loaded.data->index.size(), 3u);
}

}  // namespace
