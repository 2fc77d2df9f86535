/*
 * Builds a group holding a caption and a framed strip sized to fit it.
 */
#include "app/watch_mark.h"

#include "app/game_context.h"
#include "engine/display.h"

namespace loom {

engine::NodePtr newWatchMark(engine::Node* parent, const std::string& word, double x, double y) {
  namespace display = engine::display;
  auto mark = display::newGroup(parent);
  mark->name = "watchMark";
  mark->x = x, mark->y = y;
  auto text = display::newText(mark.get(), word + "  ·  NOT SAVED", 0, 0,
                               gameContext().fonts.josefin_bold, 20);
  // Made after the text because it needs its width: 200 gives 236. That puts it in front, hence
  // the toFront below.
  auto back = display::newRect(mark.get(), 0, 0, text->width + 36, 34);
  back->fill = {0.05, 0.06, 0.12, 0.85};
  back->stroke = {1, 0.82, 0.3, 1};
  back->strokeWidth = 2;
  text->fill = {1, 0.85, 0.35, 1};
  text->toFront();
  return mark;
}

}  // namespace loom
