// One track's panel on music select: jacket, title, composer, the two best values and the three
// difficulty buttons, plus the marks only the selected panel shows (dark jacket, ticket, the
// sprite burst and the difficulty highlight).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "content/track_data.h"
#include "engine/node.h"

namespace loom::musicPanel {

inline constexpr const char* kDir = "res/graphics/musicSelect/";
inline constexpr const char* kUnknownJacket = "res/datas/COMMON/unknown.png";
inline constexpr double kSpacing = 300;
inline constexpr double kFirstY = 36;  // the first panel's centre in the list group
inline constexpr double kJacketSize = 207;
// The selected panel's ticket, in panel units: its rest place and how far it rises into it.
inline constexpr double kTicketX = 282, kTicketY = -104;

struct Panel {
  std::string trackId;
  int position = 0;  // 1-based list position
  double restY = 0;  // its place in the list group
  engine::NodePtr group;
  engine::NodePtr body;  // the panel image: what a tap selects and the focus surrounds
  engine::NodePtr jacketSlot, jacket, jacketDim, ticket, burst;
  engine::NodePtr score, rate;
  std::array<engine::NodePtr, 3> diffButton, diffHighlight, level;
};

struct Handlers {
  std::function<void(int position)> onPanel;
  std::function<void(int position, int diff)> onDiff;
};

// The texts every panel shows alike ("BEST SCORE", "EASY", the first "-"), drawn once for the
// whole list: a thousand panels then cost a thousand titles, not seven thousand texts.
struct SharedTexts {
  std::map<std::string, engine::BitmapPtr> drawn;
};

// The list position's place in the list group.
constexpr double panelY(int position) {
  return (position - 1) * kSpacing + kFirstY;
}

Panel build(engine::Node* list, const std::string& trackId, const TrackRecord& record, int position,
            const Handlers& handlers, SharedTexts& shared);

// The jacket from the documents directory, or the placeholder when it is not there.
void reloadJacket(Panel& panel);

// Shows the best score and rate of `diff` from the "PlayData" table ("-" and "-" when there is
// none); `animate` lets both values rise into place.
void showBests(Panel& panel, const nlohmann::json& bests, int diff, bool animate);

// The tint of a difficulty's level image (1 easy, 2 normal, 3 hard).
engine::Color diffTint(int diff);

}  // namespace loom::musicPanel
