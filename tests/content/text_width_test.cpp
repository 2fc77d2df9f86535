// Every key of every shipped text table is either measured, in each language and with the
// shipped font, against each place a screen draws it (the rooms the screens draw with), or named
// below as drawn somewhere that measures it itself. A key in neither list fails, so a new text
// cannot reach a screen unmeasured.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>

#include "app/game_context.h"
#include "app/text_rooms.h"
#include "engine/io/files.h"
#include "engine/sdl/sdl_assets.h"
#include "engine/text_wrap.h"
#include "scenes/title_scene.h"
#include "story/achievements.h"
#include "story/story_check.h"

namespace {

namespace fs = std::filesystem;
namespace room = loom::textRoom;

const fs::path kTexts = fs::path(LOOM_TEST_SOURCE_DIR) / "assets" / "text";
const fs::path kFonts = fs::path(LOOM_TEST_RESOURCE_DIR) / "res" / "fonts";
const char* const kLanguages[] = {"kr", "jp", "en"};

// What the screen makes of the table's text before it draws it.
using Shown = std::function<std::string(const std::string&)>;

struct Place {
  const room::Room* room;
  Shown shown = {};
};

struct Drawn {
  const char* table;  // pattern over table names
  const char* key;    // pattern over keys
  std::vector<Place> places;
};

struct Elsewhere {
  const char* table;
  const char* key;
  const char* reason;
};

std::string withVersions(const std::string& detail) {
  return loom::updatePopupBody(detail, 10014, 10015);
}
// The result screen shows the last 34 characters of where the picture went.
std::string withPicturePath(const std::string& text) {
  const std::string path = "/home/player/.local/share/tenvra-loom/documents/share.jpg";
  return std::regex_replace(text, std::regex("<1>"), "…" + path.substr(path.size() - 34));
}

const char* const kChapters = "varenne|ostrel";

const std::vector<Drawn>& drawnTexts() {
  static const std::vector<Drawn> list = {
      {"system", "popup_defaultYes", {{&room::kYesButton}}},
      {"system", "popup_defaultNo", {{&room::kNoButton}}},
      {"system", "popup_resourceDownload_title", {{&room::kQuestionHead}}},
      {"system", "popup_resourceDownload_detail", {{&room::kQuestionBody}}},
      {"system", "system_versionCheck_title", {{&room::kMessageHead}}},
      {"system", "system_versionCheck_detail", {{&room::kMessageBody, withVersions}}},
      {"system",
       "(freeTraveling|storyMode|guide)_DisplayName",
       {{&room::kModeName}, {&room::kModeCaption}, {&room::kModeCaptionChosen}}},
      {"system", "(freeTraveling|storyMode|guide)_Detail", {{&room::kModeDetail}}},
      {"system", "confirm", {{&room::kModeConfirm}}},
      {"system", "setting_(noteSpeed|playOption|syncSetting)", {{&room::kMenuItem}}},
      {"system", "setting_playOption_(clap|mirror|random|precise)", {{&room::kOptionNote}}},
      {"system", "setting_noteSpeed_header", {{&room::kSpeedHead}}},
      {"system", "setting_noteSpeed_detail", {{&room::kSpeedNote}}},
      {"system", "setting_noteSpeed_current", {{&room::kSpeedLabel}}},
      {"system", "setting_syncSetting_current", {{&room::kSyncLabel}}},
      {"system", "setting_syncSetting_text", {{&room::kSyncInstruction}}},
      {"system", "setting_syncSetting_start", {{&room::kSyncStart}}},
      {"system",
       "story_[a-z]+_displayName",
       {{&room::kChapterName}, {&room::kChapterHead}, {&room::kMissionChapter}}},
      {"system", "story_(dialogue|mission)", {{&room::kEntryKind}}},
      {"system", "story_toBeContinue", {{&room::kChapterLocked}}},
      {"system", "mission_cleared", {{&room::kObjectiveCleared}}},
      {"system", "mission_failed", {{&room::kFailedHead}}},
      {"system", "mission_failed_(gauge|objective)", {{&room::kFailedReason}}},
      {"system", "mission_failed_tryGauge", {{&room::kFailedTip}}},
      {"system", "mission_failed_(tryObjective|next)", {{&room::kFailedNext}}},
      {"system", "tutorial_result_title", {{&room::kSummaryHead}}},
      {"system", "tutorial_result_(none|great|good|practice)", {{&room::kSummaryRemark}}},
      {"system", "congrat_achievement_done|result_share_(copied|failed)", {{&room::kSlideHead}}},
      {"system", "result_share_saved", {{&room::kSlideBody, withPicturePath}}},
      {"help", "[A-Za-z]+_[0-9]+", {{&room::kHelpPage}}},
      {kChapters, "[a-z]+_ep[0-9]+_title", {{&room::kEntryTitle}}},
      {kChapters, "[a-z]+_ms[0-9]+_title", {{&room::kEntryTitle}, {&room::kMissionTitle}}},
      {kChapters, "[a-z]+_ep[0-9]+_loc", {{&room::kEntryPlace}}},
      {kChapters, "[a-z]+_ms[0-9]+_loc", {{&room::kEntryPlace}, {&room::kMissionPlace}}},
      {kChapters,
       "[a-z]+_ms[0-9]+_(easy|normal|hard)",
       {{&room::kObjective}, {&room::kObjectiveCard}}},
  };
  return list;
}

const std::vector<Elsewhere>& elsewhere() {
  static const std::vector<Elsewhere> list = {
      {"varenne|ostrel|tutorial|story/dialogue/[a-z]+/story", "[a-z0-9]+_ep[0-9]+_[0-9]+",
       "a dialogue line: the story build measures each one in the dialogue box"},
  };
  return list;
}

// Whether the story build's line fit reads `table`: it measures the lines of every shipped
// dialogue script in that script's own text table.
bool measuredByTheStoryBuild(const std::string& table) {
  for (const auto& shape : loom::storyCheck::shippedScripts()) {
    std::string tsv(shape.targetTSV);
    if (tsv.ends_with(".tsv")) tsv.resize(tsv.size() - 4);
    if (tsv == table) return true;
  }
  return false;
}

bool matches(const char* pattern, const std::string& s) {
  return std::regex_match(s, std::regex(pattern));
}

struct Row {
  std::string key;
  std::string text[3];  // kr, jp, en with their line breaks
};

// Every shipped table by its asset name ("system", "story/dialogue/varenne/story").
std::vector<std::pair<std::string, std::vector<Row>>> shippedTables() {
  std::vector<std::pair<std::string, std::vector<Row>>> out;
  for (const auto& entry : fs::recursive_directory_iterator(kTexts)) {
    if (entry.path().extension() != ".tsv") continue;
    fs::path rel = fs::relative(entry.path(), kTexts);
    std::string name = rel.has_parent_path() ? (rel.parent_path() / rel.stem()).generic_string()
                                             : rel.stem().string();
    std::vector<Row> rows;
    std::istringstream in(engine::files::readFile(entry.path().string()).value());
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cols;
      std::string col;
      std::istringstream cells(line);
      while (std::getline(cells, col, '\t')) cols.push_back(col);
      if (cols.size() < 4) continue;
      Row r{cols[0], {}};
      for (int l = 0; l < 3; ++l) {
        std::string t = cols[size_t(l) + 1];
        for (size_t p; (p = t.find("<n>")) != std::string::npos;) t.replace(p, 3, "\n");
        r.text[l] = t;
      }
      rows.push_back(r);
    }
    out.emplace_back(name, rows);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::vector<const Drawn*> drawnAs(const std::string& table, const std::string& key) {
  std::vector<const Drawn*> out;
  for (const Drawn& d : drawnTexts())
    if (matches(d.table, table) && matches(d.key, key)) out.push_back(&d);
  return out;
}

const Elsewhere* drawnElsewhere(const std::string& table, const std::string& key) {
  for (const Elsewhere& e : elsewhere())
    if (matches(e.table, table) && matches(e.key, key)) return &e;
  return nullptr;
}

size_t codePoints(const std::string& s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

class TextWidths : public ::testing::Test {
 protected:
  engine::SdlAssets assets;
  loom::Fonts names;  // the file names, not yet resolved

  std::string font(const room::Room& r) { return (kFonts / room::fontOf(names, r)).string(); }
  double width(const room::Room& r, const std::string& s) {
    return assets.textWidth(font(r), r.size, s);
  }
  // The lines the screen draws: broken to the room's width where it wraps, else as written.
  std::vector<std::string> lines(const room::Room& r, const std::string& text) {
    if (r.wraps)
      return engine::wrapLines(text, r.width, [&](const std::string& s) { return width(r, s); });
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Problems of `text` in `r`: a line too wide, too many lines, a character the font lacks.
  std::vector<std::string> problems(const room::Room& r, const std::string& text) {
    std::vector<std::string> out;
    const auto ls = lines(r, text);
    for (const auto& l : ls)
      if (double w = width(r, l); w > r.width)
        out.push_back("\"" + l + "\" is " + std::to_string(int(w)) + " px wide, the room " +
                      std::to_string(int(r.width)));
    if (static_cast<int>(ls.size()) > r.lines)
      out.push_back("takes " + std::to_string(ls.size()) + " lines, the room holds " +
                    std::to_string(r.lines));
    // A line the wrap breaks must not leave a scrap on a line of its own ("す。").
    if (r.wraps) {
      std::istringstream given(text);
      for (std::string l; std::getline(given, l);) {
        const auto pieces =
            engine::wrapLines(l, r.width, [&](const std::string& s) { return width(r, s); });
        if (pieces.size() > 1 && codePoints(pieces.back()) < 4)
          out.push_back("the wrap leaves \"" + pieces.back() + "\" alone on a line");
      }
    }
    if (auto missing = assets.missingGlyphs(font(r), text); !missing.empty())
      out.push_back(room::fontOf(names, r) + " has no glyph for \"" + missing + "\"");
    return out;
  }
};

TEST_F(TextWidths, EveryShippedTextFitsWhereItIsDrawn) {
  ASSERT_GT(width(room::kHelpPage, "W"), 0) << "the shipped font did not open";
  int measured = 0, listedElsewhere = 0;
  for (const auto& [table, rows] : shippedTables()) {
    ASSERT_FALSE(rows.empty()) << table;
    for (const Row& row : rows) {
      const auto drawn = drawnAs(table, row.key);
      const Elsewhere* other = drawnElsewhere(table, row.key);
      if (drawn.empty() && !other) {
        ADD_FAILURE() << table << " " << row.key
                      << ": not known where it is drawn; add it to the measured texts";
        continue;
      }
      EXPECT_FALSE(!drawn.empty() && other) << table << " " << row.key << " is in both lists";
      EXPECT_LE(drawn.size(), 1u) << table << " " << row.key << " matches several entries";
      if (drawn.empty()) {
        ++listedElsewhere;
        EXPECT_TRUE(measuredByTheStoryBuild(table)) << table << " " << row.key;
        continue;
      }
      ++measured;
      for (int lan = 0; lan < 3; ++lan) {
        EXPECT_FALSE(row.text[lan].empty()) << table << " " << row.key << " " << kLanguages[lan];
        for (const Place& p : drawn.front()->places) {
          const std::string text = p.shown ? p.shown(row.text[lan]) : row.text[lan];
          for (const std::string& problem : problems(*p.room, text))
            ADD_FAILURE() << table << " " << row.key << " (" << kLanguages[lan] << "): " << problem;
        }
      }
    }
  }
  std::cout << measured << " keys measured, " << listedElsewhere << " listed as drawn elsewhere\n";
  EXPECT_GT(measured, 0);
}

TEST_F(TextWidths, TextsWrittenInCodeFitToo) {
  // Achievement names in their notification; the offline popup, which has no table.
  const auto& all = loom::achievements::registry();
  ASSERT_FALSE(all.empty());
  for (const auto& [key, a] : all)
    for (const char* lan : kLanguages)
      for (const std::string& problem : problems(room::kSlideBody, a.name.in(lan)))
        ADD_FAILURE() << key << " (" << lan << "): " << problem;
  for (const std::string& problem : problems(room::kMessageHead, loom::kOfflineTitle))
    ADD_FAILURE() << "offline title: " << problem;
  for (const std::string& problem : problems(room::kMessageBody, loom::kOfflineBody))
    ADD_FAILURE() << "offline body: " << problem;
}

TEST_F(TextWidths, EveryListEntryStillNamesAShippedText) {
  // A renamed key would leave its entry behind, and the new name would fail as unknown.
  const auto tables = shippedTables();
  auto used = [&](const char* tablePattern, const char* keyPattern) {
    for (const auto& [table, rows] : tables)
      if (matches(tablePattern, table))
        for (const Row& r : rows)
          if (matches(keyPattern, r.key)) return true;
    return false;
  };
  for (const Drawn& d : drawnTexts()) EXPECT_TRUE(used(d.table, d.key)) << d.table << " " << d.key;
  for (const Elsewhere& e : elsewhere())
    EXPECT_TRUE(used(e.table, e.key)) << e.table << " " << e.key;
}

TEST_F(TextWidths, AnUnknownKeyAndAnOverflowAreCaught) {
  EXPECT_TRUE(drawnAs("system", "brandNew_title").empty());
  EXPECT_EQ(drawnElsewhere("system", "brandNew_title"), nullptr);
  EXPECT_EQ(drawnElsewhere("system", "varenne_ep1_1"), nullptr);  // only in chapter tables

  // One word cannot be broken at a space, so it stays too wide; a plain line too wide for a room
  // that does not wrap; too many given lines; a scrap left by the wrap; Hangul in a font without
  // it.
  EXPECT_EQ(problems(room::kHelpPage, std::string(60, 'W')).size(), 1u);
  EXPECT_EQ(problems(room::kYesButton, "Confirm and continue the journey").size(), 1u);
  EXPECT_EQ(problems(room::kModeDetail, "one\ntwo\nthree").size(), 1u);
  // The note that once ended in a line of its own.
  EXPECT_EQ(
      problems(room::kOptionNote, "入力をフレーム単位ではなく、実際に押した瞬間で判定します。"),
      std::vector<std::string>{"the wrap leaves \"す。\" alone on a line"});
  room::Room latin{&loom::Fonts::josefin_bold, 20, 600};
  EXPECT_EQ(problems(latin, "대화"),
            std::vector<std::string>{"JosefinSans-Bold.ttf has no glyph for \"대화\""});
  EXPECT_TRUE(problems(room::kYesButton, "확인").empty());
}

}  // namespace
