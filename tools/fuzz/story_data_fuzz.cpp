// libFuzzer target: the story data check takes any JSON as a dialogue script, a chapter list or
// the manifest, and reports problems instead of failing.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_common.h"
#include "story/story_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  const auto json = nlohmann::json::parse(
      std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (json.is_discarded()) return 0;
  loom::storyCheck::Sources src;
  src.module = [&json](std::string_view) -> std::optional<nlohmann::json> { return json; };
  src.hasText = [](std::string_view, std::string_view key) { return key.size() % 2 == 0; };
  src.hasBackground = [](std::string_view n) { return n == "space"; };
  src.hasFacePart = [](std::string_view, std::string_view code) { return code == "01"; };
  src.hasCue = [](std::string_view n) { return n == "wind"; };
  src.hasTrack = [](std::string_view t) { return t == "startingpoint"; };
  loom::storyCheck::Report report;
  loom::storyCheck::checkScript("fuzz", json, {2, 1}, std::nullopt, src, report);
  loom::storyCheck::checkChapter("varenne", json, &json, src, report);
  // Every module the whole check asks for is this one input.
  const auto all = loom::storyCheck::checkAll(src);
  (void)all;
  return 0;
}
