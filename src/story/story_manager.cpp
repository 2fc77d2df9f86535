/*
 * Turns a chapter name and an entry position into the next scene and reads the player's stored
 * progress. startStory looks the entry up and leaves a Sender or a Mission in the game context
 * before it asks for the scene, since that is how the position is handed over. A dialogue also
 * carries a callback that records the entry and calls startStory for the following position, so
 * dialogues in a row chain by themselves until a mission or the end of the list.
 */
#include "story/story_manager.h"

#include "app/game_context.h"
#include "engine/io/json_util.h"
#include "scenes/story_link.h"
#include "storage/local_data.h"
#include "story/mission_outcome.h"
#include "story/story_data.h"

namespace loom::storyManager {
namespace {

// Completion of a dialogue entry: the first time, store 1 for it; then go on.
void dialogueDone(const std::string& chapter, int index, const engine::NodePtr& vGroup,
                  const std::string& displayName) {
  GameContext& g = gameContext();
  if (!progressValue(chapter, index)) {
    g.createConnectionDim("Uploading Data..");
    localData::setLocalData(localData::slot({"StoryProgress", chapter, index}, 1));
    g.removeConnectionDim();
  }
  // After the last entry this position has no record, and startStory then opens the story mode
  // scene.
  startStory(chapter, index + 1, vGroup, displayName);
}

}  // namespace

std::vector<bool> getMissionClearStatus(const std::optional<nlohmann::json>& status) {
  std::string text = "000";
  if (status && status->is_string())
    text = status->get<std::string>();
  else if (status && status->is_number_integer())
    text = std::to_string(status->get<long long>());
  else if (status && status->is_number())
    text = status->dump();
  // The integer 101 becomes "101" and gives true, false, true. The integer 11 gives two flags, as
  // nothing pads the text to three.
  std::vector<bool> flags;
  for (char c : text) flags.push_back(c == '1');
  return flags;
}

std::optional<nlohmann::json> progressValue(const std::string& chapterName, int index) {
  const auto& progress = gameContext().storyProgressData;
  if (!progress.is_object()) return std::nullopt;
  auto it = progress.find(chapterName);
  // An index below 1 is refused before the cast below, where a negative one would turn into a huge
  // size_t.
  if (it == progress.end() || index < 1) return std::nullopt;
  return engine::json::at(*it, static_cast<size_t>(index));
}

nlohmann::json loadStoredProgress() {
  auto stored = localData::getLocalData(localData::slot({"StoryProgress"}, true));
  if (stored && stored->is_object()) return *stored;
  return nlohmann::json::object();
}

void startStory(const std::string& chapterName, int tableIndex, const engine::NodePtr& sentVGroup,
                const std::string& chapterDisplayName) {
  GameContext& g = gameContext();
  auto list = storyData::chapterList(chapterName);
  std::optional<nlohmann::json> entry;
  if (list) entry = storyData::chapterEntry(*list, tableIndex);
  g.fadeOutBGM();
  // A missing list, a missing entry and an entry without a type all give the empty string and so
  // reach the last branch.
  const std::string type = entry ? entry->value("type", "") : "";
  if (type == "dialogue") {
    // The callback stored in g.sender holds the group through a NodeRef and locks it when it runs,
    // so the callback does not keep the screen alive.
    engine::NodeRef vRef = sentVGroup;
    g.sender = Sender{.chapter = chapterName,
                      .ep = entry->value("ep", 0),
                      .onCompleteBehavior = [chapterName, tableIndex, vRef, chapterDisplayName] {
                        dialogueDone(chapterName, tableIndex, vRef.lock(), chapterDisplayName);
                      }};
    g.nextScene("dialogue", sentVGroup);
  } else if (type == "mission") {
    g.mission = Mission{.chapterTable = *entry,
                        .chapterName = chapterName,
                        .chapterDisplayName = chapterDisplayName,
                        .index = tableIndex};
    g.nextScene("mission", sentVGroup);
  } else {
    g.nextScene("storyMode", sentVGroup);
  }
}

void installLinks() {
  auto& link = storyLink::link();
  link.startStory = startStory;
  link.missionOutcome = missionOutcome::run;
}

}  // namespace loom::storyManager
