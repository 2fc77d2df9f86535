/*
 * Boots the game into music select on a headless engine, against a local server whose files and
 * catalogue are built to match. The suite's set-up makes the resource directory and the server
 * root once and starts the server; each test then gets a fresh engine and a reset game context,
 * and calls open() to start. Input is queued on the backend and takes effect as run() advances the
 * frames, after which the helpers read the result from the node tree. A download question is kept
 * as a pair of callbacks until answer() calls one of them.
 */
#include "scenes/music_select_fixture.h"

#include <filesystem>

#include "app/boot.h"
#include "app/game_context.h"
#include "build_settings.h"
#include "engine/io/cipher.h"
#include "engine/io/digest.h"
#include "engine/io/files.h"
#include "scenes/scene_registry.h"
#include "storage/local_data.h"
#include "storage/slot.h"

namespace fs = std::filesystem;
namespace files = engine::files;
using loom::gameContext;

namespace mstest {
namespace {

// An empty scene for the places music select leads to: a test can check the current scene's name
// without the real scene running.
class Sink : public engine::Scene {};

// HASH1 to HASH3 are marks that the suite's set-up replaces with real digests; "loc" keeps the
// hash written here. "third" has no displayName.
constexpr const char* kCatalogue = R"({
  "index": ["first", "second", "third", "loc"],
  "tracks": {
    "first": {"displayName": "First Light", "composer": "Loom Sound Team",
              "diff": ["01", "04", "08"], "bpm": 120, "preview": [0, 8000],
              "hash": "HASH1"},
    "second": {"displayName": "Second Orbit", "composer": "Fixture Ensemble",
               "diff": ["02", "05", "09"], "bpm": 140, "preview": [200, 9000],
               "hash": "HASH2"},
    "third": {"composer": "Nobody Charted", "diff": ["03", "06", "10"], "bpm": 100,
              "preview": [0, 6000], "hash": "HASH3"},
    "loc": {"displayName": "Shipped Tune", "composer": "In The Box",
            "diff": ["01", "02", "03"], "bpm": 90, "preview": [1000, 7000],
            "hash": "4444444444444444444444444444444444444444", "lock": "local"}
  }
})";

std::string fixture(const std::string& rel) {
  return std::string(LOOM_TEST_SOURCE_DIR "/tests/fixtures/") + rel;
}

// Creates the folders on the way, as the trees start out empty. A failed write marks the test as
// failed but returns only from this helper.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(files::writeFile(p.string(), bytes));
}

}  // namespace

std::string MusicSelectTest::resources_;
std::string MusicSelectTest::root_;
// Shared by the suite's tests and owned here: created at the end of SetUpTestSuite, deleted in
// TearDownTestSuite.
loom::test::ServerProcess* MusicSelectTest::server_ = nullptr;

void MusicSelectTest::SetUpTestSuite() {
  const fs::path shipped = LOOM_TEST_RESOURCE_DIR;
  resources_ = loom::test::makeTempDir("loom-ms-res");
  const fs::path res = resources_;
  // Shipped folders are linked rather than copied. res and res/datas are real directories, because
  // the test's own catalogue and local track go inside and must not be written into the shipped
  // tree.
  fs::create_directory_symlink(shipped / "textAsset", res / "textAsset");
  fs::create_directories(res / "res/datas/local/loc");
  for (const char* d : {"anims", "fonts", "graphics", "sounds", "story", "tiko"})
    if (fs::exists(shipped / "res" / d))
      fs::create_directory_symlink(shipped / "res" / d, res / "res" / d);
  fs::create_directory_symlink(shipped / "res/datas/COMMON", res / "res/datas/COMMON");
  // Music is named by the digest of what the server holds; "third" shares "first"'s.
  auto enciphered = [](const std::string& name) {
    // Enciphered with the build's passphrase. The digests are taken over these enciphered bytes,
    // since they are what the server sends.
    return engine::cipher::encrypt(files::readFile(fixture("audio/" + name)).value(),
                                   build_settings::kResourcePassphrase);
  };
  const std::string musicA = enciphered("tone_1s.ogg");
  const std::string musicB = enciphered("tone_1s_mono_22k.ogg");
  const std::pair<const char*, const std::string*> tracks[] = {
      {"first", &musicA}, {"second", &musicB}, {"third", &musicA}};
  std::string catalogue = kCatalogue;
  for (size_t i = 0; i < 3; ++i) {
    const std::string mark = "HASH" + std::to_string(i + 1);
    // For i = 0, "HASH1" gives way to the digest of musicA. Digests are hexadecimal and cannot
    // contain "HASH", so a later search cannot hit one already filled in.
    catalogue.replace(catalogue.find(mark), mark.size(), engine::sha1Hex(*tracks[i].second));
  }
  // The local track's music lasts six seconds, long enough to hear its preview's fades.
  fs::copy_file(shipped / "res/datas/sync.ogg", res / "res/datas/local/loc/track.ogg");
  put(res / "res/datas/trackData.json", catalogue);

  root_ = loom::test::makeTempDir("loom-ms-root");
  const fs::path tree = fs::path(root_) / "DataDownload/TrackData";
  // Without the server content the jacket is plain text, so there is still a file to download.
  const std::string jacket =
      files::readFile(shipped.parent_path() /
                      "server-root/DataDownload/TrackData/startingpoint/jacket.jpg")
          .value_or("not a picture");
  const std::string chart = files::readFile(fixture("charts/worked_example.bms")).value();
  // Music lies beside the track folders under its digest, jackets inside them. "first" and "third"
  // write the same music file twice with equal bytes.
  for (const auto& [id, music] : tracks) {
    put(tree / (engine::sha1Hex(*music) + ".ogg"), *music);
    put(tree / id / "jacket.jpg", jacket);
  }
  // Chart names must equal the "diff" entries of the catalogue. "third" gets none, which makes
  // starting it fail at the chart.
  for (const char* level : {"01", "04", "08"})
    put(tree / "first" / (std::string(level) + ".bms"), chart);
  for (const char* level : {"02", "05", "09"})
    put(tree / "second" / (std::string(level) + ".bms"), chart);
  server_ = new loom::test::ServerProcess({"--root", root_});
}

void MusicSelectTest::TearDownTestSuite() {
  delete server_;
  server_ = nullptr;
}

void MusicSelectTest::SetUp() {
  // The message tests the pointer again because it is also built when server_ is null.
  ASSERT_TRUE(server_ && server_->ok()) << (server_ ? server_->error() : "");
  loom::resetGameContext();
  // An earlier test's start-up may have left its log sender over a network that is gone.
  loom::localData::setServerLogSender({});
  h = std::make_unique<loomtest::Headless>(1, resources_);
  loom::registerGameScenes(h->engine().scenes());
  // Comes after registerGameScenes, so that these are the last registrations under the two names.
  for (const char* n : {"modeSelect", "playScene"})
    h->engine().scenes().registerScene(n, [] { return std::make_unique<Sink>(); });
  // The callback holds this fixture and outlives it unless removed, which TearDown does. Nothing
  // is answered here: a transfer waits until the test calls answer().
  loom::resourceManager::setAskDownload([this](auto yes, auto no) {
    ++questions;
    pendingYes_ = std::move(yes);
    pendingNo_ = std::move(no);
  });
}

void MusicSelectTest::TearDown() {
  // Start-up's log sender talks through this engine's network; it must not outlive it.
  loom::localData::setServerLogSender({});
  loom::resourceManager::setAskDownload({});
  loom::resourceManager::setServerAddress(std::nullopt);
  h.reset();
}

// The markers keep the tutorials from covering the screen. They and whatever `prepare` stores must
// be in place before startUp, which opens the scene that reads them.
void MusicSelectTest::open(const std::function<void()>& prepare) {
  gameContext().createDocFile("sceneTutorial_musicSelect");
  gameContext().createDocFile("sceneTutorial_play");
  if (prepare) prepare();
  loom::BootConfig boot;
  boot.firstScene = "musicSelect";
  boot.resourceServer = server_->baseUrl();
  ASSERT_EQ(loom::startUp(boot), "musicSelect");
}

void MusicSelectTest::run(double ms) {
  const double until = h->now() + ms;
  // The small tolerance absorbs rounding in the summed frame times: three frames that add up to a
  // hair under 3 * kFrameMs must not cost a fourth.
  while (h->now() < until - 1e-9) {
    h->engine().http().waitForActivity(1);
    h->runFrames(1);
  }
}

void MusicSelectTest::answer(bool yes) {
  auto f = yes ? std::move(pendingYes_) : std::move(pendingNo_);
  // Both are cleared before the call, since the callback may raise the next question at once;
  // clearing afterwards would wipe it out.
  pendingYes_ = pendingNo_ = nullptr;
  ASSERT_TRUE(f) << "no question was asked";
  f();
}

namespace {
engine::NodePtr findNamed(const engine::NodePtr& n, const std::string& name) {
  // A dead node hides its whole subtree, so a closed window still waiting for removal is not
  // found. Otherwise the first match, parents before children, wins.
  if (!n || n->dead) return nullptr;
  if (n->name == name) return n;
  for (const auto& c : n->children)
    if (auto f = findNamed(c, name)) return f;
  return nullptr;
}
}  // namespace

engine::NodePtr MusicSelectTest::named(const std::string& name) const {
  return findNamed(h->engine().stage().shared_from_this(), name);
}

engine::NodePtr MusicSelectTest::panel(const std::string& id) const {
  return named("panel_" + id);
}

std::string MusicSelectTest::best(const std::string& id, const char* which) const {
  auto p = panel(id);
  auto t = p ? findNamed(p, which) : nullptr;
  return t ? t->text.text : "<none>";
}

std::optional<std::string> MusicSelectTest::selected() const {
  for (const char* id : kTracks) {
    auto p = panel(id);
    auto ticket = p ? findNamed(p, "ticket") : nullptr;
    if (ticket && ticket->isVisible) return std::string(id);
  }
  return std::nullopt;
}

int MusicSelectTest::highlightedDiff(const std::string& id) const {
  auto p = panel(id);
  if (!p) return 0;
  for (int d = 1; d <= 3; ++d) {
    auto level = findNamed(p, "level" + std::to_string(d));
    // A white label is an unchosen difficulty; one channel below 0.999 is enough to count as
    // coloured. The margin forgives rounding in the colour values.
    if (level && (level->fill.r < 0.999 || level->fill.g < 0.999 || level->fill.b < 0.999))
      return d;
  }
  return 0;
}

void MusicSelectTest::tapNode(const engine::NodePtr& node) {
  ASSERT_TRUE(node);
  // The node's own origin is carried through its parents' transforms, so the tap follows the list
  // wherever it has scrolled.
  const engine::Point c = node->worldTransform().apply({0, 0});
  h->backend().tap(h->now() + 1, c.x, c.y);
  run(3 * engine::kFrameMs);
}

void MusicSelectTest::tapPanel(const std::string& id) {
  auto p = panel(id);
  ASSERT_TRUE(p);
  auto body = findNamed(p, "panelBody");
  // A panel below the list's shown part is first brought up with the wheel, as a player would.
  for (int i = 0; i < 10 && body->worldTransform().apply({0, 0}).y > 1000; ++i) {
    h->backend().wheel(h->now() + 1, 360, 640, -1);
    run(800);
  }
  tapNode(body);
}

void MusicSelectTest::tapDiff(const std::string& id, int diff) {
  auto p = panel(id);
  ASSERT_TRUE(p);
  tapNode(findNamed(p, "diff" + std::to_string(diff)));
}

void MusicSelectTest::press(const std::string& key) {
  h->backend().pressKey(h->now() + 1, key);
  run(3 * engine::kFrameMs);
}

void MusicSelectTest::drag(double y, double dy) {
  const double t = h->now() + 1;
  h->backend().touch(t, 9, "began", 360, y);
  // Ten equal steps, one a frame: from y = 1000 with dy = -300 the finger passes 970, 940 and so
  // on to 700, and lifts there a frame later.
  for (int i = 1; i <= 10; ++i)
    h->backend().touch(t + i * engine::kFrameMs, 9, "moved", 360, y + dy * i / 10);
  h->backend().touch(t + 11 * engine::kFrameMs, 9, "ended", 360, y + dy);
  run(1500);
}

void MusicSelectTest::storeBest(const std::string& id, int diff, int score,
                                const std::string& rate) {
  namespace ld = loom::localData;
  // Records are kept per track and difficulty. The rate is stored without a percent sign: "91.20"
  // appears on the panel as "91.20%".
  ld::setLocalData(ld::slot({"PlayData", id, diff, "score"}, score));
  ld::setLocalData(ld::slot({"PlayData", id, diff, "rate"}, rate));
}

std::optional<int> MusicSelectTest::setting(const char* name) const {
  auto v = gameContext().getSettingValue(name);
  // An absent or non-numeric setting gives nullopt, so a comparison with a number fails instead of
  // throwing.
  if (v && v->is_number()) return v->get<int>();
  return std::nullopt;
}

void MusicSelectTest::screenshot(const std::string& name) {
  const std::string dir = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  EXPECT_TRUE(h->engine().screenshot(dir + "/" + name));
}

}  // namespace mstest
