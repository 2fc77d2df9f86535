// Overlays every screen can open: a message box with one button, a question with two, a
// notification that slides in at the top-left and leaves by itself, and the paged per-screen
// tutorial. Message boxes, questions and tutorials are modal: their background covers the
// screen and swallows every tap and touch.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/node.h"

namespace loom::popup {

inline constexpr const char* kCommonDir = "res/graphics/common/";
inline constexpr const char* kHelpDir = "res/graphics/help/";
// How long a notification stays, from its creation to its removal.
inline constexpr double kSlideLifeMs = 5000;

// A message box. Its button closes it (whatever the input gate says); when it has faded out it
// is removed, the gate opens 300 ms later and `onComplete` runs. The button says `buttonText`,
// or the system text in the current language.
engine::NodePtr newPopup(const std::string& head, const std::string& str,
                         std::function<void()> onComplete = {},
                         std::optional<std::string> buttonText = std::nullopt);

struct YesNoParams {
  std::optional<std::string> title;   // "CAUTION" when absent
  std::optional<std::string> detail;  // "Undefined" when absent
  std::optional<std::string> yes;     // button texts; the system texts when absent
  std::optional<std::string> no;
  std::function<void()> onYes;
  std::function<void()> onNo;
};

// A question. Each button plays its sound, runs its callback and removes the popup at once.
engine::NodePtr newPopup_YN(YesNoParams params = {});

// A notification in the first free of the ten slots on gameContext (slot 0, off the top, when
// all are taken). It is removed and frees its slot 5000 ms later, across scene changes too.
void newSlidePopup(const std::string& head, const std::string& body);

// The y of a notification slot: (n − 1) × 120 + 50.
constexpr double slideSlotY(int slot) {
  return (slot - 1) * 120.0 + 50;
}

// The tutorial of a screen, one page per tap on its button (each page opens the gate 1500 ms
// after it appeared). At the end it writes the marker file "sceneTutorial_" + sceneName and runs
// `onComplete`.
engine::NodePtr startSceneTutorial(const std::string& sceneName,
                                   std::function<void()> onComplete = {});

}  // namespace loom::popup
