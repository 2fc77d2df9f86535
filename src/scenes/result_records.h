// The result screen's bookkeeping: best score and best rate per track and difficulty, the
// improvement marks on the play record, their texts, and the share message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "play/play_data.h"

namespace loom::resultRecords {

// A rate in whole hundredths: "97.10" → 9710, "07.25" → 725, "0" → 0; a stored number is
// rounded to hundredths. None when it is not a rate.
std::optional<long long> rateHundredths(std::string_view text);
std::optional<long long> storedRateHundredths(const nlohmann::json& stored);

// Clears the marks an earlier result of the same record left.
void clearMarks(PlayData& pd);

// Compares this play with the stored bests of its track and difficulty, sets the marks and
// writes what it beat (strictly). The rate improvement is taken in hundredths of the two rate
// texts, so 97.10 over 96.95 is exactly 0.15; the stored best rate is the rate text.
void updateBestRecords(PlayData& pd);

// At most 14 significant digits, no trailing zeros: 0.5, 1, 0.15.
std::string formatNumber(double value);
// " + 1234" for a new best score; otherwise, when this play was measured against the bests
// (`kept`), the best it did not beat ("BEST 905000"), and nothing when there is none or the
// play was not measured.
std::string scoreImprovement(const PlayData& pd, bool kept);
// " + 0.75 %" for a new best rate; otherwise as above ("BEST 97.25 %").
std::string rateImprovement(const PlayData& pd, bool kept);
// The rate as the screens show it, two decimals whatever the record holds ("0" → "00.00").
std::string shownRate(const PlayData& pd);

// The message shared with the picture, in `lan` (Korean for any language without its own).
std::string shareMessage(std::string_view lan, const std::string& displayName, int score,
                         const std::string& rate);

}  // namespace loom::resultRecords
