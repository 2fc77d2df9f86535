#include "story/line_fit.h"

#include <cmath>
#include <fstream>

#include "content/text_table.h"
#include "engine/assets.h"

namespace loom::storyCheck {
namespace fs = std::filesystem;

std::vector<std::string> checkLineFit(const std::string& scriptName, const nlohmann::json& script,
                                      const fs::path& textDir, const BoxShape& box) {
  std::vector<std::string> out;
  if (!script.is_object() || !script.contains("episodes") || !script["episodes"].is_array())
    return out;
  std::string asset = script.value("targetTSV", "");
  if (!asset.ends_with(".tsv")) asset += ".tsv";
  const double lineHeight = engine::assets().lineHeight(box.font, box.fontSize);
  if (lineHeight <= 0) {
    out.push_back("cannot open the dialogue font " + box.font);
    return out;
  }
  int episode = 0;
  for (const auto& ep : script["episodes"]) {
    ++episode;
    std::string key;
    int lineNo = 0;
    for (const auto& line : ep) {
      ++lineNo;
      if (line.contains("ep") && line["ep"].is_string()) key = line["ep"].get<std::string>();
      if (!line.contains("text") || !line["text"].is_number_integer()) continue;
      const int n = line["text"].get<int>();
      if (n <= 0) continue;
      for (const char* lan : {"kr", "jp", "en"}) {
        std::ifstream rows(textDir / asset, std::ios::binary);
        auto text = loom::tsvParser::lookupRow(rows, key + "_" + std::to_string(n), lan);
        if (!text || text->empty()) continue;  // a missing text is the main check's business
        engine::TextStyle style{
            .text = *text, .font = box.font, .fontSize = box.fontSize, .width = box.width};
        auto bitmap = engine::assets().renderText(style);
        if (!bitmap) continue;
        const int lines = static_cast<int>(std::lround(bitmap->height / lineHeight));
        if (lines > box.maxLines)
          out.push_back(scriptName + " episode " + std::to_string(episode) + " line " +
                        std::to_string(lineNo) + " (" + lan + "): " + std::to_string(lines) +
                        " lines in the dialogue box, " + std::to_string(box.maxLines) + " fit");
      }
    }
  }
  return out;
}

}  // namespace loom::storyCheck
