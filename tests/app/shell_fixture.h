// Art and text assets for the app-shell tests, drawn and enciphered into a temporary resource
// directory (the real art is made by the content build).
#pragma once

#include <cstdint>
#include <string>

namespace shelltest {

// A PNG of w × h: a filled box with a lighter frame, so screenshots show where images lie.
// Needs a running engine (for the PNG encoder). Creates the folders.
bool writePng(const std::string& path, int w, int h, uint32_t argb, bool framed = true);

// Writes `tsv` enciphered under the resource passphrase as <resourceDir>/textAsset/<name>.
bool writeTextAsset(const std::string& resourceDir, const std::string& name,
                    const std::string& tsv);

// The popup pictures, the help pages of every tutorial, the touch effect sheet, and the
// "system" and "help" texts (each help text is "<lan> <key>", e.g. "en play_2").
void writePopupAssets(const std::string& resourceDir);

// One resource directory with the popup assets for the whole test run: point the headless
// engine at it, then call ensurePopupAssets() once the engine runs.
const std::string& popupResourceDir();
void ensurePopupAssets();

// The CJK system fonts in place of the shipped ones, for screenshots with readable text.
void useSystemFonts();

}  // namespace shelltest
