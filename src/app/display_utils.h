// Small display helpers that many screens share: child groups, images named from a list,
// setting several nodes' properties at once, tweens from or to an offset of where an object
// stands, and an in-place list shuffle.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_random.h"
#include "engine/easing.h"
#include "engine/node.h"
#include "engine/tweens.h"

namespace loom {

// A new group inserted into `parent` (the stage when null).
engine::NodePtr newGroupAsChild(engine::Node* parent);

struct ImageDefaults {
  double x = 360;
  double y = 640;
  double alpha = 1;
};

// Images `res` + name + ".png" in `parent`, one per name in order, each named after its entry
// so `childNamed` finds it. Nothing happens without a parent. Gives name → image.
std::map<std::string, engine::NodeRef> newImageFromTable(engine::Node* parent,
                                                          const std::string& res,
                                                          const std::vector<std::string>& tables,
                                                          ImageDefaults defaultValue = {});

// The last child of `parent` carrying `name`, or null.
engine::NodePtr childNamed(const engine::Node* parent, const std::string& name);

// Properties to set on a node; the absent ones stay as they are.
struct NodeProps {
  std::optional<double> x, y, xScale, yScale, rotation, alpha;
  std::optional<bool> isVisible;
};
using StatusPair = std::pair<engine::NodePtr, std::optional<NodeProps>>;

// Sets each pair's properties on its node; pairs missing either member are skipped.
void setDefaultStatus(const std::vector<StatusPair>& targets);

// Options of originFrom / originTo. alpha, xScale and yScale are absolute; x, y and rotation are
// offsets from where the object stands.
struct OriginParams {
  std::optional<double> alpha, x, y, xScale, yScale, rotation;
  double time = 500;
  double delay = 0;
  engine::Easing transition = engine::Easing::Linear;
  std::function<void()> onComplete;
};

// From the offset back to where `obj` stands now; the object jumps to the start at once.
engine::TweenId originFrom(const engine::NodePtr& obj, const OriginParams& params);
// From where `obj` stands to the offset.
engine::TweenId originTo(const engine::NodePtr& obj, const OriginParams& params);

// Fisher–Yates in place: for i from n down to 2, swap element i with a uniform j in 1..i.
template <typename T>
std::vector<T>& shuffle(std::vector<T>& list) {
  for (size_t i = list.size(); i >= 2; --i) {
    const auto j = static_cast<size_t>(randomBetween(1, static_cast<int64_t>(i)));
    std::swap(list[i - 1], list[j - 1]);
  }
  return list;
}

}  // namespace loom
