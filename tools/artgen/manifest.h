#pragma once
#include <string>
#include <vector>

namespace artgen {

// One picture of the game as assets/art/manifest.tsv lists it. Sheets have a frame size and a
// frame count; their frames run left to right, then top to bottom.
struct Entry {
  std::string path;  // relative to the resource directory, e.g. "res/graphics/common/mask.png"
  int width = 0;
  int height = 0;
  int frameWidth = 0;
  int frameHeight = 0;
  int frames = 0;
  std::string group;
  std::string note;
};

// Reads the manifest; lines starting with '#' and empty lines are skipped. Throws on bad rows.
std::vector<Entry> readManifest(const std::string& file);

}  // namespace artgen
