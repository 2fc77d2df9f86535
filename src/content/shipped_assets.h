// Assets that ship enciphered in the resource directory ("textAsset/..."): text tables and the
// two shipped charts. Each run deciphers them into the caches directory on first use; start-up
// empties that directory, so every run works from fresh copies of what shipped.
#pragma once

#include <fstream>
#include <string>

namespace loom::resourceManager {

// Reads `filename` from the resource directory, deciphers it with the resource passphrase and
// writes the plain copy as `outputName` in the caches directory (sub-folders are created).
// Returns a text stream on that copy. A missing or undecipherable resource leaves an empty
// copy, so lookups in it find nothing; the stream is closed only when the copy cannot be written.
std::ifstream decryptResourceFile(const std::string& filename, const std::string& outputName);

// Deletes every entry of the caches directory, one by one, logging each; failures are ignored.
// Start-up calls it so the deciphered copies are rebuilt from the shipped files in every run.
void clearCaches();

}  // namespace loom::resourceManager
