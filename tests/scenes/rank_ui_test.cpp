// The rankings as the screens show them, against the real tenvra-server on a SQLite file: the
// result sends a played free play's kept replay and shows the rank the server computed, keeps
// it for later when the server does not answer, and sends nothing for a watched play; music
// select's strip shows the selected chart's top three and drops a question for a chart that is
// no longer selected.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "app/boot.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "engine/display.h"
#include "net/rankings.h"
#include "play/replay.h"
#include "scenes/name_window.h"
#include "scenes/rank_strip.h"
#include "scenes/rank_window.h"
#include "scenes/result.h"
#include "scenes/result_rank.h"
#include "storage/replay_store.h"
#include "support/headless.h"
#include "support/human_player.h"
#include "support/served_chart.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using loom::gameContext;

class Blank : public engine::Scene {};

engine::NodePtr findNamed(const engine::NodePtr& n, const std::string& name) {
  if (!n) return nullptr;
  if (n->name == name) return n;
  for (const auto& c : n->children)
    if (auto hit = findNamed(c, name)) return hit;
  return nullptr;
}

class RankUi : public ::testing::Test {
 protected:
  void SetUp() override {
    chart_ = loom::test::servedChart("supernova", 1);
    if (chart_.empty()) GTEST_SKIP() << "no content";
    db_ = std::make_unique<loomtest::TempDir>("loom-rankui");
    server_ = std::make_unique<loom::test::ServerProcess>(std::vector<std::string>{
        "--root", LOOM_TEST_SERVER_ROOT, "--database", db_->path() + "/r.sqlite"});
    ASSERT_TRUE(server_->ok()) << server_->error();
  }
  void TearDown() override { h_.reset(); }

  // Starts the game with its station on `port` (the server's unless told).
  void start(std::optional<int> port = std::nullopt) {
    loom::resetGameContext();
    h_ = std::make_unique<loomtest::Headless>(7);
    auto& scenes = h_->engine().scenes();
    for (const char* n : {"logo", "modeSelect", "musicSelect", "playScene", "storyMode"})
      scenes.registerScene(n, [] { return std::make_unique<Blank>(); });
    scenes.registerScene("result", loom::makeResultScene);
    loom::BootConfig boot;
    boot.serverAddress = "http://127.0.0.1";
    boot.serverPort = port.value_or(server_->port());
    loom::startUp(boot);
    gameContext().curLan = "en";
    gameContext().isInputEnable = true;  // as a screen leaves it once shown
  }

  // Runs the virtual clock while letting the HTTP thread deliver.
  void run(double ms) {
    const double until = h_->now() + ms;
    while (h_->now() < until - 1e-9) {
      h_->engine().http().waitForActivity(1);
      h_->runFrames(1);
    }
  }

  // A played free play of the chart, kept as the last replay; the record the result gets.
  loom::PlayData playAndKeep(double jitterMs, unsigned seed) {
    auto live = loom_test::playLive(chart_, loom::bmsReader::IDENTITY_LANES, 0,
                                    loom::PlayRules{.judgeMode = 1}, false,
                                    {.jitterMs = jitterMs, .seed = seed});
    loom::PlayData pd;
    pd.trackName = "supernova";
    pd.trackDisplayName = "Supernova";
    pd.composerName = "Tenvra Sound";
    pd.level = "01";
    pd.lvCursor = 1;
    pd.diffIndex = 1;
    pd.judgeMode = 1;
    pd.gaugeMode = 1;
    pd.judge = loom::PerGrade<int>{0, 100, 0, 0, 0};
    pd.score = 900000;
    pd.rate = "99.00";
    pd.maxCombo = 100;
    pd.isFinished = true;
    pd.isCleared = true;
    loom::keepReplay(live.replay, pd);
    return pd;
  }

  std::string resultText(const std::string& name) {
    auto* scene = h_->engine().scenes().find("result");
    auto n = scene ? findNamed(scene->view, name) : nullptr;
    return n ? n->text.text : "";
  }

  void enterResult(const loom::PlayData& pd) {
    gameContext().playData = pd;
    ASSERT_TRUE(h_->engine().scenes().gotoScene("result"));
    run(1500);
  }

  // The screen as it is, for review (build/screenshots/).
  void shot(const std::string& name) {
    const std::string dir = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
    fs::create_directories(dir);
    EXPECT_TRUE(h_->engine().screenshot(dir + "/" + name + ".png"));
  }
  // Windows are laid over the current screen, as music select does.
  engine::NodePtr screenView() {
    auto& scenes = h_->engine().scenes();
    return scenes.find(scenes.currentName())->view;
  }

  std::string chart_;
  std::unique_ptr<loomtest::TempDir> db_;
  std::unique_ptr<loom::test::ServerProcess> server_;
  std::unique_ptr<loomtest::Headless> h_;
};

TEST_F(RankUi, ResultShowsTheVerifiedRankAndKeepsAnOfflinePlayUntilTheServerAnswers) {
  // Nothing listens on the server's port once it has stopped: the play waits in the queue.
  const int port = server_->port();
  auto offline = std::make_unique<loom::test::ServerProcess>(std::vector<std::string>{
      "--root", LOOM_TEST_SERVER_ROOT, "--database", db_->path() + "/other.sqlite"});
  ASSERT_TRUE(offline->ok());
  const int deadPort = offline->port();
  offline->stop();
  start(deadPort);
  enterResult(playAndKeep(20, 1));
  EXPECT_EQ(resultText("rank"), "");
  EXPECT_EQ(resultText("rankQueued"), "Sent when online");
  shot("rank_result_queued");
  EXPECT_EQ(loom::rankings().queued(), 1u);

  // Back online (the same data directory): a new play is verified and ranked, and the one
  // that waited goes after it.
  loom::station().configure("http://127.0.0.1", port);
  enterResult(playAndKeep(5, 2));
  EXPECT_EQ(resultText("rankLabel"), "World rank");
  EXPECT_EQ(resultText("rank"), "#1");
  shot("rank_result");
  run(1500);
  EXPECT_EQ(loom::rankings().queued(), 0u);
}

TEST_F(RankUi, WatchedStoryLocalAndUnclearedPlaysAreNotSent) {
  start();
  const loom::PlayData played = playAndKeep(10, 3);
  struct Case {
    const char* what;
    std::function<void(loom::PlayData&)> change;
  } cases[] = {
      {"autoplay", [](auto& pd) { pd.watchMode = std::string(loom::AUTOPLAY_WATCH); }},
      {"a watched replay", [](auto& pd) { pd.watchMode = "REPLAY"; }},
      {"a story play", [](auto& pd) { pd.isStory = true; }},
      {"a local chart", [](auto& pd) { pd.isLocal = true; }},
      {"an uncleared play", [](auto& pd) { pd.isCleared = false; }},
  };
  for (const auto& c : cases) {
    loom::PlayData pd = played;
    c.change(pd);
    EXPECT_FALSE(loom::resultRank::shouldSubmit(pd)) << c.what;
  }
  EXPECT_TRUE(loom::resultRank::shouldSubmit(played));
  // The kept replay must be this play's: another difficulty's record finds none.
  loom::PlayData other = played;
  other.lvCursor = 2;
  EXPECT_FALSE(loom::resultRank::replayOf(other));
  EXPECT_TRUE(loom::resultRank::replayOf(played));

  loom::PlayData watched = played;
  watched.watchMode = std::string(loom::AUTOPLAY_WATCH);
  enterResult(watched);
  EXPECT_EQ(resultText("rank"), "");
  EXPECT_EQ(resultText("rankQueued"), "");
  EXPECT_FALSE(loom::rankings().registered());  // not even an account was asked for
}

TEST_F(RankUi, TheStripShowsTheTopThreeAndDropsTheQuestionOfALeftChart) {
  start();
  const std::string replay = *loom::resultRank::replayOf(playAndKeep(25, 4));
  bool done = false;
  loom::rankings().submit("supernova", 1, replay, [&](const loom::RankSubmit& s) {
    EXPECT_TRUE(s.verified) << s.code << " " << s.reason;
    done = true;
  });
  run(1500);
  ASSERT_TRUE(done);

  auto parent = engine::display::newGroup(nullptr);
  loom::rankStrip::Strip strip = loom::rankStrip::make(parent.get(), 360, 200);
  loom::rankStrip::select(strip, "supernova", 1);
  run(1000);
  ASSERT_TRUE(strip.group->isVisible);
  EXPECT_EQ(findNamed(strip.group, "rankStripHead")->text.text, "Top players");
  EXPECT_EQ(findNamed(strip.group, "rankStripMine")->text.text, "You: #1");
  EXPECT_EQ(findNamed(strip.group, "rankStripPlace")->text.text, "1.");
  EXPECT_FALSE(loom::rankings().name().empty());
  EXPECT_EQ(findNamed(strip.group, "rankStripName")->text.text, loom::rankings().name());

  // Another player's better play, sent over HTTP, moves this one down.
  httplib::Client client(server_->baseUrl());
  const auto other = nlohmann::json::parse(
      client.Post("/", R"({"method":"registerPlayer"})", "application/json")->body);
  auto better =
      loom_test::playLive(chart_, loom::bmsReader::IDENTITY_LANES, 0,
                          loom::PlayRules{.judgeMode = 1}, false, {.jitterMs = 1, .seed = 9});
  const nlohmann::json play{{"method", "submitPlay"},
                            {"id", other["id"]},
                            {"secret", other["secret"]},
                            {"track", "supernova"},
                            {"difficulty", 1},
                            {"replay", loom::replay::toText(loom::replay::encode(better.replay))}};
  ASSERT_EQ(client.Post("/", play.dump(), "application/json")->status, 200);
  loom::rankStrip::select(strip, "supernova", 1);
  run(1000);
  EXPECT_EQ(findNamed(strip.group, "rankStripMine")->text.text, "You: #2");
  EXPECT_EQ(findNamed(strip.group, "rankStripName")->text.text, other["name"]);

  // Forgotten, the player is gone from the board and has no place of their own.
  bool forgotten = false;
  loom::rankings().forget([&](bool ok) { forgotten = ok; });
  run(1000);
  ASSERT_TRUE(forgotten);
  loom::rankStrip::select(strip, "supernova", 1);
  run(1000);
  EXPECT_FALSE(findNamed(strip.group, "rankStripMine"));
  int rows = 0;
  for (const auto& c : strip.group->children) rows += c->name == "rankStripName";
  EXPECT_EQ(rows, 1);

  // A chart nobody has played shows nothing; a question asked and then left is never answered
  // into the strip.
  loom::rankStrip::select(strip, "satellite", 2);
  EXPECT_FALSE(strip.group->isVisible);
  run(1000);
  EXPECT_FALSE(strip.group->isVisible);
  loom::rankStrip::select(strip, "supernova", 1);
  loom::rankStrip::stop(strip);
  run(1000);
  EXPECT_FALSE(strip.group->isVisible);
  EXPECT_FALSE(strip.pending);
}

TEST(NameTyping, KeysMakeTheNameWithinItsBound) {
  struct Case {
    std::string before, key, after;
  } cases[] = {
      {"", "a", "a"},
      {"ab", "7", "ab7"},
      {"", "space", ""},
      {"ab", "space", "ab "},
      {"ab", "backspace", "a"},
      {"", "backspace", ""},
      {"ab", "left", "ab"},
      {"ab", "escape", "ab"},
      {"ab", "f2", "ab"},
      {"abcdefghijklmnop", "q", "abcdefghijklmnop"},
      {"a\xc3\xa9", "backspace", "a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loom::nameWindow::typed(c.before, c.key), c.after) << c.before << " + " << c.key;
}

TEST_F(RankUi, TheNameWindowSendsTheTypedNameAndShowsARefusalInThePlayersLanguage) {
  start();
  auto parent = screenView();
  auto key = [&](const std::string& name) {
    h_->engine().input().dispatchKey({.keyName = name, .phase = "down"});
    h_->engine().input().dispatchKey({.keyName = name, .phase = "up"});
  };
  auto field = [&] { return findNamed(parent, "nameField")->text.text; };
  auto w = loom::nameWindow::render(2);
  parent->insert(w->view);
  run(400);
  // Nothing typed: the server's refusal, in English here.
  key("return");
  run(1500);
  EXPECT_EQ(findNamed(parent, "nameNote")->text.text,
            "That name cannot be used: 1 to 16 visible characters, please.");
  bool closed = false;
  w->onBackFunction = [&] { closed = true; };
  for (const char* k : {"z", "e", "d", "space", "7", "x", "backspace"}) key(k);
  EXPECT_EQ(field(), "zed 7_");
  shot("rank_name_window");
  key("return");
  run(1500);
  EXPECT_TRUE(closed);
  EXPECT_EQ(loom::rankings().name(), "zed 7");

  // A suggestion is picked by touch (its plate's tap) and saved by the save plate.
  auto again = loom::nameWindow::render(2);
  parent->insert(again->view);
  run(400);
  auto suggestion = findNamed(again->view, "nameSuggestion");
  ASSERT_TRUE(suggestion);
  suggestion->children[0]->onTap({});
  EXPECT_EQ(findNamed(again->view, "nameField")->text.text, "Star Weaver_");
  findNamed(again->view, "nameSave")->children[0]->onTap({});
  run(1500);
  EXPECT_EQ(loom::rankings().name(), "Star Weaver");

  // Arrows after typing move onto the buttons, and Return is then the highlighted button's,
  // not a save of what was typed.
  auto third = loom::nameWindow::render(2);
  parent->insert(third->view);
  run(400);
  for (const char* k : {"a", "b", "down", "down", "return"}) key(k);
  run(1500);
  EXPECT_NE(findNamed(third->view, "nameField")->text.text, "ab_");
  EXPECT_EQ(loom::rankings().name(), "Star Weaver");
}

TEST_F(RankUi, TheRankingsWindowListsTheBoardWithThePlayersRowAndClosesOnEscape) {
  start();
  const std::string replay = *loom::resultRank::replayOf(playAndKeep(6, 5));
  loom::rankings().submit("supernova", 1, replay, [](const loom::RankSubmit&) {});
  run(1500);
  auto parent = screenView();
  auto w = loom::rankWindow::render(2, "supernova", "Supernova", 1);
  parent->insert(w->view);
  bool closed = false;
  w->onBackFunction = [&] { closed = true; };
  run(1000);
  ASSERT_TRUE(findNamed(parent, "rankWindowName"));
  EXPECT_EQ(findNamed(parent, "rankWindowName")->text.text, loom::rankings().name());
  EXPECT_EQ(findNamed(parent, "rankWindowPlace")->text.text, "1");
  EXPECT_TRUE(findNamed(parent, "rankWindowMine"));
  EXPECT_EQ(findNamed(parent, "rankWindowNote")->text.text, "");
  shot("rank_window");
  loom::ui::routeKey("escape", "down");
  loom::ui::routeKey("escape", "up");
  run(600);
  EXPECT_TRUE(closed);

  // A chart nobody has played says so.
  auto empty = loom::rankWindow::render(2, "satellite", "Satellite", 2);
  parent->insert(empty->view);
  run(1000);
  EXPECT_EQ(findNamed(empty->view, "rankWindowNote")->text.text, "No plays yet");
}

}  // namespace
