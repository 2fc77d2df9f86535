// Track resources against the real tenvra-server on loopback: what is downloaded, when the
// player is asked, how a batch reports, and that deciphered music never stays behind.
#include "content/resource_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "app/boot.h"
#include "app/game_context.h"
#include "build_settings.h"
#include "content/text_table.h"
#include "content/track_catalog.h"
#include "engine/display.h"
#include "engine/io/cipher.h"
#include "engine/io/digest.h"
#include "engine/io/files.h"
#include "engine/io/image_probe.h"
#include "engine/log.h"
#include "support/fault_server.h"
#include "support/headless.h"
#include "support/http_polling.h"
#include "support/server_process.h"

namespace fs = std::filesystem;
namespace files = engine::files;
namespace rm = loom::resourceManager;
using engine::Dir;
using loom::gameContext;

namespace {

// A missing fixture throws from value() here, so no test goes on with empty bytes in place of the
// sound.
std::string readFixture(const std::string& name) {
  return files::readFile(std::string(LOOM_TEST_SOURCE_DIR "/tests/fixtures/") + name).value();
}

// Uses the build's own passphrase, the one the code under test deciphers with, so whatever is made
// here can be played back by loadDecryptSound.
std::string enciphered(const std::string& plain) {
  return engine::cipher::encrypt(plain, build_settings::kResourcePassphrase);
}

// Each track's served music: the tone with the track's name after its last page, so that each
// has content, and so a hash, of its own. "garbled" deciphers into something not a sound.
const std::string& musicOf(const std::string& track) {
  // Kept for the whole run so that the hash, the served file and the expected bytes come from one
  // encryption; nothing here relies on encrypt giving equal output twice. Map nodes stay put on
  // insertion, so a returned reference remains good after later tracks are added.
  static std::map<std::string, std::string> made;
  auto it = made.find(track);
  if (it == made.end()) {
    const std::string plain = track == "garbled" ? std::string("not a sound at all")
                                                 : readFixture("audio/tone_1s.ogg") + track;
    it = made.emplace(track, enciphered(plain)).first;
  }
  return it->second;
}

// The hash is taken over the enciphered bytes, as they are served and stored, so a stored file can
// be checked against its name without deciphering it.
std::string hashOf(const std::string& track) {
  return engine::sha1Hex(musicOf(track));
}

// A real JPEG (decoders stop at its end marker) followed by the track's name.
std::string jacketOf(const std::string& track) {
  static const std::string jpeg =
      files::readFile(LOOM_TEST_SERVER_ROOT "/DataDownload/TrackData/startingpoint/jacket.jpg")
          .value();
  // The name at the end makes the bytes differ from track to track, so comparing a stored jacket
  // with jacketOf(id) also proves that it belongs to the right track.
  return jpeg + track;
}

// Both sides of the tests use this catalogue: ServerRoot lays out its files from it and SetUp
// installs it in the game. A record's hash comes from musicOf, so the file name the game asks for
// is the one the server holds.
loom::TrackData testCatalogue() {
  loom::TrackData data;
  // Returns a reference into data.tracks for callers that set more fields. They finish with it
  // before the next add, so it need not outlive another insertion.
  auto add = [&](const std::string& id) -> loom::TrackRecord& {
    data.index.push_back(id);
    loom::TrackRecord& r = data.tracks[id];
    r.diff = {"01", "04", "08"};
    r.bpm = 120;
    r.hash = hashOf(id);
    return r;
  };
  for (int i = 1; i <= 5; ++i) add("t" + std::to_string(i));
  add("nojacket");
  add("nomusic");
  add("garbled");
  // This lock value is what makes the track local: ServerRoot puts nothing on the server for it,
  // and ResourceDir ships its music instead.
  add("loc").lock = "local";
  auto& titled = add("titled");
  titled.displayName = "Harbor Lights";
  titled.font = "fonts/harbor.ttf";
  return data;
}

// The server's track tree: every track has its enciphered music and its jacket, except that
// "nojacket" lacks its jacket, "nomusic" its music, and "garbled" has music that deciphers into
// something that is not a sound.
class ServerRoot {
 public:
  // Writes the tree that the server process is later started on. Music lies at the top under its
  // hash and a jacket in a folder named by id, so t1 gives "<hash>.ogg" and "t1/jacket.jpg"; the
  // game stores the latter as "t1_J.jpg".
  ServerRoot() : root_(loom::test::makeTempDir("loom-res-root")) {
    const loom::TrackData data = testCatalogue();
    for (const auto& [id, record] : data.tracks) {
      if (record.isLocal()) continue;
      // The record of "nomusic" still has a hash, so the game has a name to ask for and gets a
      // 404.
      if (id != "nomusic") put(record.hash + ".ogg", musicOf(id));
      if (id != "nojacket") put(id + "/jacket.jpg", jacketOf(id));
    }
  }
  const std::string& path() const { return root_; }

 private:
  // A separate void function because a fatal ASSERT needs one and cannot stand in a constructor.
  // On failure it leaves this function alone: the constructor goes on with the next file and the
  // failure stays recorded.
  void put(const std::string& rel, const std::string& bytes) {
    const fs::path p = fs::path(root_) / "DataDownload/TrackData" / rel;
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(files::writeFile(p.string(), bytes));
  }
  std::string root_;
};

// A resource directory with the system texts and one shipped local track.
class ResourceDir {
 public:
  ResourceDir() : dir_("loom-res-resources") {
    fs::create_directories(dir_.path() + "/textAsset");
    fs::copy_file(LOOM_TEST_RESOURCE_DIR "/textAsset/system", dir_.path() + "/textAsset/system");
    fs::create_directories(dir_.path() + "/res/datas/local/loc");
    // The shipped music is copied as a plain sound, not enciphered, so a local track has to be
    // loaded without the deciphering step that downloaded music goes through.
    fs::copy_file(LOOM_TEST_SOURCE_DIR "/tests/fixtures/audio/tone_1s.ogg",
                  dir_.path() + "/res/datas/local/loc/track.ogg");
  }
  const std::string& path() const { return dir_.path(); }

 private:
  loomtest::TempDir dir_;
};

// Counts the callbacks of one call.
struct Outcome {
  // Counters rather than flags, so that a callback run twice shows as 2 and fails a test that
  // expects 1.
  int completed = 0;
  int failed = 0;
  // The callback holds a pointer to this object, so an Outcome must stay where it is until the
  // call it was given to has reported.
  rm::Callback onComplete() {
    return [this] { ++completed; };
  }
  rm::Callback onFail() {
    return [this] { ++failed; };
  }
  // True from the first report of either kind. A second report could still follow, which is why
  // many tests run settle() before they check the counts.
  bool done() const { return completed + failed > 0; }
};

// One server process and its tree serve the whole suite, while the engine, the game context and
// the catalogue are set up anew for each test. Tests that need a failing server change the address
// the game uses and leave the shared tree as it is.
class ResourceManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The tree has to be complete before the server starts on its path; the teardown goes the
    // other way and stops the server before the tree object is deleted.
    root_ = new ServerRoot();
    server_ = new loom::test::ServerProcess({"--root", root_->path()});
  }
  static void TearDownTestSuite() {
    delete server_;
    delete root_;
    server_ = nullptr;
    root_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_->ok()) << server_->error();
    loom::resetGameContext();
    h_ = std::make_unique<loomtest::Headless>(1, resources_.path());
    // The catalogue is global to the process, so the one found here is put back in TearDown for
    // tests outside this fixture.
    savedCatalogue_ = loom::trackData();
    loom::setTrackData(testCatalogue());
    rm::setServerAddress(server_->baseUrl());
    // Stands in for the popup. It keeps both continuations instead of choosing one, so a test can
    // look at the state while the question is open and then go on with answer().
    rm::setAskDownload([this](rm::Callback yes, rm::Callback no) {
      ++questions_;
      // Taken at the moment of asking, because the batch writes over the dim's text as it moves
      // on.
      askedWithDim_.push_back(dimText());
      pendingYes_ = std::move(yes);
      pendingNo_ = std::move(no);
    });
  }

  void TearDown() override {
    // The handler captures this fixture and must not outlive it. An empty handler brings the real
    // popup back, and an empty address brings back the build's server.
    rm::setAskDownload({});
    rm::setServerAddress(std::nullopt);
    loom::setTrackData(savedCatalogue_);
    h_.reset();
  }

  // Runs frames until `done` holds, the way the game waits: transfers move on between frames.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 1200) {
    // The frame limit keeps a call that never reports from hanging the suite. The condition is
    // tested before each frame, so one that already holds costs none, and once more after the
    // loop, so one met by the last frame still counts.
    for (int i = 0; i < maxFrames && !done(); ++i) {
      h_->engine().http().waitForActivity(10);
      h_->runFrames(1);
    }
    return done();
  }
  // A few more frames so that anything wrongly left running would show.
  void settle() {
    for (int i = 0; i < 30; ++i) {
      h_->engine().http().waitForActivity(5);
      h_->runFrames(1);
    }
  }

  void answer(bool yes) {
    // The chosen continuation is moved out and both members are cleared before it runs. If it
    // leads to another question, the new pair is stored in empty members and is not wiped
    // afterwards. A second answer() to the same question finds nothing and fails the assertion.
    rm::Callback f = yes ? std::move(pendingYes_) : std::move(pendingNo_);
    pendingYes_ = pendingNo_ = nullptr;
    ASSERT_TRUE(f);
    f();
  }

  static bool inDocs(const std::string& name) { return files::exists(files::pathFor(name)); }
  // The placeholder lets a comparison fail with a readable "<missing>" where value() would throw.
  static std::string docs(const std::string& name) {
    return files::readFile(files::pathFor(name)).value_or("<missing>");
  }
  // Places a track's files in the documents directory as if downloaded earlier.
  static void preload(const std::string& track, bool music = true, bool jacket = true) {
    // The track must be in the installed catalogue, since its hash names the music file; the
    // jacket is named by id, as in "t1_J.jpg". Switching one of the two off gives a track that is
    // half downloaded.
    const auto* r = loom::trackData().find(track);
    if (music) {
      ASSERT_TRUE(files::writeFile(files::pathFor(r->hash + ".ogg"), musicOf(track)));
    }
    if (jacket) {
      ASSERT_TRUE(files::writeFile(files::pathFor(track + "_J.jpg"), jacketOf(track)));
    }
  }
  // The context holds the dim weakly, so a dim that was never made and one already gone both read
  // as "<no dim>".
  static std::string dimText() {
    auto t = gameContext().connectionDimText.lock();
    return t ? t->text.text : std::string("<no dim>");
  }
  size_t pending() { return h_->engine().http().pendingCount(); }

  static ServerRoot* root_;
  static loom::test::ServerProcess* server_;
  ResourceDir resources_;
  std::unique_ptr<loomtest::Headless> h_;
  loom::TrackData savedCatalogue_;
  int questions_ = 0;
  std::vector<std::string> askedWithDim_;
  rm::Callback pendingYes_, pendingNo_;
};

ServerRoot* ResourceManagerTest::root_ = nullptr;
loom::test::ServerProcess* ResourceManagerTest::server_ = nullptr;

TEST_F(ResourceManagerTest, TrackWithBothFilesCompletesAtOnceWithoutDownloadOrQuestion) {
  preload("t1");
  engine::LogCapture logs;
  Outcome out;
  auto flag = rm::newAskFlag();
  rm::loadResource("t1", out.onComplete(), out.onFail(), flag);
  // No frame has run since the call, so the callback must have come from inside loadResource
  // itself.
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.failed, 0);
  EXPECT_EQ(questions_, 0);
  EXPECT_FALSE(flag->value);  // nobody was asked, so the batch may still ask later
  EXPECT_EQ(pending(), 0u);
  // The "p" line is logged when a load goes on to fetch without a question, so its absence is one
  // more sign that nothing was fetched.
  EXPECT_FALSE(logs.contains("p"));
}

TEST_F(ResourceManagerTest, MissingFilesAreFetchedMusicFirstThenJacketAndStoredAsServed) {
  gameContext().isSimulator = true;  // the began/ended lines are simulator-only
  engine::LogCapture logs;
  Outcome out;
  rm::loadResource("t2", out.onComplete(), out.onFail());
  EXPECT_EQ(questions_, 0);  // without an ask flag nobody is asked
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.failed, 0);
  const std::string music = hashOf("t2") + ".ogg";
  EXPECT_EQ(docs(music), musicOf("t2"));  // kept enciphered
  EXPECT_EQ(docs("t2_J.jpg"), jacketOf("t2"));

  std::vector<std::string> flow;
  // Other log lines are dropped, then the rest is compared as a whole. That fixes the order: the
  // jacket's download begins after the music's has ended, and "p" appears once for the track, not
  // once per file. rfind(..., 0) == 0 is a test for a prefix.
  for (const auto& l : logs.lines())
    if (l == "p" || l.rfind("Download ", 0) == 0) flow.push_back(l);
  const std::vector<std::string> expected = {
      "p", "Download began : " + music, "Download ended : " + music, "Download began : t2_J.jpg",
      "Download ended : t2_J.jpg"};
  EXPECT_EQ(flow, expected);
  EXPECT_TRUE(logs.contains(" ... "));
}

TEST_F(ResourceManagerTest, OnlyMissingFileIsFetched) {
  preload("t3", /*music=*/true, /*jacket=*/false);
  // Needed for the check on the missing "Download began" line below: outside the simulator that
  // line is absent whatever is fetched, and the check would prove nothing.
  gameContext().isSimulator = true;
  engine::LogCapture logs;
  Outcome out;
  rm::loadResource("t3", out.onComplete(), out.onFail());
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  EXPECT_EQ(out.completed, 1);
  EXPECT_TRUE(logs.contains("Download ended : t3_J.jpg"));
  EXPECT_FALSE(logs.contains("Download began : " + hashOf("t3") + ".ogg"));
}

TEST_F(ResourceManagerTest, BatchAsksOnceAtTheTrackThatLacksFilesThenCompletes) {
  preload("t1");
  preload("t3");
  engine::LogCapture logs;
  Outcome out;
  // The batch goes in order: t1 is complete and passes within this call, t2 lacks both files and
  // raises the question, and t3 is not reached until t2 has been stored.
  rm::batchLoadResource({"t1", "t2", "t3"}, out.onComplete(), out.onFail());
  ASSERT_EQ(questions_, 1);                     // asked synchronously: t1 had everything
  EXPECT_FALSE(inDocs(hashOf("t2") + ".ogg"));  // nothing before the answer
  EXPECT_EQ(pending(), 0u);
  answer(true);
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  // Gives a second completion or a second question time to show before the counts are checked.
  settle();
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.failed, 0);
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(docs(hashOf("t2") + ".ogg"), musicOf("t2"));
  EXPECT_EQ(docs("t2_J.jpg"), jacketOf("t2"));
  for (const char* line : {"Loading 1 t1", "Loading 2 t2", "Loading 3 t3"})
    EXPECT_TRUE(logs.contains(line)) << line;
  EXPECT_FALSE(logs.contains("Download began : t2_J.jpg"));  // not a simulator run
}

TEST_F(ResourceManagerTest, ConfirmedBatchDownloadsLaterTracksWithoutAskingAgain) {
  engine::LogCapture logs;
  Outcome out;
  rm::batchLoadResource({"t1", "t2"}, out.onComplete(), out.onFail());
  // The question comes at t1, the first track lacking files. The yes holds for the rest of the
  // batch, so t2, which lacks its files too, is fetched without another.
  ASSERT_EQ(questions_, 1);
  answer(true);
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(questions_, 1);
  EXPECT_TRUE(logs.contains("p"));  // the second track goes ahead without a question
  for (const char* t : {"t1", "t2"}) EXPECT_TRUE(inDocs(std::string(t) + "_J.jpg")) << t;
}

TEST_F(ResourceManagerTest, DeclinedBatchFailsOnceAndLeavesLaterTracksUntouched) {
  preload("t1");
  engine::LogCapture logs;
  Outcome out;
  // t3 lacks its files as well, so a batch that went on after the refusal at t2 would leave a log
  // line or a file for the checks below to find.
  rm::batchLoadResource({"t1", "t2", "t3"}, out.onComplete(), out.onFail());
  ASSERT_EQ(questions_, 1);
  answer(false);
  settle();
  EXPECT_EQ(out.failed, 1);
  EXPECT_EQ(out.completed, 0);
  EXPECT_EQ(pending(), 0u);
  EXPECT_FALSE(logs.contains("Loading 3 t3"));
  for (const std::string& f : {hashOf("t2") + ".ogg", std::string("t2_J.jpg"),
                               hashOf("t3") + ".ogg", std::string("t3_J.jpg")})
    EXPECT_FALSE(inDocs(f)) << f;
}

// With no track to load there is nothing to wait for: completion is reported before the call
// returns, and no progress line is logged.
TEST_F(ResourceManagerTest, EmptyBatchCompletesAtOnce) {
  engine::LogCapture logs;
  Outcome out;
  rm::batchLoadResource({}, out.onComplete(), out.onFail());
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.failed, 0);
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ResourceManagerTest, BatchWritesItsProgressIntoTheConnectionDim) {
  // t3 is left out on purpose. It is third of five, so the batch stops there to ask and the dim
  // must already read "3 / 5"; the count is written before a track is loaded, not after.
  for (const char* t : {"t1", "t2", "t4", "t5"}) preload(t);
  gameContext().createConnectionDim("Resource Checking..");
  Outcome out;
  rm::batchLoadResource({"t1", "t2", "t3", "t4", "t5"}, out.onComplete(), out.onFail());
  ASSERT_EQ(askedWithDim_.size(), 1u);
  EXPECT_EQ(askedWithDim_[0], "Loading Resources...\n3 / 5");
  answer(true);
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  EXPECT_EQ(out.completed, 1);
  // The last count stays in the dim after the batch has completed; the batch itself does not clear
  // it.
  EXPECT_EQ(dimText(), "Loading Resources...\n5 / 5");
}

TEST_F(ResourceManagerTest, BatchWithoutDimStillRuns) {
  for (const char* t : {"t1", "t2"}) preload(t);
  Outcome out;
  // No dim was created in this test, so the progress text has nowhere to go and the batch must
  // carry on without it.
  rm::batchLoadResource({"t1", "t2"}, out.onComplete(), out.onFail());
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(dimText(), "<no dim>");
}

// Whatever the server or the network does wrong, no error page or partial file is stored under
// a track's file name, and the call reports the failure once.
TEST_F(ResourceManagerTest, FailedDownloadsStoreNothingAndFail) {
  // firstLine is matched as a prefix, because the text after "Network Error : " for a refused
  // connection differs between systems.
  struct Case {
    const char* track;
    bool serverDown;
    const char* firstLine;
  };
  // The cases stop at different points. "nojacket" gets its music and then fails on the jacket, so
  // one good file may remain. "nomusic" fails on its first request and must not go on to the
  // jacket, which the server does have. "t4" meets a closed port and receives nothing.
  const Case cases[] = {
      {"nojacket", false, "Network Error : HTTP status 404"},
      {"nomusic", false, "Network Error : HTTP status 404"},
      {"t4", true, "Network Error : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    // Clears what the previous case left, such as the music of "nojacket", so that the listing at
    // the end shows this case's files alone.
    files::clearDir(files::dirPath(Dir::Documents));
    if (c.serverDown)
      rm::setServerAddress("http://127.0.0.1:" + std::to_string(loom::test::closedPort()));
    engine::LogCapture logs;
    Outcome out;
    rm::loadResource(c.track, out.onComplete(), out.onFail());
    ASSERT_TRUE(runUntil([&] { return out.done(); }));
    settle();
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.completed, 0);
    EXPECT_EQ(pending(), 0u);
    EXPECT_FALSE(inDocs(std::string(c.track) + "_J.jpg"));
    bool sawError = false;
    // An error line must be followed directly by the line with the transfer's details. The loop
    // stops one short of the end so that i + 1 is valid; an error logged as the very last line
    // would not count as seen.
    for (size_t i = 0; i + 1 < logs.lines().size(); ++i)
      if (logs.lines()[i].rfind(c.firstLine, 0) == 0) {
        sawError = true;
        EXPECT_NE(logs.lines()[i + 1].find("\"phase\":\"error\""), std::string::npos);
      }
    EXPECT_TRUE(sawError);
    // Only whole, good files in the documents directory: at most the music that was served.
    const auto* r = loom::trackData().find(c.track);
    for (const std::string& name : files::list(files::dirPath(Dir::Documents))) {
      EXPECT_EQ(name, r->hash + ".ogg");
      EXPECT_EQ(docs(name), musicOf(c.track));
    }
    // Later cases need the working server again after the closed port.
    rm::setServerAddress(server_->baseUrl());
  }
}

TEST_F(ResourceManagerTest, FileThatVanishesAfterItsDownloadFailsInsteadOfFetchingForever) {
  // The count at the end relies on the "Download began" lines, which are logged for simulator
  // runs.
  gameContext().isSimulator = true;
  const std::string music = files::pathFor(hashOf("t5") + ".ogg");
  // Something removes the music as soon as it lands (a full disk, a cleaner, ...).
  h_->engine().frameListeners().add([music](double) { files::removeFile(music); });
  engine::LogCapture logs;
  Outcome out;
  // The music is fetched and then gone again by the time the load looks for it. Treating that like
  // a file not yet downloaded would fetch it once per round without end, so the load has to fail
  // at this point.
  rm::loadResource("t5", out.onComplete(), out.onFail());
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  settle();
  EXPECT_EQ(out.failed, 1);
  EXPECT_EQ(out.completed, 0);
  EXPECT_EQ(pending(), 0u);
  EXPECT_TRUE(logs.contains("File not exists: " + hashOf("t5") + ".ogg"));
  int musicDownloads = 0;
  // The comparison adds 1 for each matching line, so the total is the number of times the music
  // was requested.
  for (const auto& l : logs.lines())
    musicDownloads += l == "Download began : " + hashOf("t5") + ".ogg";
  EXPECT_EQ(musicDownloads, 1);
}

TEST_F(ResourceManagerTest, LoadDecryptSoundLeavesNoPlainMusicBehind) {
  preload("t1");
  const std::string& temp = files::dirPath(Dir::Temporary);
  std::optional<engine::SoundHandle> given;
  Outcome out;
  auto sound = rm::loadDecryptSound(
      "t1", [&](engine::SoundHandle s) { given = s; }, out.onFail());
  ASSERT_TRUE(sound.has_value());
  // With both files present the sound comes back in two ways at once, as the return value and
  // through the callback, and both must be the same handle.
  EXPECT_EQ(given, sound);
  EXPECT_EQ(out.failed, 0);
  auto& audio = h_->engine().audio();
  EXPECT_TRUE(audio.isLoaded(*sound));
  EXPECT_NEAR(audio.durationMs(*sound), 1000, 20);
  // Checked while the sound is still loaded: the deciphered copy must be gone as soon as loading
  // is over, not when the sound is released.
  EXPECT_TRUE(files::list(temp).empty());
  EXPECT_EQ(docs(hashOf("t1") + ".ogg"), musicOf("t1"));  // the stored copy stays enciphered
  audio.release(*sound);
}

TEST_F(ResourceManagerTest, LoadDecryptSoundDownloadsFirstAndHandsTheSoundToOnComplete) {
  std::optional<engine::SoundHandle> given;
  Outcome out;
  auto sound = rm::loadDecryptSound(
      "t2", [&](engine::SoundHandle s) { given = s; }, out.onFail());
  // An empty result here means "not yet", not failure: the files are still to be fetched, and the
  // handle arrives through the callback some frames later.
  EXPECT_FALSE(sound.has_value());
  // Waiting for a failure as well ends the loop early, so a broken download does not use up the
  // whole frame limit.
  ASSERT_TRUE(runUntil([&] { return given.has_value() || out.done(); }));
  ASSERT_TRUE(given.has_value());
  EXPECT_TRUE(h_->engine().audio().isLoaded(*given));
  EXPECT_TRUE(files::list(files::dirPath(Dir::Temporary)).empty());
  // The jacket was fetched too: asking for the sound downloads the whole track, not its music
  // alone.
  EXPECT_TRUE(inDocs("t2_J.jpg"));
}

TEST_F(ResourceManagerTest, MusicThatIsNotASoundFailsAndLeavesNoPlainCopy) {
  struct Case {
    const char* name;
    std::string stored;  // what the documents directory holds as the music
  };
  // The stored copies are bad in different ways: a proper encryption of something that is no
  // sound, a playable sound that was never enciphered, and a file cut off partway. The outcome has
  // to be the same for each.
  const Case cases[] = {
      {"deciphers into garbage", enciphered("not a sound at all")},
      {"not enciphered", readFixture("audio/tone_1s.ogg")},
      {"truncated", musicOf("t1").substr(0, musicOf("t1").size() / 2 + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(files::writeFile(files::pathFor(hashOf("garbled") + ".ogg"), c.stored));
    // Adds the jacket alone; passing true for music would write over the bad copy stored just
    // above.
    preload("garbled", false, true);
    Outcome out;
    int given = 0;
    auto sound = rm::loadDecryptSound(
        "garbled", [&](engine::SoundHandle) { ++given; }, out.onFail());
    EXPECT_FALSE(sound.has_value());
    // The bad copy is removed and fetched once more; the server's is no sound either.
    ASSERT_TRUE(runUntil([&] { return out.done(); }));
    settle();
    EXPECT_EQ(given, 0);
    // Two copies have failed by now, the stored one and the fetched one, yet the caller hears of
    // it once.
    EXPECT_EQ(out.failed, 1);
    EXPECT_TRUE(files::list(files::dirPath(Dir::Temporary)).empty());
    // The fetched copy is removed as well, so a file that cannot be played does not stay under the
    // track's name.
    EXPECT_FALSE(inDocs(hashOf("garbled") + ".ogg"));
  }
}

TEST_F(ResourceManagerTest, LocalTracksUseTheirShippedFiles) {
  Outcome res;
  // An ask flag is passed so that a local track wrongly taken for incomplete would show up as a
  // question.
  rm::loadResource("loc", res.onComplete(), res.onFail(), rm::newAskFlag());
  EXPECT_EQ(res.completed, 1);
  EXPECT_EQ(questions_, 0);
  EXPECT_EQ(pending(), 0u);
  // Both callbacks are left out, so the returned handle is the sole way to the sound here.
  auto sound = rm::loadDecryptSound("loc");
  ASSERT_TRUE(sound.has_value());
  EXPECT_TRUE(h_->engine().audio().isLoaded(*sound));
  // The path is put together from the id and the difficulty without looking at the disk; this
  // resource directory has no "04.bms".
  EXPECT_EQ(rm::localChartPath("loc", "04"), "res/datas/local/loc/04.bms");
}

TEST_F(ResourceManagerTest, UnknownTrackFails) {
  engine::LogCapture logs;
  Outcome res, snd;
  rm::loadResource("nosuchtrack", res.onComplete(), res.onFail());
  // An empty completion callback is accepted. Both calls fail before they return, since no frame
  // is run before the counts are checked.
  EXPECT_FALSE(rm::loadDecryptSound("nosuchtrack", {}, snd.onFail()).has_value());
  EXPECT_EQ(res.failed, 1);
  EXPECT_EQ(snd.failed, 1);
  EXPECT_EQ(pending(), 0u);
}

TEST_F(ResourceManagerTest, DownloadResourceSavesIntoTheGivenDirectory) {
  Outcome out;
  rm::downloadResource(rm::trackFileUrl("t1/jacket.jpg"), "P", out.onComplete(), out.onFail(),
                       Dir::Temporary);
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(files::readFile(files::pathFor("P", Dir::Temporary)), jacketOf("t1"));
  EXPECT_FALSE(inDocs("P"));

  Outcome missing;
  // Uses the name "P" again for a file the server does not have, so the failed download has an
  // existing file that it could spoil.
  rm::downloadResource(rm::trackFileUrl("t1/09.bms"), "P", missing.onComplete(), missing.onFail(),
                       Dir::Temporary);
  ASSERT_TRUE(runUntil([&] { return missing.done(); }));
  EXPECT_EQ(missing.failed, 1);
  // The earlier file is kept rather than overwritten by the error page.
  EXPECT_EQ(files::readFile(files::pathFor("P", Dir::Temporary)), jacketOf("t1"));
}

TEST_F(ResourceManagerTest, IsFileExistsWantsAReadableFile) {
  ASSERT_TRUE(files::writeFile(files::pathFor("here"), "x"));
  // A folder exists under its name but cannot be read as a file, which is what tells this check
  // from a plain test for existence.
  ASSERT_TRUE(files::makeDirs(files::pathFor("folder")));
  EXPECT_TRUE(rm::isFileExists("here"));
  EXPECT_FALSE(rm::isFileExists("here", Dir::Temporary));
  EXPECT_FALSE(rm::isFileExists("folder"));
  EXPECT_FALSE(rm::isFileExists("absent"));
}

TEST_F(ResourceManagerTest, QuestionIsThePopupWithTheResourceDownloadTexts) {
  rm::setAskDownload({});
  gameContext().curLan = "en";
  loom::tsvParser::setCurLan("en");
  // Skips nodes marked dead, since a closed popup must not be taken for an open one.
  auto findPopup = [this]() -> engine::NodePtr {
    for (const auto& n : h_->engine().stage().children)
      if (n->name == "popup_YN" && !n->dead) return n;
    return nullptr;
  };
  // The popup's buttons are its children that answer taps, after the blocking background.
  auto tapButton = [](const engine::NodePtr& popup, double x) {
    // The buttons are told apart by position: both lie at y 835, with yes at x 200 and no at x
    // 520. The exact comparison of doubles works because these are whole numbers.
    for (const auto& c : popup->children)
      if (c->onTap && c->x == x && c->y == 835) return c->onTap({x, 835, 1, c.get()});
    // ADD_FAILURE is used because FAIL would return without a value, which a lambda returning bool
    // does not allow.
    ADD_FAILURE() << "no button at " << x;
    return false;
  };
  auto texts = [](const engine::NodePtr& popup) {
    std::vector<std::string> out;
    for (const auto& c : popup->children)
      if (c->kind == engine::NodeKind::Text) out.push_back(c->text.text);
    return out;
  };

  Outcome declined;
  rm::loadResource("t1", declined.onComplete(), declined.onFail(), rm::newAskFlag());
  auto popup = findPopup();
  ASSERT_TRUE(popup);
  const auto shown = texts(popup);
  // Guards the two indexed reads that follow; the texts come in child order, title first and
  // detail second.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], loom::tsvParser::getString("popup_resourceDownload_title", "en"));
  // The literal is checked too, because the comparison above would also pass if the lookup gave
  // the same wrong text on both sides.
  EXPECT_EQ(shown[0], "Download Music");
  EXPECT_EQ(shown[1], loom::tsvParser::getString("popup_resourceDownload_detail", "en"));
  tapButton(popup, 520);
  EXPECT_EQ(declined.failed, 1);
  h_->runFrames(1);
  EXPECT_FALSE(findPopup());

  Outcome confirmed;
  // A new flag makes this a new question, so the earlier refusal does not carry over to the same
  // track.
  rm::loadResource("t1", confirmed.onComplete(), confirmed.onFail(), rm::newAskFlag());
  popup = findPopup();
  ASSERT_TRUE(popup);
  tapButton(popup, 200);
  ASSERT_TRUE(runUntil([&] { return confirmed.done(); }));
  EXPECT_EQ(confirmed.completed, 1);
  EXPECT_TRUE(inDocs("t1_J.jpg"));
}

TEST_F(ResourceManagerTest, TrackNameTextUsesTheCatalogueTitleAndFont) {
  auto parent = engine::display::newGroup(nullptr);
  // The parameters hold the parent as a raw pointer, so the group above has to stay alive while
  // they are used.
  rm::TrackNameParams params{parent.get(), "/fonts/Default.otf", 30, 360, -15};
  struct Case {
    const char* track;
    std::string text;
    std::string font;
  };
  // "titled" has a name and a font of its own, and the font is resolved to a resource path. "t1"
  // has neither, so its id and the caller's font are used. An id outside the catalogue is treated
  // the same way and still yields a text.
  const Case cases[] = {
      {"titled", "Harbor Lights", loom::resourcePath("fonts/harbor.ttf")},
      {"t1", "t1", "/fonts/Default.otf"},
      {"nosuchtrack", "nosuchtrack", "/fonts/Default.otf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    auto node = rm::getTrackNameText(c.track, params);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->parent, parent.get());
    EXPECT_EQ(node->text.text, c.text);
    EXPECT_EQ(node->text.font, c.font);
    EXPECT_EQ(node->text.fontSize, 30);
    EXPECT_EQ(node->x, 360);
    EXPECT_EQ(node->y, -15);
  }
  auto plain = rm::getTrackNameText("t1");
  EXPECT_EQ(plain->x, 0);
  EXPECT_EQ(plain->y, 0);
}

TEST(TrackFileUrl, JoinsTheServerAddressAndTheTrackTree) {
  rm::setServerAddress("https://res.example:8443/");
  EXPECT_EQ(rm::trackFileUrl(hashOf("t1") + ".ogg"),
            "https://res.example:8443/DataDownload/TrackData/" + hashOf("t1") + ".ogg");
  // The same address without its closing slash: in both forms exactly one slash must stand before
  // "DataDownload".
  rm::setServerAddress("https://res.example");
  EXPECT_EQ(rm::trackFileUrl("t1/jacket.jpg"),
            "https://res.example/DataDownload/TrackData/t1/jacket.jpg");
  // Drops the override, which also keeps it from reaching tests that run later.
  rm::setServerAddress(std::nullopt);
  EXPECT_EQ(rm::serverAddress(), std::string(build_settings::kResourceServer));
}

}  // namespace

namespace {

// A stored music file whose content is not what its name (its hash) says, and a jacket that is
// no image, are removed with a log line and fetched again instead of failing every play.
TEST_F(ResourceManagerTest, DamagedStoredFilesAreRemovedAndFetchedAgain) {
  gameContext().isSimulator = true;
  // The music of t2 is sound in itself and deciphers well, so nothing but the hash in the file's
  // name can show that it is wrong for t1.
  ASSERT_TRUE(files::writeFile(files::pathFor(hashOf("t1") + ".ogg"), musicOf("t2")));
  ASSERT_TRUE(files::writeFile(files::pathFor("t1_J.jpg"), "<html>sign in</html>"));
  engine::LogCapture logs;
  Outcome out;
  rm::loadResource("t1", out.onComplete(), out.onFail());
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  EXPECT_EQ(out.completed, 1);
  EXPECT_TRUE(logs.contains("Damaged download removed: " + hashOf("t1") +
                            ".ogg (content does not match its hash)"));
  EXPECT_TRUE(logs.contains("Damaged download removed: t1_J.jpg (not an image)"));
  EXPECT_EQ(docs(hashOf("t1") + ".ogg"), musicOf("t1"));
  EXPECT_EQ(docs("t1_J.jpg"), jacketOf("t1"));
}

TEST_F(ResourceManagerTest, DownloadsPastTheirBoundAreRefused) {
  rm::DownloadBounds small = rm::defaultDownloadBounds();
  // One byte below the served size is the closest bound that must still refuse the file, so a
  // limit compared off by one would be caught.
  small.music = static_cast<std::int64_t>(musicOf("t2").size()) - 1;
  rm::setDownloadBounds(small);
  engine::LogCapture logs;
  Outcome out;
  rm::loadResource("t2", out.onComplete(), out.onFail());
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  // The bounds are shared by the whole process; an empty value brings the defaults back for later
  // tests.
  rm::setDownloadBounds(std::nullopt);
  EXPECT_EQ(out.failed, 1);
  EXPECT_FALSE(inDocs(hashOf("t2") + ".ogg"));
  EXPECT_TRUE(
      logs.contains("Network Error : file too large: " + std::to_string(musicOf("t2").size()) +
                    " bytes, at most " + std::to_string(small.music)));
  // Neither the part received before the refusal nor the jacket, which comes after the music, may
  // be left.
  EXPECT_TRUE(files::list(files::dirPath(Dir::Documents)).empty());
}

}  // namespace

namespace {

// Ids and hashes become names in the documents directory; one with path parts is refused
// before anything is read, fetched or written, so nothing can land outside that directory.
TEST_F(ResourceManagerTest, AnIdOrHashWithPathPartsNamesNoFile) {
  loom::TrackData data = loom::trackData();
  for (const char* id : {"../escape", "dotdot", "slashed"}) {
    data.index.push_back(id);
    loom::TrackRecord& r = data.tracks[id];
    r.diff = {"01", "04", "08"};
    // The id and the hash are tested apart: "../escape" has a bad id with a good hash, while
    // "dotdot" and "slashed" have harmless ids with bad hashes. Checking one of the two would let
    // the other through.
    r.hash = std::string(id) == "dotdot"    ? ".."
             : std::string(id) == "slashed" ? "../../x"
                                            : hashOf("t1");
  }
  loom::setTrackData(data);
  // The directory above the documents is where a name such as "../escape_J.jpg" would land. Its
  // entries are counted before and after, so a new one is noticed whatever it is called.
  const std::string parent = std::filesystem::path(files::dirPath(Dir::Documents)).parent_path();
  const auto before = std::distance(std::filesystem::directory_iterator(parent), {});
  engine::LogCapture logs;
  for (const char* id : {"../escape", "dotdot", "slashed"}) {
    SCOPED_TRACE(id);
    Outcome out;
    rm::loadResource(id, out.onComplete(), out.onFail());
    // No frame has run, so the refusal is reported within the call, before a transfer could have
    // got anywhere.
    EXPECT_EQ(out.failed, 1);
    EXPECT_TRUE(logs.contains("Track refused, its id or hash has path parts: " + std::string(id)));
    bool sounded = false;
    EXPECT_FALSE(rm::loadDecryptSound(id, {}, [&] { sounded = true; }));
    EXPECT_TRUE(sounded);
  }
  EXPECT_FALSE(rm::isFileExists("../escape_J.jpg"));
  Outcome direct;
  // A direct download checks its target name as well; the returned 0 means that no request was
  // started.
  EXPECT_EQ(rm::downloadResource(rm::trackFileUrl("t1/jacket.jpg"), "../P", direct.onComplete(),
                                 direct.onFail(), Dir::Temporary),
            0u);
  EXPECT_EQ(direct.failed, 1);
  settle();
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(parent), {}), before);
}

// A jacket as large as the bounds allow is taken, and only its small form is kept.
TEST_F(ResourceManagerTest, AHugeJacketIsKeptAtTheSizeItIsDrawn) {
  loom::test::FaultServer huge(loom::test::Fault::HugeJackets, root_->path());
  rm::setServerAddress(huge.baseUrl());
  preload("t1", /*music=*/true, /*jacket=*/false);
  Outcome out;
  rm::loadResource("t1", out.onComplete(), out.onFail());
  ASSERT_TRUE(runUntil([&] { return out.done(); }));
  EXPECT_EQ(out.completed, 1);
  // The size is read from the stored bytes, so this checks the file on disk and not a picture in
  // memory.
  const auto size = engine::probeImageSize(docs("t1_J.jpg"));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, rm::kJacketSide);
  EXPECT_EQ(size->height, rm::kJacketSide);

  // One an earlier build kept whole is brought down the next time the track is loaded.
  ASSERT_TRUE(files::writeFile(files::pathFor("t2_J.jpg"),
                               loom::test::makeJpeg(loom::test::kHugeJacketSide)));
  // The jacket must stay switched off here, or preload would replace the large one just written
  // with the normal one.
  preload("t2", /*music=*/true, /*jacket=*/false);
  Outcome again;
  rm::loadResource("t2", again.onComplete(), again.onFail());
  // Completed without a frame being run: the stored jacket is shrunk within the call and is not
  // downloaded again.
  EXPECT_EQ(again.completed, 1);
  EXPECT_EQ(engine::probeImageSize(docs("t2_J.jpg"))->width, rm::kJacketSide);
}

}  // namespace
