// Whether every dialogue line fits the dialogue box in every language, measured with the
// game's own text rendering and the shipped font.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace loom::storyCheck {

struct BoxShape {
  std::string font;  // full path of the font file
  double fontSize = 20;
  double width = 580;  // wrapping width of the box
  int maxLines = 3;
};

// Problems, one per line and language that takes more than `maxLines` lines. `script` is a
// dialogue script; its texts are read from TEXT_DIR/<targetTSV>(.tsv).
std::vector<std::string> checkLineFit(const std::string& scriptName, const nlohmann::json& script,
                                      const std::filesystem::path& textDir, const BoxShape& box);

}  // namespace loom::storyCheck
