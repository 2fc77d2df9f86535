/*
 * Builds the panels of the track list and fills in what changes later. build creates the nodes of
 * one panel and returns them in a Panel, with the selection marks hidden and "-" as both best
 * values. reloadJacket, which build also calls, and showBests then work on that Panel alone.
 * Labels that are alike on every panel go through sharedText, so the caller must pass the same
 * SharedTexts for the whole list to gain from it.
 */
#include "scenes/music_panel.h"

#include <algorithm>

#include "app/game_context.h"
#include "content/resource_manager.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "storage/slot.h"

namespace loom::musicPanel {
namespace {

namespace display = engine::display;
using engine::NodePtr;

constexpr double kJacketX = -225;
constexpr double kTextX = -95;
constexpr double kTextWidth = 430;
constexpr double kTitleWidth = 305;  // up to the ticket
constexpr double kDiffY = 88;
constexpr std::array<double, 3> kDiffX = {-20, 115, 250};
constexpr double kValueY = 22;
constexpr double kDiffLabelY = 47;
constexpr const char* kDiffNames[] = {"EASY", "NORMAL", "HARD"};

std::string art(const std::string& name) {
  return std::string(kDir) + name;
}

NodePtr leftText(engine::Node* parent, const std::string& text, double x, double y,
                 const std::string& font, double size, engine::Color colour = {1, 1, 1, 1}) {
  auto t = display::newText(parent, text, x, y, font, size);
  t->anchorX = 0;
  t->fill = colour;
  return t;
}

// A text node whose picture is drawn once per list and shared by every panel.
NodePtr sharedText(SharedTexts& shared, engine::Node* parent, const std::string& text, double x,
                   double y, const std::string& font, double size) {
  // Font and size belong to the key, because the same words at another size need another picture.
  const std::string key = font + "\n" + std::to_string(size) + "\n" + text;
  auto it = shared.drawn.find(key);
  if (it == shared.drawn.end()) {
    // The model is needed only to get the picture drawn; the map keeps the bitmap after the node
    // is removed.
    auto model = display::newText(nullptr, text, 0, 0, font, size);
    it = shared.drawn.emplace(key, model->bitmap).first;
    model->removeSelf();
  }
  // Created empty so that nothing is drawn for it, then given the text, the shared picture and the
  // picture's size by hand.
  auto t = display::newText(parent, "", x, y, font, size);
  t->text.text = text;
  t->bitmap = it->second;
  if (t->bitmap) t->width = t->bitmap->width, t->height = t->bitmap->height;
  return t;
}

// Long titles shrink to the text column rather than run off the panel.
void fitWidth(engine::Node& text, double width) {
  // Shrinks both axes alike and never enlarges: a title 610 wide in a 305 column gets scale 0.5.
  // The callers anchor their text at the left, so its left edge stays in place.
  if (text.width > width) text.xScale = text.yScale = width / text.width;
}

// Turns a stored value into display text. A missing, null or unexpected value gives "-", which
// showBests relies on to leave out the percent sign.
std::string valueText(const nlohmann::json& bests, const std::string& id, int diff,
                      const char* field) {
  const auto v = localData::readSlot(bests, localData::slot({id, diff, field}, true));
  if (!v || v->is_null()) return "-";
  if (v->is_string()) return v->get<std::string>();
  // Integers are asked for first, since is_number is true for them too and would print 5 as
  // 5.000000.
  if (v->is_number_integer()) return std::to_string(v->get<long long>());
  if (v->is_number()) return std::to_string(v->get<double>());
  return "-";
}

}  // namespace

engine::Color diffTint(int diff) {
  switch (diff) {
    case 1:
      return {216 / 255.0, 246 / 255.0, 184 / 255.0, 1};
    case 2:
      return {251 / 255.0, 222 / 255.0, 191 / 255.0, 1};
    case 3:
      return {253 / 255.0, 190 / 255.0, 207 / 255.0, 1};
    // Any other number gives plain white, which leaves a picture or text untinted.
    default:
      return {1, 1, 1, 1};
  }
}

// Creation order is drawing order here, so the jacket's slot comes before its dim, burst and
// ticket. Position counts from 1 and is fixed in the tap closures, so a panel whose place in the
// list changes has to be built anew.
Panel build(engine::Node* list, const std::string& trackId, const TrackRecord& record, int position,
            const Handlers& handlers, SharedTexts& shared) {
  const Fonts& fonts = gameContext().fonts;
  Panel p;
  p.trackId = trackId;
  p.position = position;
  // Position 1 rests at 36, position 3 at 2 × 300 + 36 = 636.
  p.restY = panelY(position);
  p.group = display::newGroup(list);
  p.group->name = "panel_" + trackId;
  p.group->x = 0;  // the list window is centred on the screen
  p.group->y = p.restY;

  p.body = display::newImage(p.group.get(), art("panel.png"));
  p.body->name = "panelBody";
  // The handler is copied into the closure, so the caller's Handlers need not live on. An empty
  // handler is skipped, yet the tap still returns true.
  p.body->onTap = [on = handlers.onPanel, position](const engine::TapEvent&) {
    if (on) on(position);
    return true;
  };

  auto frame = display::newImage(p.group.get(), art("jacket_frame.png"));
  frame->x = kJacketX;
  // The slot holds the jacket's place among the panel's layers, so a jacket loaded later still
  // lies under the dim.
  p.jacketSlot = display::newGroup(p.group.get());
  p.jacketSlot->x = kJacketX;
  reloadJacket(p);
  p.jacketDim = display::newImage(p.group.get(), art("jacket_dim.png"));
  p.jacketDim->x = kJacketX;
  p.jacketDim->alpha = 0;
  p.jacketDim->isVisible = false;
  p.burst = display::newSprite(p.group.get(), art("panel_anim.png"), {250, 250, 25}, 1000, 1);
  p.burst->x = kJacketX;
  p.burst->isVisible = false;
  // The ticket sits in the panel's top-right corner, clear of the jacket it marks; titles
  // keep left of it.
  p.ticket = display::newImage(p.group.get(), art("ticket.png"));
  p.ticket->name = "ticket";
  p.ticket->x = kTicketX;
  p.ticket->y = kTicketY;
  p.ticket->isVisible = false;

  auto title = resourceManager::getTrackNameText(
      trackId,
      {.parent = p.group.get(), .font = fonts.pheno_bold, .fontSize = 32, .x = kTextX, .y = -100});
  title->name = "title";
  title->anchorX = 0;
  fitWidth(*title, kTitleWidth);
  auto composer = leftText(p.group.get(), record.composer, kTextX, -64, fonts.notosans_regular, 18,
                           {0.78, 0.8, 0.92, 1});
  composer->name = "composer";
  fitWidth(*composer, kTextWidth);

  const engine::Color label{0.55, 0.85, 1.0, 1};
  auto left = [&](const char* text, double x, double y, const std::string& font, double size) {
    auto t = sharedText(shared, p.group.get(), text, x, y, font, size);
    t->anchorX = 0;
    return t;
  };
  left("BEST SCORE", kTextX, -24, fonts.josefin_semi, 16)->fill = label;
  left("ACCURACY", kTextX + 230, -24, fonts.josefin_semi, 16)->fill = label;
  p.score = left("-", kTextX, kValueY, fonts.josefin_bold, 30);
  p.score->name = "bestScore";
  p.rate = left("-", kTextX + 230, kValueY, fonts.josefin_bold, 30);
  p.rate->name = "bestRate";

  // Difficulties count from 1 for the handlers and node names, while the arrays count from 0.
  for (int d = 1; d <= 3; ++d) {
    const size_t i = static_cast<size_t>(d - 1);
    auto button = display::newImage(p.group.get(), art("diff_button.png"));
    button->name = "diff" + std::to_string(d);
    button->x = kDiffX[i];
    button->y = kDiffY;
    button->onTap = [on = handlers.onDiff, position, d](const engine::TapEvent&) {
      if (on) on(position, d);
      return true;
    };
    auto highlight = display::newImage(p.group.get(), art("diff_highlight.png"));
    highlight->x = kDiffX[i];
    highlight->y = kDiffY;
    highlight->isVisible = false;
    auto name = sharedText(shared, p.group.get(), kDiffNames[i], kDiffX[i], kDiffLabelY,
                           fonts.josefin_semi, 13);
    name->name = "diffName" + std::to_string(d);
    name->fill = diffTint(d);
    // The picture is picked by the record's own entry: "7" would load level/7.png.
    auto level = display::newImage(p.group.get(), art("level/" + record.diff[i] + ".png"));
    level->name = "level" + std::to_string(d);
    level->x = kDiffX[i];
    level->y = kDiffY;
    p.diffButton[i] = button;
    p.diffHighlight[i] = highlight;
    p.level[i] = level;
  }
  return p;
}

void reloadJacket(Panel& p) {
  // Walks a copy of the list, because removeSelf takes the node out of children during the loop.
  for (auto& c : std::vector<NodePtr>(p.jacketSlot->children)) c->removeSelf();
  const std::string file = resourceManager::jacketFileName(p.trackId);
  NodePtr img;
  if (resourceManager::isFileExists(file))
    img = display::newImageRect(p.jacketSlot.get(), file, kJacketSize, kJacketSize,
                                engine::Dir::Documents);
  // Covers both a file that is not there and one that yields no picture; in the second case the
  // empty node goes first.
  if (!img || !img->bitmap) {
    if (img) img->removeSelf();
    img = display::newImageRect(p.jacketSlot.get(), kUnknownJacket, kJacketSize, kJacketSize);
  }
  img->name = "jacket";
  p.jacket = img;
}

void showBests(Panel& p, const nlohmann::json& bests, int diff, bool animate) {
  const std::string score = valueText(bests, p.trackId, diff, "score");
  std::string rate = valueText(bests, p.trackId, diff, "rate");
  if (rate != "-") rate += "%";
  display::setText(*p.score, score);
  display::setText(*p.rate, rate);
  for (const NodePtr& n : {p.score, p.rate}) {
    auto& tweens = engine::Engine::current().tweens();
    // Ends a rise still running from the last change and puts the value at rest. The tween below
    // takes the current state as its goal, so a half-risen value would otherwise become the new
    // resting place.
    tweens.cancelNode(*n);
    n->y = kValueY;
    n->alpha = 1;
    if (!animate) continue;
    // From these values to the resting ones: y runs from 52 up to 22 while alpha runs from 0 to 1.
    tweens.from(n, {.to = {.y = kValueY + 30, .alpha = 0},
                    .time = 500,
                    .easing = engine::Easing::OutCubic,
                    .tag = "musicSelectBests"});
  }
}

}  // namespace loom::musicPanel
