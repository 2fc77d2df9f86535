// A new player's first session as one run of the game binary, headless, from an empty data
// directory against the reference server, driven by tests/fixtures/inputs/first_session.txt:
// logo → title → language → tutorial (opening, play, closing) → story mode → the first dialogue
// → the first mission, ended at once by the simulator's escape → its result with cards → the
// next dialogue → back to mode select → music select → a free play under the simulator's
// autoplay, a watch that stores nothing → its result → the credits to their end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/first_session.h"

namespace fs = std::filesystem;

namespace {

TEST(WholeProcess, ANewPlayersFirstSession) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  ASSERT_NO_FATAL_FAILURE(
      loom::test::playFirstSession(std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom --headless"));
}

}  // namespace
