// The play field's fixed geometry: lane places and the touch areas of both gate layouts.
#include <algorithm>

#include "play/play_scene_impl.h"

namespace loom {

LanePlace lanePlace(int lane) {
  switch (lane) {
    case 1:
      return {LaneGroup::Left, -80};
    case 2:
      return {LaneGroup::Left, 60};
    case 5:
      return {LaneGroup::Left, -10};
    case 3:
      return {LaneGroup::Right, -60};
    case 4:
      return {LaneGroup::Right, 80};
    case 6:
      return {LaneGroup::Right, 10};
    default:
      // Any lane outside 1 to 6, the gate lane 7 included, falls to the centre group, which does
      // not move.
      return {LaneGroup::Centre, 0};
  }
}

const std::vector<TouchArea>& touchAreas(bool gateOpen) {
  static const std::vector<TouchArea> closed{
      {1, 1, 200, 720, 1036},   {2, 200, 360, 720, 1036}, {3, 360, 520, 720, 1036},
      {4, 520, 720, 720, 1036}, {5, 1, 360, 1036, 1279},  {6, 360, 720, 1036, 1279},
  };
  // Order matters here: lanes 5 and 6 overlap lane 7 by 4 units in the lower row, and the first
  // match wins, so x 290 at y 1100 is lane 5.
  static const std::vector<TouchArea> open{
      {1, 1, 148, 720, 1036},   {2, 148, 288, 720, 1036}, {3, 432, 572, 720, 1036},
      {4, 572, 720, 720, 1036}, {5, 1, 292, 1036, 1279},  {6, 428, 720, 1036, 1279},
      {7, 288, 432, 720, 1279},
  };
  return gateOpen ? open : closed;
}

int touchLaneAt(double x, double y, bool gateOpen) {
  // Upper bounds are exclusive, so neighbours never share an edge: closed, x 200 at y 800 is lane
  // 2, while x 0 gives -1.
  for (const TouchArea& a : touchAreas(gateOpen))
    if (x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1) return a.lane;
  return -1;
}

double leftGroupX(double open) {
  // Linear and unclamped: 0.5 gives 210 - 52 * 0.5 = 184.
  return kLeftClosed + (kLeftOpen - kLeftClosed) * open;
}

double rightGroupX(double open) {
  return kRightClosed + (kRightOpen - kRightClosed) * open;
}

double laneScreenX(int lane, double open) {
  const LanePlace p = lanePlace(lane);
  switch (p.group) {
    case LaneGroup::Left:
      // Lane 1 sits at 210 - 80 = 130 closed and 158 - 80 = 78 open.
      return leftGroupX(open) + p.offset;
    case LaneGroup::Right:
      return rightGroupX(open) + p.offset;
    default:
      return 360 + p.offset;
  }
}

double streamButtonScale(double open) {
  return 1.0 - 0.15 * open;
}

double noteFieldY(double time, double clock, double noteSpeed, double factorPercent) {
  // The factor is a percentage: 100 keeps noteSpeed as it is, 50 halves it.
  return noteTravelY(judgePos, time, clock, noteSpeed * factorPercent / 100.0);
}

}  // namespace loom
