/*
 * Measures a play against the stored bests of its track and difficulty, and words the outcome.
 * updateBestRecords leaves marks and deltas on the play record; the improvement texts read those
 * marks first and the store second. It only ever raises marks, so clearMarks has to run before a
 * record is measured again. Rates are compared as whole hundredths, which keeps binary fractions
 * from deciding a record.
 */
#include "scenes/result_records.h"

#include <cmath>
#include <cstdio>

#include "play/balance.h"
#include "storage/local_data.h"

namespace loom::resultRecords {

using localData::slot;
using nlohmann::json;

// Reads digits by hand, so signs, spaces and a third decimal give none. "97.1" splits into 97 and
// "1", the fraction is padded to 10, and the result is 97 * 100 + 10 = 9710.
std::optional<long long> rateHundredths(std::string_view text) {
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view frac = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() || frac.size() > 2) return std::nullopt;
  long long v = 0;
  for (char c : whole) {
    // The bound is tested before the multiplication, so v never passes 1000000009 and the final v
    // * 100 stays far inside a long long.
    if (c < '0' || c > '9' || v > 100000000) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  long long h = 0;
  for (size_t i = 0; i < 2; ++i) {
    const char c = i < frac.size() ? frac[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    h = h * 10 + (c - '0');
  }
  return v * 100 + h;
}

std::optional<long long> storedRateHundredths(const json& stored) {
  if (stored.is_string()) return rateHundredths(stored.get<std::string>());
  // A double times 100 can land just beside the whole number, so it is rounded, not cut.
  if (stored.is_number()) return std::llround(stored.get<double>() * 100);
  return std::nullopt;
}

void clearMarks(PlayData& pd) {
  pd.isNewHighScore = false;
  pd.isNewHighRate = false;
  pd.deltaScore.reset();
  pd.deltaRate.reset();
}

void updateBestRecords(PlayData& pd) {
  if (!pd.trackName || !pd.lvCursor) return;
  const std::string& id = *pd.trackName;
  const int diff = *pd.lvCursor;

  const int score = pd.score.value_or(0);
  const auto stored = localData::getLocalData(slot({"PlayData", id, diff, "score"}, true));
  const std::optional<long long> best =
      stored && stored->is_number() ? std::optional(stored->get<long long>()) : std::nullopt;
  // With no stored best even a score of 0 is new, and the delta is the whole score. Over a stored
  // 905000, a play of 910000 gives 5000.
  if (!best || *best < score) {
    pd.isNewHighScore = true;
    pd.deltaScore = static_cast<int>(score - best.value_or(0));
    localData::setLocalData(slot({"PlayData", id, diff, "score"}, score));
  }

  const auto rate = pd.rate ? rateHundredths(*pd.rate) : std::nullopt;
  // A missing or unreadable rate ends the work here; a score written above stays.
  if (!rate) return;
  const auto storedRate = localData::getLocalData(slot({"PlayData", id, diff, "rate"}, true));
  const auto bestRate = storedRate ? storedRateHundredths(*storedRate) : std::nullopt;
  if (!bestRate || *bestRate < *rate) {
    pd.isNewHighRate = true;
    pd.deltaRate = static_cast<double>(*rate - bestRate.value_or(0)) / 100.0;
    localData::setLocalData(slot({"PlayData", id, diff, "rate"}, *pd.rate));
  }
}

std::string formatNumber(double value) {
  char buf[64];
  // Fourteen digits hide the binary tail of a value such as 0.15. From 1e14 on, %g would switch to
  // exponent form.
  std::snprintf(buf, sizeof buf, "%.14g", value);
  return buf;
}

namespace {
std::optional<json> storedBest(const PlayData& pd, const char* field) {
  if (!pd.trackName || !pd.lvCursor) return std::nullopt;
  return localData::getLocalData(slot({"PlayData", *pd.trackName, *pd.lvCursor, field}, true));
}
}  // namespace

std::string scoreImprovement(const PlayData& pd, bool kept) {
  // The mark is tested before the store: after a new best the store already holds this play's own
  // score.
  if (pd.isNewHighScore.value_or(false)) return " + " + formatNumber(pd.deltaScore.value_or(0));
  const auto best = kept ? storedBest(pd, "score") : std::nullopt;
  if (!best || !best->is_number()) return "";
  return "BEST " + formatNumber(best->get<double>());
}

std::string rateImprovement(const PlayData& pd, bool kept) {
  if (pd.isNewHighRate.value_or(false))
    return " + " + formatNumber(pd.deltaRate.value_or(0)) + " %";
  const auto best = kept ? storedBest(pd, "rate") : std::nullopt;
  // The stored best may be text or a number; one that reads as neither yields no text.
  const auto hundredths = best ? storedRateHundredths(*best) : std::nullopt;
  if (!hundredths) return "";
  return "BEST " + formatRate(static_cast<int>(*hundredths)) + " %";
}

std::string shownRate(const PlayData& pd) {
  const auto h = rateHundredths(pd.rate.value_or("0"));
  return formatRate(static_cast<int>(h.value_or(0)));
}

std::string shareMessage(std::string_view lan, const std::string& displayName, int score,
                         const std::string& rate) {
  const std::string s = std::to_string(score);
  if (lan == "jp")
    return "旅行完了！ #TenvraLoom で " + displayName + "楽曲で旅行！\nスコア:" + s + "！ " + rate +
           "% 達成！";
  if (lan == "en")
    return "Exploration Complete!\n" + displayName + " Played, \n" + s + " Score, " + rate +
           "% Achieved!\n\n#TenvraLoom";
  return "여행 완료! #TenvraLoom 에서 " + displayName + "곡으로 여행!\n" + s + "점 획득! " + rate +
         "% 달성!";
}

}  // namespace loom::resultRecords
