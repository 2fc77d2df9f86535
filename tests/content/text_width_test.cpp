// Every key of every shipped text table is either measured, in each language and with the
// shipped font, against each place a screen draws it (the rooms the screens draw with), or named
// below as drawn somewhere that measures it itself. A key in neither list fails, so a new text
// cannot reach a screen unmeasured.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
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

// A place in the thousands, the longest a board shows often.
std::string withRank(const std::string& text) {
  return std::regex_replace(text, std::regex("<1>"), "12345");
}

const char* const kChapters = "varenne|ostrel";

const std::vector<Drawn>& drawnTexts() {
  static const std::vector<Drawn> list = {
      {"system", "popup_defaultYes", {{&room::kYesButton}}},
      {"system", "popup_defaultNo", {{&room::kNoButton}}},
      {"system", "popup_resourceDownload_title", {{&room::kQuestionHead}}},
      {"system", "popup_resourceDownload_detail", {{&room::kQuestionBody}}},
      {"system", "pack_failed_title", {{&room::kQuestionHead}}},
      {"system", "pack_failed_detail", {{&room::kQuestionBody}}},
      {"system", "pack_failed_retry", {{&room::kYesButton}}},
      {"system", "pack_failed_back", {{&room::kNoButton}}},
      {"system", "system_versionCheck_title", {{&room::kMessageHead}}},
      {"system", "system_versionCheck_detail", {{&room::kMessageBody, withVersions}}},
      {"system",
       "(freeTraveling|storyMode|guide)_DisplayName",
       {{&room::kModeName}, {&room::kModeCaption}, {&room::kModeCaptionChosen}}},
      {"system", "(freeTraveling|storyMode|guide)_Detail", {{&room::kModeDetail}}},
      {"system", "title_touch", {{&room::kTitleCaption}}},
      {"system", "confirm", {{&room::kModeConfirm}}},
      {"system",
       "setting_(noteSpeed|playOption|syncSetting)|musicSelect_watchBest",
       {{&room::kMenuItem}}},
      {"system",
       "setting_playOption_(clap|mirror|random|precise|fastSlow)",
       {{&room::kOptionNote}}},
      {"system", "musicSelect_noReplay", {{&room::kSlideHead}}},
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
      {"system", "story_resourceFail_title", {{&room::kMessageHead}}},
      {"system", "story_resourceFail_detail", {{&room::kMessageBody}}},
      {"system", "mission_cleared", {{&room::kObjectiveCleared}}},
      {"system", "mission_failed", {{&room::kFailedHead}}},
      {"system", "mission_failed_(gauge|objective)", {{&room::kFailedReason}}},
      {"system", "mission_failed_tryGauge", {{&room::kFailedTip}}},
      {"system", "mission_failed_(tryObjective|next)", {{&room::kFailedNext}}},
      {"system", "tutorial_result_title", {{&room::kSummaryHead}}},
      {"system", "tutorial_result_(none|great|good|practice)", {{&room::kSummaryRemark}}},
      {"system", "congrat_achievement_done|result_share_(copied|failed)", {{&room::kSlideHead}}},
      {"system", "result_share_saved", {{&room::kSlideBody, withPicturePath}}},
      {"system", "rank_result_(label|queued)", {{&room::kRankCaption}}},
      {"system", "rank_strip_head", {{&room::kRankStripHead}}},
      {"system", "rank_strip_mine", {{&room::kRankStripMine, withRank}}},
      {"system", "setting_(rankings|playerName)", {{&room::kMenuItem}, {&room::kSpeedHead}}},
      {"system", "rank_window_(loading|offline|empty)", {{&room::kSyncLabel}}},
      {"system", "name_window_detail", {{&room::kSpeedNote}}},
      {"system", "name_window_suggested", {{&room::kSyncLabel}}},
      {"system", "name_window_(erase|save)", {{&room::kNameButton}}},
      {"system", "name_window_sending|name_refused_[a-z]+", {{&room::kNameNote}}},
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

// The scripts a text is written in, by code point.
struct Scripts {
  bool hangul = false, kana = false, han = false, fullWidth = false, latin = false;
};

Scripts scriptsOf(const std::string& s) {
  Scripts out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) out.latin = true;
    if ((cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1100 && cp <= 0x11FF) ||
        (cp >= 0x3130 && cp <= 0x318F))
      out.hangul = true;
    if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF)) out.kana = true;
    if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF)) out.han = true;
    if ((cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFFEF)) out.fullWidth = true;
  }
  return out;
}

// What is wrong with `text` as the `lan` ("kr", "jp", "en") text a player must read. Words the
// game keeps in Latin letters everywhere (BLUE, NEXT, the key names, track titles) may stand in
// a Korean or Japanese sentence; a sentence of another language may not.
std::string foreignIn(const std::string& lan, const std::string& text) {
  const Scripts s = scriptsOf(text);
  // A short button word ("OK") reads the same in every language.
  if (text.size() <= 4 && text.find(' ') == std::string::npos) return "";
  if (lan == "en") {
    if (s.hangul || s.kana || s.han || s.fullWidth) return "Korean or Japanese in the English text";
    return "";
  }
  if (lan == "kr") {
    if (s.kana) return "Japanese in the Korean text";
    if (s.latin && !s.hangul) return "no Korean in the Korean text";
    return "";
  }
  if (s.hangul) return "Korean in the Japanese text";
  if (s.latin && !s.kana && !s.han) return "no Japanese in the Japanese text";
  return "";
}

// Every shipped text, the dialogue lines among them, and the achievement names are written in
// the language of their column. Button words drawn by the art are pictures, not texts.
TEST_F(TextWidths, EveryTextIsInTheLanguageItIsShownIn) {
  int checked = 0;
  for (const auto& [table, rows] : shippedTables())
    for (const Row& row : rows)
      for (int lan = 0; lan < 3; ++lan) {
        ++checked;
        const std::string problem = foreignIn(kLanguages[lan], row.text[lan]);
        if (!problem.empty())
          ADD_FAILURE() << table << " " << row.key << " (" << kLanguages[lan] << "): " << problem
                        << ": " << row.text[lan];
      }
  for (const auto& [key, a] : loom::achievements::registry())
    for (const char* lan : kLanguages)
      if (const std::string problem = foreignIn(lan, a.name.in(lan)); !problem.empty())
        ADD_FAILURE() << key << " (" << lan << "): " << problem << ": " << a.name.in(lan);
  EXPECT_GT(checked, 1000);
  // What the check tells apart.
  EXPECT_EQ(foreignIn("jp", "Clear the track"), "no Japanese in the Japanese text");
  EXPECT_EQ(foreignIn("kr", "曲をクリア"), "Japanese in the Korean text");
  EXPECT_EQ(foreignIn("en", "of 4　"), "Korean or Japanese in the English text");
  EXPECT_EQ(foreignIn("jp", "BLUE判定600個以上を獲得"), "");
  EXPECT_EQ(foreignIn("kr", "BLUE 판정 600개 이상 획득"), "");
  EXPECT_EQ(foreignIn("jp", "OK"), "");
}

// The English texts keep to British spelling, as most of them always did.
TEST_F(TextWidths, EnglishIsSpelledOneWay) {
  const std::regex american(
      "\\b(colou?r(s|ed)?|center(s|ed)?|harbor(s)?|favorite(s)?|traveler(s)?|traveling|"
      "traveled|judgment(s)?|toward|gray|meters?|theater|realiz\\w*|recogniz\\w*|organiz\\w*|"
      "apologiz\\w*|practicing|practiced|neighbor(s)?|behavior|honor(s)?|labor|rumor(s)?|"
      "armor|vapor|flavor)\\b",
      std::regex::icase);
  auto isAmerican = [&](const std::string& text) {
    std::smatch m;
    if (!std::regex_search(text, m, american)) return std::string();
    const std::string w = m[0];
    // British spellings the pattern also takes in.
    for (const char* ok : {"colour", "colours", "coloured"})
      if (std::equal(w.begin(), w.end(), ok, ok + std::char_traits<char>::length(ok),
                     [](char a, char b) { return std::tolower(a) == b; }))
        return std::string();
    return w;
  };
  for (const auto& [table, rows] : shippedTables())
    for (const Row& row : rows)
      if (const std::string w = isAmerican(row.text[2]); !w.empty())
        ADD_FAILURE() << table << " " << row.key << ": American \"" << w << "\": " << row.text[2];
  for (const auto& [key, a] : loom::achievements::registry())
    EXPECT_EQ(isAmerican(a.name.en), "") << key;
  EXPECT_EQ(isAmerican("Tidal Harbor"), "Harbor");
  EXPECT_EQ(isAmerican("Tap the centre button"), "");
}

// Where the guide sends the player, she names the mode as the mode select card does.
TEST_F(TextWidths, TheGuideCallsEachModeByItsCardsName) {
  std::map<std::string, const Row*> rows;
  const auto tables = shippedTables();
  for (const auto& [table, list] : tables)
    for (const Row& r : list) rows[table + " " + r.key] = &r;
  const std::pair<const char*, const char*> pointers[] = {
      {"tutorial tutorial_ep1_102", "system storyMode_DisplayName"},
      {"tutorial tutorial_ep1_103", "system freeTraveling_DisplayName"},
  };
  for (const auto& [line, mode] : pointers) {
    ASSERT_TRUE(rows.count(line) && rows.count(mode)) << line << " " << mode;
    for (int lan = 0; lan < 3; ++lan)
      EXPECT_NE(rows[line]->text[lan].find(rows[mode]->text[lan]), std::string::npos)
          << line << " (" << kLanguages[lan] << ") does not say " << rows[mode]->text[lan];
  }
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
