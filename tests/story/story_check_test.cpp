// The content build's check of the story data: the shipped data passes and holds the manifest and
// the mission table as designed; broken scripts and chapter lists are refused with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "story/story_check.h"
#include "support/run_command.h"

namespace {

using nlohmann::json;
namespace sc = loom::storyCheck;
namespace fs = std::filesystem;

const std::string kSrc = LOOM_TEST_SOURCE_DIR;

// A missing file reads as empty input, on which parse throws, so a wrong path fails the test
// instead of giving an empty object.
json readJson(const std::string& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// Only the story directory and the command vary; texts, art, cues and tracks are the shipped ones.
// An error from a changed copy of the story data therefore comes from that change.
std::string tool(const std::string& storyDir, const std::string& command = "check") {
  return std::string(LOOM_TEST_BINARY_DIR) + "/tools/story/tenvra-story " + command + " " +
         storyDir + " " + kSrc + "/assets/text " + kSrc + "/assets/art/manifest.tsv " + kSrc +
         "/assets/sounds/story.json " + kSrc + "/assets/tracks/catalogue.json";
}

TEST(StoryCheck, TheShippedDataPassesTheBuildCheck) {
  // The error stream is merged into the output, so a failing run prints the tool's own messages.
  auto run = loomtest::runCommand(tool(kSrc + "/assets/story") + " 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
}

TEST(StoryCheck, TheToolRefusesABrokenChapterList) {
  // The process id keeps test runs at the same time apart. A directory left over from an earlier
  // run with the same id is removed first.
  const fs::path dir =
      fs::temp_directory_path() / ("loom-story-check-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(kSrc + "/assets/story", dir, fs::copy_options::recursive);
  json list = readJson((dir / "varenne.json").string());
  // Breaks one word in an otherwise good copy. The element is counted from 0 here and from 1 in
  // the tool's message, hence "entry 2" below.
  list["entries"][1]["easy"]["condition"] = {"isAwesome"};
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool starts.
  std::ofstream(dir / "varenne.json") << list.dump();
  auto run = loomtest::runCommand(tool(dir.string()) + " 2>&1");
  fs::remove_all(dir);
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.out.find(
                "chapter varenne: entry 2: easy objective: invalid condition word \"isAwesome\""),
            std::string::npos)
      << run.out;
}

TEST(StoryCheck, TheToolRefusesALineWhoseTextIsEmptyInOneLanguage) {
  const fs::path dir =
      fs::temp_directory_path() / ("loom-story-text-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(kSrc + "/assets/text", dir, fs::copy_options::recursive);
  // Blank the English column of the first row of Varenne's texts.
  std::string text;
  {
    // Read and written back in binary mode, so line endings and all other bytes stay as they were.
    std::ifstream in(dir / "varenne.tsv", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string key = text.substr(0, text.find('\t'));
  size_t en = 0;
  // Steps past three tabs, over the key and the two languages before English. In "k, a, b, c" with
  // tabs between and after, the tabs are at 1, 3, 5 and 7, so en becomes 2, 4 and then 6, where c
  // starts.
  for (int tab = 0; tab < 3; ++tab) en = text.find('\t', en) + 1;
  // Erases up to the next tab but keeps the tab itself. The row still has all its columns, so the
  // tool has to report an empty text and not a malformed row.
  text.erase(en, text.find('\t', en) - en);
  std::ofstream(dir / "varenne.tsv", std::ios::binary) << text;
  // Spelled out because tool() always passes the shipped texts, and here the text directory is the
  // one that differs.
  const std::string command =
      std::string(LOOM_TEST_BINARY_DIR) + "/tools/story/tenvra-story check " + kSrc +
      "/assets/story " + dir.string() + " " + kSrc + "/assets/art/manifest.tsv " + kSrc +
      "/assets/sounds/story.json " + kSrc + "/assets/tracks/catalogue.json 2>&1";
  auto run = loomtest::runCommand(command);
  fs::remove_all(dir);
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.out.find("varenne.tsv: " + key + " is empty in en"), std::string::npos) << run.out;
}

TEST(StoryCheck, TheShippedManifestAndMissionTableAreAsDesigned) {
  const json manifest = readJson(kSrc + "/assets/story/storyManifest.json");
  // The order matters: a chapter's position gives its number, "CHAPTER 01" to "CHAPTER 06". The
  // flag says whether it is released, which holds for the first two only.
  const std::pair<const char*, bool> chapters[] = {{"varenne", true},   {"ostrel", true},
                                                   {"solvane", false},  {"pirrow", false},
                                                   {"ustaline", false}, {"corvidia", false}};
  ASSERT_EQ(manifest["chapters"].size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const json& c = manifest["chapters"][i];
    EXPECT_EQ(c["chapter"], chapters[i].first);
    EXPECT_EQ(c["index"], "CHAPTER 0" + std::to_string(i + 1));
    EXPECT_EQ(c["displayName"], std::string("story_") + chapters[i].first + "_displayName");
    EXPECT_EQ(c["type"], "main");
    EXPECT_EQ(c["isReleased"], chapters[i].second);
  }
  // The design of one mission: k is its number within the chapter, counted from 1, and words holds
  // the condition lists for easy, normal and hard in that order.
  struct Row {
    const char* chapter;
    int k, diff, gauge, judge;
    std::vector<std::vector<std::string>> words;
  };
  // A change to a mission in the shipped lists has to be made here as well, or this test fails.
  const Row rows[] = {
      {"varenne", 1, 1, 1, 1, {{"isCleared"}, {"gaugeOver50"}, {"rateOver97.00"}}},
      {"varenne", 2, 1, 1, 1, {{"isCleared"}, {"scoreOver30000"}, {"scoreOver32500"}}},
      {"varenne", 3, 2, 1, 1, {{"isCleared"}, {"whiteLess50"}, {"isFullCombo"}}},
      {"varenne", 4, 2, 2, 1, {{"isCleared"}, {"rateOver90.00"}, {"whiteOver200"}}},
      {"ostrel", 1, 1, 2, 1, {{"isCleared"}, {"gaugeOver90"}, {"rateOver98.00"}}},
      {"ostrel", 2, 1, 2, 2, {{"isCleared"}, {"scoreOver36000"}, {"yellowLess2"}}},
      {"ostrel", 3, 2, 2, 1, {{"isCleared"}, {"gaugeOver92"}, {"isPerfect"}}},
      {"ostrel", 4, 3, 2, 1, {{"blueOver600"}, {"blueOver830"}, {"blueOver777", "blueLess777"}}},
  };
  std::map<std::string, json> lists;
  for (const char* c : {"varenne", "ostrel"})
    lists[c] = readJson(kSrc + "/assets/story/" + c + ".json");
  // Dialogues and missions alternate, starting with a dialogue. Nine entries are therefore five
  // dialogues around four missions, and eight are four of each.
  EXPECT_EQ(lists["varenne"]["entries"].size(), 9u);
  EXPECT_EQ(lists["ostrel"]["entries"].size(), 8u);
  for (auto& [id, list] : lists) {
    // An assertion and not an expectation, because the loop below uses the mission number as an
    // index into this list.
    ASSERT_EQ(list["resource"].size(), 4u);
    for (size_t i = 0; i < list["entries"].size(); ++i) {
      const json& e = list["entries"][i];
      // A dialogue and the mission after it share a number: entries 0 and 1 give 1, entries 6 and
      // 7 give 4, and a closing dialogue at 8 gives 5.
      const int n = static_cast<int>(i) / 2 + 1;
      if (i % 2 == 0) {
        EXPECT_EQ(e["type"], "dialogue");
        EXPECT_EQ(e["ep"], n);
        EXPECT_EQ(e["title"], id + "_ep" + std::to_string(n) + "_title");
      } else {
        EXPECT_EQ(e["type"], "mission");
        // The resource list names the tracks in mission order, so mission n plays element n - 1.
        EXPECT_EQ(e["track"], list["resource"][static_cast<size_t>(n - 1)]);
      }
    }
  }
  for (const Row& r : rows) {
    // Counted from 0, mission k is element 2k - 1: mission 1 is element 1 and mission 4 is element
    // 7.
    const json& e = lists[r.chapter]["entries"][static_cast<size_t>(2 * r.k - 1)];
    SCOPED_TRACE(std::string(r.chapter) + " " + std::to_string(r.k));
    EXPECT_EQ(e["diff"], r.diff);
    EXPECT_EQ(e["gauge"], r.gauge);
    EXPECT_EQ(e["judge"], r.judge);
    const char* names[] = {"easy", "normal", "hard"};
    for (size_t o = 0; o < 3; ++o) {
      // Compares the whole list, so an extra word or another order of the two 777 words counts as
      // a difference too.
      EXPECT_EQ(e[names[o]]["condition"], json(r.words[o]));
      EXPECT_EQ(e[names[o]]["text"],
                std::string(r.chapter) + "_ms" + std::to_string(r.k) + "_" + names[o]);
    }
  }
}

// In-memory sources: every text key of the fixture exists, the art and cues are a short list.
class ScriptCheck : public ::testing::Test {
 protected:
  std::set<std::string> texts = {"fx_ep1_1", "fx_ep1_2", "t_title", "t_loc",
                                 "t_easy",   "t_normal", "t_hard"};
  sc::Sources src;
  json script;
  sc::Report report;
  void SetUp() override {
    // No separate script modules are on offer, so the checks see only what a test passes in.
    src.module = [](std::string_view) { return std::nullopt; };
    // Looks the key up in the fixture's set on each call and ignores the name of the table, so any
    // table seems to hold the same keys.
    src.hasText = [this](std::string_view, std::string_view key) {
      return texts.count(std::string(key)) > 0;
    };
    src.hasBackground = [](std::string_view n) { return n == "space"; };
    src.hasCue = [](std::string_view n) { return n == "ship_hum"; };
    // The codes are compared as text, which gives the right order because they have two digits.
    // Eyes run from 01 to 06 and the other parts to 05, so "07" is refused for an eye.
    src.hasFacePart = [](std::string_view part, std::string_view code) {
      return code >= "01" && code <= (part == "eye" ? "06" : "05");
    };
    src.hasTrack = [](std::string_view t) { return t == "startingpoint" || t == "launchwindow"; };
    // One episode with two lines. The second has no ep of its own and takes that of the first, so
    // its text 2 stands for the key fx_ep1_2.
    script = {{"targetTSV", "fx"},
              {"episodes",
               {{{{"ep", "fx_ep1"}, {"text", 1}, {"bg", "space"}, {"sfx", "@ship_hum"}},
                 {{"text", 2}, {"face", "happy"}, {"anim", "jump"}}}}}};
  }
  // Joins the messages so that a test can search them all at once and print them when it fails.
  std::string errors() {
    std::string all;
    for (const auto& e : report.errors) all += e + "\n";
    return all;
  }
  // The argument gives the expected number of lines for each episode; the default fits the
  // fixture's single episode of two. Errors collect in the report, so a test that checks
  // repeatedly has to clear it in between.
  void check(const std::vector<int>& lines = {2}) {
    sc::checkScript("fx", script, lines, "fx", src, report);
  }
};

TEST_F(ScriptCheck, AGoodScriptPasses) {
  check();
  EXPECT_TRUE(report.errors.empty()) << errors();
}

TEST_F(ScriptCheck, EachFaultIsRefusedWithItsPlace) {
  // Each case names a fault, makes it in an otherwise good script and gives part of the message
  // expected for it. Adding a third line, for example, must give "has 3 lines, 2 expected".
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"line count",
       [](json& s) {
         s["episodes"][0].push_back({{"text", -1}});
       },
       "has 3 lines, 2 expected"},
      {"text key", [](json& s) { s["episodes"][0][1]["text"] = 7; }, "text key fx_ep1_7 missing"},
      {"face", [](json& s) { s["episodes"][0][1]["face"] = "grin"; }, "unknown face \"grin\""},
      {"part",
       [](json& s) {
         s["episodes"][0][1]["face"] = {{"eye", "07"}};
       },
       "no picture for face part eye"},
      {"background", [](json& s) { s["episodes"][0][0]["bg"] = "moon"; },
       "unknown background \"moon\""},
      {"cue", [](json& s) { s["episodes"][0][0]["sfx"] = "@hum"; }, "unknown cue \"@hum\""},
      {"animation", [](json& s) { s["episodes"][0][1]["anim"] = "spin"; },
       "unknown animation \"spin\""},
      {"first ep", [](json& s) { s["episodes"][0][0].erase("ep"); }, "first line must carry ep"},
      {"field", [](json& s) { s["episodes"][0][1]["txt"] = 2; }, "unknown field \"txt\""},
      {"dim", [](json& s) { s["episodes"][0][1]["bgDim"] = 2; }, "bgDim must be a number 0 to 1"},
      {"tsv", [](json& s) { s["targetTSV"] = "other"; }, "targetTSV must be \"fx\""},
  };
  for (const auto& c : cases) {
    // Builds the good script afresh so that faults do not pile up from case to case. SetUp does
    // not touch the report, which is why that is cleared separately.
    SetUp();
    report = {};
    c.spoil(script);
    check();
    // Searches for part of a message, since one fault may lead to further errors and the text
    // around it carries the place.
    EXPECT_NE(errors().find(c.message), std::string::npos) << c.what << ":\n" << errors();
  }
}

TEST_F(ScriptCheck, ChapterListsNeedValidWordsTracksAndDifficulties) {
  // Builds a chapter with a single valid mission and then lays the change over it. With an empty
  // object the mission stays valid, which the first check below confirms before any fault is
  // tried.
  auto mission = [](json change) {
    json m = {{"type", "mission"},
              {"title", "t_title"},
              {"location", "t_loc"},
              {"track", "startingpoint"},
              {"diff", 1},
              {"gauge", 1},
              {"judge", 1},
              {"easy", {{"text", "t_easy"}, {"condition", {"isCleared"}}}},
              {"normal", {{"text", "t_normal"}, {"condition", {"scoreOver30000"}}}},
              {"hard", {{"text", "t_hard"}, {"condition", {"rateOver97.00"}}}}};
    // The update replaces whole top-level fields and does not merge inside them. That is why the
    // case for hard has to repeat its text beside the broken condition; otherwise the text would
    // be missing too.
    if (change.is_object()) m.update(change);
    return json{{"resource", {"startingpoint"}}, {"entries", {m}}};
  };
  // A null script is enough here because the chapter holds no dialogue entry that would have to be
  // looked up in one.
  sc::checkChapter("ch", mission(json::object()), nullptr, src, report);
  EXPECT_TRUE(report.errors.empty()) << errors();
  // Numbers are set just outside their range, such as difficulty 4 or gauge 0. The two track cases
  // differ: "nowhere" is in no catalogue, while "launchwindow" is a known track that the chapter's
  // resource list leaves out.
  const std::pair<json, const char*> cases[] = {
      {{{"diff", 4}}, "diff must be 1, 2 or 3"},
      {{{"gauge", 0}}, "gauge must be a gauge row 1 to 5"},
      {{{"judge", 5}}, "judge must be a judge mode 1 to 4"},
      {{{"track", "nowhere"}}, "track \"nowhere\" is not a catalogue track"},
      {{{"track", "launchwindow"}}, "is not in the resource list"},
      {{{"title", "t_none"}}, "title key missing"},
      {{{"hard", {{"text", "t_hard"}, {"condition", {"rateOver"}}}}},
       "invalid condition word \"rateOver\""},
      {{{"type", "cutscene"}}, "unknown type \"cutscene\""},
  };
  for (const auto& [change, message] : cases) {
    report = {};
    sc::checkChapter("ch", mission(change), nullptr, src, report);
    EXPECT_NE(errors().find(message), std::string::npos) << message << ":\n" << errors();
  }
  report = {};
  // The script has one episode, while the dialogue entry below asks for episode 2. The lookup has
  // to fail on the number, although a script is present.
  json script = {{"episodes", {json::array({json::object()})}}};
  json dialogue = {
      {"resource", json::array()},
      {"entries",
       {{{"type", "dialogue"}, {"title", "t_title"}, {"location", "t_loc"}, {"ep", 2}}}}};
  sc::checkChapter("ch", dialogue, &script, src, report);
  EXPECT_NE(errors().find("episode 2 is not in the dialogue script"), std::string::npos)
      << errors();
}

}  // namespace
