// Where the shipped texts are drawn: the font, the size and the room each one has on its screen.
// The screens draw with these, and the content test measures every shipped text against them,
// so a screen cannot change its type without the texts being measured again.
#pragma once

#include <string>

#include "app/game_context.h"

namespace loom::textRoom {

struct Room {
  std::string Fonts::*font;
  double size;
  double width;        // no line may be wider
  int lines = 1;       // the most lines the place holds
  bool wraps = false;  // the screen breaks the text to `width`; else only at its own line breaks
};

// Popups (the plates are 570 wide inside; a button is 280 wide, its label keeps 20 each side).
inline constexpr Room kYesButton{&Fonts::notosans_black, 20, 240};
inline constexpr Room kNoButton{&Fonts::notosans_bold, 20, 240};
inline constexpr Room kMessageHead{&Fonts::notosans_bold, 30, 570};
inline constexpr Room kMessageBody{&Fonts::notosans_regular, 25, 570, 4, true};
inline constexpr Room kQuestionHead{&Fonts::notosans_bold, 22, 570};
inline constexpr Room kQuestionBody{&Fonts::notosans_medium, 17, 570, 4, true};
// The tutorial page: between its separator and its button.
inline constexpr Room kHelpPage{&Fonts::notosans_regular, 20, 600, 3, true};
// A notification: from its text's left edge to the plate's right rim.
inline constexpr Room kSlideHead{&Fonts::notosans_bold, 20, 390};
inline constexpr Room kSlideBody{&Fonts::notosans_bold, 15, 390};

// Mode select: the card (520 wide), its button (300) and the captions under the points.
inline constexpr Room kModeName{&Fonts::notosans_thin, 46, 460};
inline constexpr Room kModeDetail{&Fonts::notosans_regular, 20, 460, 2, true};
inline constexpr Room kModeConfirm{&Fonts::notosans_black, 26, 260};
inline constexpr Room kModeCaption{&Fonts::notosans_thin, 20, 150};
inline constexpr Room kModeCaptionChosen{&Fonts::notosans_bold, 20, 150};

// The title's caption under the English one, where the 520 wide caption pictures sit.
inline constexpr Room kTitleCaption{&Fonts::notosans_bold, 30, 500};

// Music select's option menu items (320 wide).
inline constexpr Room kMenuItem{&Fonts::notosans_bold, 28, 280};

// The option windows: a block's note between its header and its switches; the note speed
// window's head, note and the label left of its lane; the sync window.
inline constexpr Room kOptionNote{&Fonts::notosans_regular, 21, 600, 2, true};
inline constexpr Room kSpeedHead{&Fonts::notosans_bold, 34, 600};
inline constexpr Room kSpeedNote{&Fonts::notosans_regular, 21, 600, 2, true};
inline constexpr Room kSpeedLabel{&Fonts::notosans_medium, 22, 210};
inline constexpr Room kSyncLabel{&Fonts::notosans_medium, 24, 600};
inline constexpr Room kSyncInstruction{&Fonts::notosans_medium, 26, 600, 2, true};
inline constexpr Room kSyncStart{&Fonts::notosans_black, 26, 220};

// Story mode: a chapter button (600 wide, the name from 50 in), the locked note across it, the
// chapter's head over its entries, and an entry (660 wide, its texts right of the picture).
inline constexpr Room kChapterName{&Fonts::notosans_black, 40, 500};
inline constexpr Room kChapterLocked{&Fonts::notosans_medium, 17, 540};
inline constexpr Room kChapterHead{&Fonts::notosans_black, 36, 640};
inline constexpr Room kEntryKind{&Fonts::notosans_bold, 18, 470};
inline constexpr Room kEntryTitle{&Fonts::notosans_bold, 28, 470};
inline constexpr Room kEntryPlace{&Fonts::notosans_regular, 17, 470};

// The mission screen's panel (680 wide) and objective rows (text from the star to the rim), and
// the cards of newly met objectives on the result screen (560 wide, one line between the star
// and the cleared mark).
inline constexpr Room kMissionChapter{&Fonts::notosans_bold, 22, 620};
inline constexpr Room kMissionTitle{&Fonts::notosans_black, 34, 620};
inline constexpr Room kMissionPlace{&Fonts::notosans_regular, 18, 620};
inline constexpr Room kObjective{&Fonts::notosans_medium, 20, 460, 2, true};
inline constexpr Room kObjectiveCard{&Fonts::notosans_bold, 22, 500, 1, true};
inline constexpr Room kObjectiveCleared{&Fonts::notosans_medium, 17, 500};
// The card of a mission that failed (the same 560 wide card): its head, why, what to try and
// where "next" leads.
inline constexpr Room kFailedHead{&Fonts::notosans_black, 30, 500};
inline constexpr Room kFailedReason{&Fonts::notosans_medium, 18, 500};
inline constexpr Room kFailedTip{&Fonts::notosans_bold, 19, 500, 2, true};
inline constexpr Room kFailedNext{&Fonts::notosans_medium, 16, 500};

// The tutorial play's summary before the closing conversation: its head and the remark on how
// it went.
inline constexpr Room kSummaryHead{&Fonts::notosans_black, 36, 640};
inline constexpr Room kSummaryRemark{&Fonts::notosans_medium, 22, 620, 2, true};

// The world rank right of the result's jacket (180 wide): its caption, the number, the note
// of a play kept for later. Music select's top three under the list's top bar: the head, a row
// (rank, name and score across 560) and the player's own place.
inline constexpr Room kRankCaption{&Fonts::notosans_medium, 20, 180};
inline constexpr Room kRankNumber{&Fonts::notosans_black, 44, 180};
inline constexpr Room kRankStripHead{&Fonts::notosans_bold, 17, 200};
inline constexpr Room kRankStripRow{&Fonts::notosans_medium, 17, 260};
inline constexpr Room kRankStripMine{&Fonts::notosans_bold, 17, 200};

// The name window: a suggestion's or a button's label on its plate, the note under the field.
inline constexpr Room kNameButton{&Fonts::notosans_bold, 24, 236};
inline constexpr Room kNameNote{&Fonts::notosans_medium, 21, 600, 2, true};

// The font file of `room` among `fonts`.
inline const std::string& fontOf(const Fonts& fonts, const Room& room) {
  return fonts.*room.font;
}

// `text` as the screen draws it in `room`: broken to its width when the room wraps, as it is
// otherwise. Measured with the game's fonts.
std::string fit(const std::string& text, const Room& room);

}  // namespace loom::textRoom
