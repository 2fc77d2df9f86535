// Measures the built music against the variety and mix targets: one table row per track.
#pragma once

#include <string>

namespace musicgen {

// `assets` holds tracks/ and sounds/music/ recipes; `work` the generator's music.ogg files.
// Prints the table and returns how many targets were missed.
int measureContent(const std::string& assets, const std::string& work);

}  // namespace musicgen
