/*
 * Reads the tab-separated picture list into entries in file order, and throws on an unreadable
 * file or bad row so that callers do not work from a partial list.
 */
#include "manifest.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace artgen {

std::vector<Entry> readManifest(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<Entry> out;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Counted before the skip, so the number in an error matches the line in the file.
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    // The eighth column, the note, is optional. An empty group at the end of a line yields no
    // column, so that row also counts as short.
    if (cols.size() < 7)
      throw std::runtime_error(file + ":" + std::to_string(lineNo) + ": short row");
    Entry e;
    e.path = cols[0];
    // stoi throws on text that is not a number, which ends the read as well.
    e.width = std::stoi(cols[1]);
    e.height = std::stoi(cols[2]);
    e.frameWidth = std::stoi(cols[3]);
    e.frameHeight = std::stoi(cols[4]);
    e.frames = std::stoi(cols[5]);
    e.group = cols[6];
    if (cols.size() > 7) e.note = cols[7];
    out.push_back(e);
  }
  return out;
}

}  // namespace artgen
