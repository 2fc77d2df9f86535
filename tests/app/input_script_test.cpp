// The --inputs script: its grammar, its one error naming the bad line, and its events reaching
// the game at their clock times.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "support/headless.h"
#include "support/run_command.h"

namespace {

using loom::ScriptEvent;

// Thirteen lines give eleven events, as the comment line and the blank line yield none. The input
// also covers a trailing comment, a carriage return before the line end, a fractional time and a
// negative coordinate.
TEST(InputScript, ReadsEveryEventKindAndSkipsComments) {
  const auto s = loom::parseInputScript(
      "# a whole-line comment\n"
      "\n"
      "100 tap 360 1180   # start\n"
      "116.5 touch 7 began 10 20\r\n"
      "120 touch 7 moved 11 -21.5\n"
      "130 touch 7 cancelled 0 0\n"
      "200 key d down\n"
      "210 key d up\n"
      "300 press return\n"
      "301 press f2\n"
      "302 press q\n"
      "303 press f7\n"
      "9000 quit\n",
      "s.txt");
  ASSERT_TRUE(s.ok()) << s.error;
  ASSERT_EQ(s.events.size(), 11u);
  EXPECT_EQ(s.events[0].kind, ScriptEvent::Kind::Tap);
  EXPECT_EQ(s.events[0].x, 360);
  EXPECT_EQ(s.events[0].y, 1180);
  EXPECT_EQ(s.events[1].kind, ScriptEvent::Kind::Touch);
  EXPECT_EQ(s.events[1].time, 116.5);
  EXPECT_EQ(s.events[1].touchId, 7);
  EXPECT_EQ(s.events[1].phase, "began");
  EXPECT_EQ(s.events[2].y, -21.5);
  EXPECT_EQ(s.events[3].phase, "cancelled");
  EXPECT_EQ(s.events[4].kind, ScriptEvent::Kind::Key);
  EXPECT_EQ(s.events[4].keyName, "d");
  EXPECT_EQ(s.events[5].phase, "up");
  EXPECT_EQ(s.events[6].kind, ScriptEvent::Kind::Press);
  EXPECT_EQ(s.events[6].keyName, "return");
  EXPECT_EQ(s.events[10].kind, ScriptEvent::Kind::Quit);
  EXPECT_EQ(s.events[10].time, 9000);
}

TEST(InputScript, ABadLineIsOneErrorNamingIt) {
  struct Case {
    const char* line;
    const char* fault;
  };
  // Each fault is only a fragment of the message, enough to tell which rule refused the line:
  // time, argument count, number, phase or name.
  const std::vector<Case> cases = {
      {"abc tap 1 2", "the time must be"},
      {"-5 tap 1 2", "the time must be"},
      {"10", "an event is missing"},
      {"10 tap 1", "tap takes X Y"},
      {"10 tap 1 y", "X and Y must be numbers"},
      {"10 touch x began 1 2", "touch ID"},
      {"10 touch 1 pressed 1 2", "touch phase"},
      {"10 key d held", "key phase"},
      {"10 key ctrl down", "unknown key name 'ctrl'"},
      {"10 press", "press takes NAME"},
      {"10 press nosuch", "unknown key name 'nosuch'"},
      {"10 quit now", "quit takes nothing"},
      {"10 swipe 1 2", "unknown event 'swipe'"},
  };
  for (const Case& c : cases) {
    // The bad line is the third, and the comment above it counts towards that number. Valid events
    // stand before and after it, so an empty list shows that one error discards the whole script.
    const auto s =
        loom::parseInputScript(std::string("0 quit\n# fine\n") + c.line + "\n1 quit\n", "in.txt");
    EXPECT_FALSE(s.ok()) << c.line;
    EXPECT_TRUE(s.events.empty()) << c.line;
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // message begins with file and line.
    EXPECT_EQ(s.error.rfind("in.txt:3: ", 0), 0u) << s.error;
    EXPECT_NE(s.error.find(c.fault), std::string::npos) << s.error;
    EXPECT_NE(s.error.find(c.line), std::string::npos) << s.error;
  }
}

TEST(InputScript, EventsReachTheGameAtTheirClockTimes) {
  loomtest::Headless h;
  std::vector<std::pair<double, std::string>> keys;
  // Records the clock at delivery along with the key, so that order and timing can both be
  // checked.
  h.engine().input().addKeyListener([&](const engine::KeyEvent& k) {
    keys.emplace_back(h.now(), k.keyName + " " + k.phase);
    return true;
  });
  // The lines are out of time order on purpose: escape at 20 must arrive before tab at 50. A press
  // turns into a down and a later up, so three key events are expected from two lines.
  const auto s = loom::parseInputScript("50 press tab\n20 key escape down\n100 quit\n", "x");
  ASSERT_TRUE(s.ok());
  loom::queueInputScript(h.backend(), s.events);
  // The argument is an upper limit in frames; the scripted quit is what ends the run.
  h.engine().run(1000);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].second, "escape down");
  EXPECT_GE(keys[0].first, 20);
  // An event is delivered in the first frame at or after its time, so it is less than one frame
  // late.
  EXPECT_LT(keys[0].first, 20 + engine::kFrameMs);
  EXPECT_EQ(keys[1].second, "tab down");
  EXPECT_EQ(keys[2].second, "tab up");
  EXPECT_GT(keys[2].first, keys[1].first);
  // The quit at 100 ms ended the run long before its thousand frames.
  EXPECT_LT(h.now(), 100 + 2 * engine::kFrameMs);
}

TEST(InputScript, TheGameRefusesABadScriptBeforeItStarts) {
  loomtest::TempDir dir("loom-inputs");
  const std::string path = dir.path() + "/bad.txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("100 tap 1 2\n200 press nosuch\n", f);
    std::fclose(f);
  }
  // Runs the built game as a separate process and merges its error output into the captured text,
  // where the message is looked for.
  const auto run = loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) +
                                        "/tenvra-loom --headless --frames 10 --data-dir " +
                                        dir.path() + " --inputs " + path + " 2>&1");
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_NE(run.out.find(path + ":2: unknown key name 'nosuch'"), std::string::npos) << run.out;
  // The boot message must be absent: the script is checked before the game starts, not when the
  // bad event falls due.
  EXPECT_EQ(run.out.find("Booting Up"), std::string::npos) << run.out;
}

// The script is read as every file is: a FIFO with no writer, an endless device or a file past
// the bound is refused at once, before the game starts, instead of hanging or aborting it.
TEST(InputScript, TheGameRefusesWhatIsNotASmallFileAtOnce) {
  loomtest::TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.path() + "/big.txt";
  {
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Extends the empty file to one byte past the limit without writing any data, so the smallest
    // refused size is tested cheaply.
    ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(loom::kMaxInputScriptBytes) + 1), 0);
    std::fclose(f);
  }
  // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reaches
  // an end. The last entry is a directory, which opens but cannot be read as a file.
  for (const std::string& path : {fifo, std::string("/dev/zero"), big, dir.path()}) {
    SCOPED_TRACE(path);
    // If the game hangs, timeout kills it and exits with 124, so the check for code 2 fails
    // instead of blocking the test run.
    const auto run = loomtest::runCommand("timeout 20 " + std::string(LOOM_TEST_BINARY_DIR) +
                                          "/tenvra-loom --headless --frames 10 --data-dir " +
                                          dir.path() + "/data --inputs " + path + " 2>&1");
    EXPECT_EQ(run.code, 2) << run.out;
    EXPECT_NE(run.out.find(path + ": cannot be read"), std::string::npos) << run.out;
  }
}

}  // namespace
