// A new player's first session as one run of the game binary, from an empty data directory
// against the reference server, driven by tests/fixtures/inputs/first_session.txt, and what it
// must leave behind: the screens in order, the stored progress, best and achievements, and the
// server's log lines. Shared by the headless run and the real window's.
#pragma once

#include <string>

namespace loom::test {

// The script the session is played from.
std::string firstSessionScript();

// Plays the session with `launch`, the command that starts the game with its backend's flags
// (everything else: data directory, servers, inputs, a last screenshot, is added here), and
// checks it with gtest assertions; call it inside ASSERT_NO_FATAL_FAILURE. The game's output
// goes to `output` when given.
void playFirstSession(const std::string& launch, std::string* output = nullptr);

}  // namespace loom::test
