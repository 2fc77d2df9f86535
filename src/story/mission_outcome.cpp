#include "story/mission_outcome.h"

#include "app/game_context.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "content/text_table.h"
#include "engine/display.h"
#include "engine/io/json_util.h"
#include "storage/local_data.h"
#include "story/mission_words.h"
#include "story/story_manager.h"

namespace loom::missionOutcome {
namespace {

namespace display = engine::display;
constexpr const char* kObjectives[] = {"easy", "normal", "hard"};

std::array<ConditionList, 3> conditionsOf(const PlayData& pd, const nlohmann::json& entry) {
  if (pd.clearCondition) return *pd.clearCondition;
  std::array<ConditionList, 3> out;
  for (size_t i = 0; i < 3; ++i)
    if (entry.contains(kObjectives[i]) && entry[kObjectives[i]].contains("condition"))
      for (const auto& w : entry[kObjectives[i]]["condition"])
        if (w.is_string()) out[i].push_back(w.get<std::string>());
  return out;
}

// A group over the result screen on a 60 % black dim; a tap on the dim while the input gate is
// open takes the group away.
engine::NodePtr dimmedLayer(const engine::NodePtr& resultView, const char* name) {
  auto grp = display::newGroup(resultView.get());
  grp->name = name;
  auto dim = display::newRect(grp.get(), 360, 640, 720, 1280);
  dim->fill = {0, 0, 0, 1};
  dim->alpha = 0.6;
  engine::NodeRef ref = grp;
  dim->onTap = [ref](const engine::TapEvent&) {
    if (gameContext().gateOpen())
      if (auto g = ref.lock()) g->removeSelf();
    return true;
  };
  return grp;
}

void layCards(const engine::NodePtr& resultView, const std::string& chapter,
              const nlohmann::json& entry, const std::array<bool, 3>& newly) {
  auto grp = dimmedLayer(resultView, "missionCards");
  const int n = static_cast<int>(newly[0]) + newly[1] + newly[2];
  int m = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (!newly[i]) continue;
    const double y = cardY(n, ++m);
    auto card = display::newImage(grp.get(), "res/graphics/result/missionClearPopup.png");
    card->name = "missionCard";
    card->x = 360, card->y = y;
    auto star = display::newImage(
        grp.get(), "res/graphics/mission/star_" + std::to_string(i + 1) + "_enabled.png");
    star->x = 360, star->y = y - 62;
    std::string key = entry.contains(kObjectives[i]) ? entry[kObjectives[i]].value("text", "") : "";
    auto text =
        popup::parts::centredText(grp.get(), tsvParser::getAssetString(chapter, key).value_or(""),
                                  360, y - 6, textRoom::kObjectiveCard);
    auto cleared =
        popup::parts::centredText(grp.get(), tsvParser::getString("mission_cleared").value_or(""),
                                  360, y + 36, textRoom::kObjectiveCleared);
    cleared->fill = {0.55, 0.9, 1, 1};
  }
}

// Why a mission play passed nothing, and what to try next time: the result's "next" opens the
// same mission again, so the player is told before pressing it.
void layFailed(const engine::NodePtr& resultView, const std::string& chapter,
               const nlohmann::json& entry, bool gaugeEmptied) {
  using tsvParser::getString;
  auto grp = dimmedLayer(resultView, "missionFailed");
  constexpr double y = 600;
  auto card = display::newImage(grp.get(), "res/graphics/result/missionClearPopup.png");
  card->x = 360, card->y = y;
  auto head = popup::parts::centredText(grp.get(), getString("mission_failed").value_or(""), 360,
                                        y - 72, textRoom::kFailedHead);
  head->name = "failedHead";
  head->fill = {1, 0.42, 0.45, 1};
  const char* reason = gaugeEmptied ? "mission_failed_gauge" : "mission_failed_objective";
  auto why = popup::parts::centredText(grp.get(), getString(reason).value_or(""), 360, y - 34,
                                       textRoom::kFailedReason);
  why->name = "failedReason";
  if (gaugeEmptied) {
    auto tip =
        popup::parts::centredText(grp.get(), getString("mission_failed_tryGauge").value_or(""), 360,
                                  y + 18, textRoom::kFailedTip);
    tip->name = "failedTip";
  } else {
    // The first objective: the one that lets the story go on most easily.
    const std::string key = entry.contains("easy") ? entry["easy"].value("text", "") : "";
    auto label =
        popup::parts::centredText(grp.get(), getString("mission_failed_tryObjective").value_or(""),
                                  360, y + 2, textRoom::kFailedNext);
    label->fill = {0.55, 0.9, 1, 1};
    auto goal =
        popup::parts::centredText(grp.get(), tsvParser::getAssetString(chapter, key).value_or(""),
                                  360, y + 32, textRoom::kObjectiveCard);
    goal->name = "failedTip";
  }
  auto next = popup::parts::centredText(grp.get(), getString("mission_failed_next").value_or(""),
                                        360, y + 80, textRoom::kFailedNext);
  next->name = "failedNext";
  next->fill = {0.78, 0.82, 0.95, 1};
}

}  // namespace

std::string mergedStatus(const std::array<bool, 3>& before, const std::array<bool, 3>& now) {
  std::string s;
  for (size_t i = 0; i < 3; ++i) s += (before[i] || now[i]) ? '1' : '0';
  return s;
}

bool run(const engine::NodePtr& resultView) {
  GameContext& g = gameContext();
  const PlayData& pd = g.playData;
  if (!g.mission.chapterTable || !g.mission.chapterName || !g.mission.index) return false;
  const nlohmann::json& entry = *g.mission.chapterTable;
  const std::string chapter = *g.mission.chapterName;
  const int index = *g.mission.index;
  if (!pd.isCleared.value_or(false)) {
    layFailed(resultView, chapter, entry, true);
    return false;
  }
  const auto flags = missionWords::check(missionWords::outcomeOf(pd), conditionsOf(pd, entry));
  const auto stored =
      storyManager::getMissionClearStatus(storyManager::progressValue(chapter, index));
  std::array<bool, 3> before{}, newly{};
  for (size_t i = 0; i < 3; ++i) {
    before[i] = i < stored.size() && stored[i];
    newly[i] = flags[i] && !before[i];
  }
  const bool passed = flags[0] || flags[1] || flags[2];
  if (!passed) layFailed(resultView, chapter, entry, false);
  if (!(newly[0] || newly[1] || newly[2])) return passed;

  g.createConnectionDim("Data Sending..");
  const std::string status = mergedStatus(before, flags);
  localData::setLocalData(localData::slot({"StoryProgress", chapter, index}, status));
  g.removeConnectionDim();
  layCards(resultView, chapter, entry, newly);
  if (!g.storyProgressData.is_object()) g.storyProgressData = nlohmann::json::object();
  engine::json::setAt(g.storyProgressData[chapter], static_cast<size_t>(index), status);
  return passed;
}

}  // namespace loom::missionOutcome
