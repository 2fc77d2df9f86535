// A headless game for the story tests: the built resources, the fixture dialogue script
// "story.dialogue.fixture" with its text asset "storyFixture", and helpers to tap and wait.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/headless.h"

namespace storytest {

// The stored progress value of a chapter's entry in the local user data.
std::optional<nlohmann::json> stored(const std::string& chapter, int index);

// The JSON of tests/fixtures/story/NAME.
nlohmann::json fixture(const std::string& name);

class StoryTest : public ::testing::Test {
 protected:
  std::unique_ptr<loomtest::Headless> h;
  void SetUp() override;
  void TearDown() override;
  // Taps at (x, y) on the next frame and runs two frames.
  void tap(double x = 360, double y = 500);
  void key(const std::string& name);
  void wait(double ms) { h->runUntil(h->now() + ms); }
  // Registers an empty scene under each name.
  void sinks(std::initializer_list<const char*> names);
  std::string current() const { return h->engine().scenes().currentName(); }
};

}  // namespace storytest
