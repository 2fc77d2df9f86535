// The player's key file over the play's default keys.
#include "play/key_bindings.h"

#include <gtest/gtest.h>

#include "engine/io/files.h"
#include "engine/log.h"
#include "storage/temp_dirs.h"

namespace {

std::string keyOf(const loom::KeyTable& t, std::string_view entry) {
  for (size_t i = 0; i < loom::keyConfig.size(); ++i)
    if (loom::keyConfig[i].entry == entry) return t[i];
  return "?";
}

TEST(KeyBindings, LinesApplyOverTheDefaultsAndBadOnesAreLeftOut) {
  struct Case {
    const char* text;
    const char* entry;
    const char* key;  // the entry's key afterwards
    size_t ignored;
  };
  const Case cases[] = {
      {"", "LANE_1", "s", 0},
      {"LANE_1 = a\n", "LANE_1", "a", 0},
      {"  # comment\n\nGATE=RETURN\r\n", "GATE", "return", 0},
      {"LANE_1 a\n", "LANE_1", "s", 1},                      // no "="
      {"LANE_8 = a\n", "LANE_1", "s", 1},                    // no such entry
      {"LANE_1 =\n", "LANE_1", "s", 1},                      // no key
      {"LANE_1 = Left Shift\n", "LANE_1", "left shift", 0},  // SDL names with spaces
      {"LANE_1 = q\n", "LANE_1", "s", 1},                    // the pause key
      {"LANE_1 = f\n", "LANE_1", "s", 1},                    // LANE_2 keeps its default "f"
      {"LANE_1 = f\nLANE_2 = s\n", "LANE_1", "f", 0},        // a swap is fine
      // A file written for the keys s d f j k l as streams outside still holds whole.
      {"LANE_1 = d\nSTREAM_1 = s\nLANE_4 = k\nSTREAM_2 = l\n", "STREAM_2", "l", 0},
      {"LANE_1 = a\nLANE_2 = a\n", "LANE_2", "f", 1},  // the later of two lines on one key goes
      {"LANE_1 = a\nLANE_1 = b\n", "LANE_1", "b", 0},  // the last line for an entry holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const loom::ParsedKeyBindings p = loom::parseKeyBindings(c.text);
    EXPECT_EQ(keyOf(p.keys, c.entry), c.key);
    EXPECT_EQ(p.ignored.size(), c.ignored);
  }
}

TEST(KeyBindings, TheCurrentTableDrivesTheLaneLookup) {
  loom::ParsedKeyBindings p = loom::parseKeyBindings("STREAM_1 = a\n");
  loom::setKeyBindings(p.keys);
  EXPECT_EQ(loom::laneForKey("a"), 5);
  EXPECT_EQ(loom::laneForKey("d"), std::nullopt);
  loom::setKeyBindings(loom::parseKeyBindings("").keys);
  EXPECT_EQ(loom::laneForKey("d"), 5);
}

// Dropping a clashing line uncovers the entry's line before it, which may clash in turn.
TEST(KeyBindings, ADroppedLineUncoversTheEntrysLineBeforeIt) {
  std::string text = "LANE_1 = a\n";
  for (int i = 0; i < 2000; ++i) text += i % 2 ? "LANE_1 = f\n" : "LANE_1 = j\n";  // LANE_2, LANE_3
  const loom::ParsedKeyBindings p = loom::parseKeyBindings(text);
  EXPECT_EQ(keyOf(p.keys, "LANE_1"), "a");
  EXPECT_EQ(keyOf(p.keys, "LANE_2"), "f");
  ASSERT_EQ(p.ignored.size(), 2000u);
  // The last line goes first.
  EXPECT_EQ(p.ignored[0], "line 2001 (LANE_1 = f): \"f\" is already the key of LANE_2");
}

// What the player's file says reaches the log only in short, escaped pieces, and only so many.
TEST(KeyBindings, TheLogShowsIgnoredLinesShortAndEscaped) {
  loom::test::TempDirs dirs;
  const std::string longLine = "\x1b[2J" + std::string(1 << 20, 'z') + " = a";
  std::string text = longLine + "\n";
  for (int i = 0; i < 30; ++i) text += "NO_SUCH_ENTRY = a\n";
  ASSERT_TRUE(
      engine::files::writeFile(engine::files::pathFor(std::string(loom::kKeyBindingsFile)), text));
  engine::LogCapture logs;
  loom::loadKeyBindings();
  ASSERT_EQ(logs.lines().size(), 21u);
  for (const std::string& line : logs.lines()) {
    EXPECT_LT(line.size(), 300u) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
  EXPECT_EQ(logs.lines()[0].rfind("Key bindings: ignored line 1 (\\x1b[2Jzzz", 0), 0u)
      << logs.lines()[0];
  EXPECT_NE(logs.lines()[0].find("(" + std::to_string(longLine.size()) + " bytes)): no such entry"),
            std::string::npos)
      << logs.lines()[0];
  EXPECT_EQ(logs.lines().back(), "Key bindings: ignored 11 more lines");
  loom::setKeyBindings(loom::parseKeyBindings("").keys);
}

}  // namespace
