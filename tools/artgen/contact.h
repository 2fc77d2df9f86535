#pragma once
#include <string>
#include <vector>

#include "manifest.h"

namespace artgen {

// Lays every built picture of the manifest out with its name and size, plus the guide's face
// assembled from its parts, into one PNG for review. Returns false when a picture is missing.
bool writeContactSheet(const std::vector<Entry>& entries, const std::string& resDir,
                       const std::string& out);

// The guide's nine expressions assembled at dialogue size on one sheet, for telling them apart.
bool writeFaceSheet(const std::string& resDir, const std::string& out);

}  // namespace artgen
