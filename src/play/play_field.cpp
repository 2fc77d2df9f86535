// What the play draws: the field, the notes, the judgement and combo displays, the effects,
// the gate's glide, the top bar and the debug displays.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/game_context.h"
#include "app/watch_mark.h"
#include "content/resource_manager.h"
#include "engine/display.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "play/play_scene_impl.h"

namespace loom {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
namespace display = engine::display;

constexpr const char* kDir = "res/graphics/playScene/";

engine::Tweens& tweens() {
  return Engine::current().tweens();
}

// Lanes 5 and 6 are the stream lanes and lane 7 is the gate; the image choices below and the
// button layout in buildField rest on this numbering.
bool isStream(int lane) {
  return lane == 5 || lane == 6;
}
std::string noteImage(int lane) {
  return lane == 7 ? "gateNote.png" : isStream(lane) ? "streamNote.png" : "note.png";
}
std::string bodyImage(int lane) {
  return lane == 7 ? "gateLong.png" : isStream(lane) ? "streamLong.png" : "long.png";
}
std::string suffix(int lane) {
  return lane == 7 ? "_gate" : isStream(lane) ? "_stream" : "";
}

}  // namespace

NodePtr PlayScene::image(engine::Node* parent, const std::string& file, double x, double y) {
  auto n = display::newImage(parent, kDir + file);
  n->x = x;
  n->y = y;
  return n;
}

// The returned node is borrowed from the member that owns it, so buildField must have created the
// three groups before anything asks for one.
engine::Node* PlayScene::groupFor(int lane) {
  switch (lanePlace(lane).group) {
    case LaneGroup::Left:
      return left_.get();
    case LaneGroup::Right:
      return right_.get();
    default:
      return centre_.get();
  }
}

// The group's enum value is used as the index, so it has to agree with buildField, which stores
// the left layer at 0, the right at 1 and the centre at 2.
engine::Node* PlayScene::notesFor(int lane) {
  return noteLayers_[static_cast<size_t>(lanePlace(lane).group)].get();
}

// Creation order is drawing order here: background, decoration, feedback, lane groups, judgement
// line. Inside each lane group the order is tracks, beams and buttons, then the notes' layer, then
// the effects. Moving a block changes what covers what.
void PlayScene::buildField() {
  field_ = display::newGroup(screen_.get());
  image(field_.get(), "background.png", 360, 640);

  // Decoration drifting behind the lanes, kept well below the notes' brightness so the notes
  // stay the brightest things in the lanes.
  for (int i = 0; i < 5; ++i) {
    // Five rockets stand at x 70, 215, 360, 505 and 650, alternating between y 180 and 440.
    // moveDecoration repeats this y formula as the middle of their swing, so the two must be
    // changed together.
    auto rocket = image(field_.get(), "deco_rocket_" + std::to_string(i + 1) + ".png", 70 + i * 145,
                        180 + (i % 2) * 260);
    rocket->alpha = 0.16;
    decoration_.push_back(rocket);
  }
  for (int i = 0; i < 5; ++i) {
    auto star = image(field_.get(), "deco_star.png", 40 + i * 160, 120 + (i % 3) * 210);
    star->blendMode = engine::BlendMode::Add;
    star->alpha = 0.22;
    // The order of the pushes matters: moveDecoration knows the kinds by index alone, with rockets
    // at 0 to 4, stars at 5 to 9 and streaks from 10.
    decoration_.push_back(star);
  }
  for (int i = 0; i < 5; ++i) {
    auto streak = image(field_.get(), "deco_streak.png", 100 + i * 130, 300 + (i % 2) * 300);
    streak->alpha = 0.14;
    streak->blendMode = engine::BlendMode::Screen;
    decoration_.push_back(streak);
  }

  // The judgement and the combo lie under the lanes: the notes are always drawn over them, and
  // translucent they never hide a note in the middle lanes.
  feedback_ = display::newGroup(field_.get());
  feedback_->name = "feedback";
  comboGroup_ = display::newGroup(feedback_.get());
  comboGroup_->alpha = 0.7;

  left_ = display::newGroup(field_.get());
  left_->x = kLeftClosed, left_->y = 420;
  right_ = display::newGroup(field_.get());
  right_->x = kRightClosed, right_->y = 420;
  centre_ = display::newGroup(field_.get());
  centre_->x = 360, centre_->y = 420;
  centre_->alpha = 0;
  // The gate lane starts out hidden; gateGlide makes it visible and moveGate fades it in.
  centre_->isVisible = false;

  for (int lane = 1; lane <= PLAY_LANES; ++lane) {
    engine::Node* g = groupFor(lane);
    const double x = lanePlace(lane).offset;
    auto track = display::newImage(g, std::string(kDir) + "lane" + suffix(lane) + ".png");
    // With anchorY at 1 the image's bottom edge sits on the judgement position and the track
    // reaches upwards from there.
    track->x = x, track->y = judgePos, track->anchorY = 1;
    track->name = "lane_" + std::to_string(lane);
    LaneVisual& lv = lanes_[lane];
    lv.beam = display::newImage(g, std::string(kDir) + "keybeam" + suffix(lane) + ".png");
    lv.beam->x = x, lv.beam->y = judgePos, lv.beam->anchorY = 1, lv.beam->alpha = 0;
    lv.beam->blendMode = engine::BlendMode::Add;
    const std::string kind = lane == 7 ? "gate" : isStream(lane) ? "stream" : "lane";
    lv.buttonBox = display::newGroup(g);
    lv.buttonBox->name = "button_" + std::to_string(lane);
    // The groups stand at y 420, so the stream buttons land at 1160 on the field and the others at
    // 960. The box carries the position and the glide's scaling, while the images inside keep
    // their own scale for the press animation.
    lv.buttonBox->x = x, lv.buttonBox->y = isStream(lane) ? 740 : 540;
    lv.button = image(lv.buttonBox.get(), "button_" + kind + ".png", 0, 0);
    lv.buttonPressed = image(lv.buttonBox.get(), "button_" + kind + "_pressed.png", 0, 0);
    // The pressed picture lies over the normal one and stays transparent until a press raises its
    // alpha.
    lv.buttonPressed->alpha = 0;
  }
  image(field_.get(), "judgeline.png", 360, 840);
  // The note layers are children of the lane groups, so the notes travel with their lanes when the
  // gate opens or closes without moveNotes having to know about it.
  noteLayers_[0] = display::newGroup(left_.get());
  noteLayers_[1] = display::newGroup(right_.get());
  noteLayers_[2] = display::newGroup(centre_.get());
  // Effects above the notes' layers.
  for (int lane = 1; lane <= PLAY_LANES; ++lane) {
    engine::Node* g = groupFor(lane);
    LaneVisual& lv = lanes_[lane];
    const std::string hit = isStream(lane) ? "hit_red.png" : "hit_blue.png";
    lv.hit = display::newSprite(g, kDir + hit, {200, 200, 16}, 550, 1);
    lv.hit->x = lanePlace(lane).offset, lv.hit->y = judgePos, lv.hit->isVisible = false;
    lv.hit->blendMode = engine::BlendMode::Add;
    // The callback is stored in the sprite that the node itself owns. Capturing the NodePtr would
    // make the node keep itself alive, so it holds a weak reference and does nothing once the node
    // is gone.
    engine::NodeRef hitRef = lv.hit;
    lv.hit->sprite->onEnded = [hitRef] {
      if (auto h = hitRef.lock()) h->isVisible = false;
    };
    lv.longFx = display::newSprite(g, std::string(kDir) + "long_fx.png", {200, 200, 16}, 550, 0);
    lv.longFx->x = lanePlace(lane).offset, lv.longFx->y = judgePos, lv.longFx->alpha = 0;
    lv.longFx->blendMode = engine::BlendMode::Add;
  }
  judgeImage_ = nullptr;
}

// The index is the note's place in the chart lane's note list. moveNotes looks up the timing
// through it at every move, so the node itself stores no time.
void PlayScene::noteCreated(int lane, size_t index) {
  auto n = display::newImage(notesFor(lane), kDir + noteImage(lane));
  n->x = lanePlace(lane).offset;
  n->y = -1000;  // out of sight until its first move
  n->name = "note_" + std::to_string(lane);
  shorts_.push_back({lane, index, n});
}

void PlayScene::noteRemoved(int lane, size_t index) {
  for (auto& s : shorts_)
    if (s.lane == lane && s.index == index && s.node) {
      s.node->removeSelf();
      s.node.reset();
    }
  // Resetting the node above marks the entry and this drops it. No entry may stay behind without a
  // node, because moveNotes uses s.node unchecked. A lane and index that match nothing leave the
  // list as it was.
  std::erase_if(shorts_, [](const ShortVisual& s) { return !s.node; });
}

// A long note is a pair of neighbouring markers in the lane's hold list: start is the index of its
// head and start + 1 that of its tail.
void PlayScene::longCreated(int lane, size_t start) {
  LongVisual lv{lane, start};
  lv.group = display::newGroup(notesFor(lane));
  // Only the group gets the lane's x; body, tail and head stay at 0 within it. They are created in
  // that order, so the head is drawn on top.
  lv.group->x = lanePlace(lane).offset;
  lv.body = display::newImage(lv.group.get(), kDir + bodyImage(lane));
  // The body has no length until moveNotes has placed both ends, so it stays hidden until then.
  lv.body->isVisible = false;
  lv.tail = display::newImage(lv.group.get(), kDir + noteImage(lane));
  lv.head = display::newImage(lv.group.get(), kDir + noteImage(lane));
  lv.head->y = lv.tail->y = -1000;
  longs_.push_back(std::move(lv));
}

void PlayScene::longEnded(int lane, size_t start) {
  for (auto& l : longs_)
    if (l.lane == lane && l.start == start && l.group) {
      // Removing the group takes the body, head and tail off the screen with it.
      l.group->removeSelf();
      l.group.reset();
    }
  std::erase_if(longs_, [](const LongVisual& l) { return !l.group; });
  LaneVisual& v = lanes_[lane];
  if (v.longFx) {
    // An earlier tween on the effect is dropped first, so that it cannot compete with this fade
    // over alpha.
    tweens().cancelNode(*v.longFx);
    tweens().to(v.longFx, {.to = {.alpha = 0}, .time = 100});
  }
  // Clearing the flag lets the next long note in this lane start with a hit flash again.
  v.longFxRunning = false;
}

// Each position is worked out afresh from the play clock and the current speed, not added up from
// frame to frame. Uneven frames therefore cause no drift, a pause holds the notes still, and a
// changed speed factor moves the notes already on screen at once.
void PlayScene::moveNotes() {
  const double clock = core_->clock();
  const double factor = noteSpeedFactor_;
  for (auto& s : shorts_) {
    double t = core_->chart().lane(s.lane).note[s.index].timing;
    s.node->y = noteFieldY(t, clock, noteSpeed_, factor);
  }
  for (auto& l : longs_) {
    const auto& holds = core_->chart().lane(l.lane).hold;
    const double start = holds[l.start].timing, finish = holds[l.start + 1].timing;
    if (clock > finish) {
      l.head->isVisible = l.tail->isVisible = false;  // the body goes with the end check
    }
    double headY = noteFieldY(start, clock, noteSpeed_, factor);
    double tailY = noteFieldY(finish, clock, noteSpeed_, factor);
    l.head->y = headY;
    // The flag makes the dimming happen once, when the head first reaches the line.
    if (headY >= judgePos && !l.headOnLine) {
      l.headOnLine = true;
      l.head->alpha = 0.4;
    }
    l.tail->y = tailY;
    const double span = headY - tailY;
    l.body->isVisible = span > 0;
    if (span > 0) {
      // The body is stretched to exactly the span between head and tail.
      l.body->y = (headY + tailY) / 2;
      // With the head at 400, the tail at 100 and an image 60 high, the centre is 250 and the
      // scale 5. An image without height keeps scale 1, which avoids a division by zero.
      l.body->yScale = l.body->height > 0 ? span / l.body->height : 1;
    }
  }
}

void PlayScene::moveDecoration() {
  // The clock is turned into seconds; without a core the decoration rests at its phase for time 0.
  const double t = core_ ? core_->clock() / 1000.0 : 0;
  for (size_t i = 0; i < decoration_.size(); ++i) {
    auto& d = decoration_[i];
    if (i < 10) {
      const double base = i < 5 ? 180 + (i % 2) * 260 : 120 + (i % 3) * 210;
      // Speed and phase both depend on i, so the pieces do not swing in step. Rockets move up to
      // 14 units either way, stars up to 8.
      d->y = base + std::sin(t * (0.6 + 0.13 * i) + i) * (i < 5 ? 14 : 8);
    } else {
      d->rotation += 0.15 + 0.05 * (i % 3);
    }
  }
}

// Keeps the offset for the judged call that belongs to the same press, so it has to arrive before
// that call.
void PlayScene::pressJudged(int /*lane*/, int /*grade*/, double offsetMs) {
  pressOffset_ = offsetMs;
}

// Takes one judgement through the whole display: the record list, FAST or SLOW, the grade, the
// combo, the top bar, the gauge and the lane's effect. Short notes and long notes part only at the
// effect.
void PlayScene::judged(int lane, int grade, JudgeKind kind) {
  judgements_.push_back(
      {lane, grade, kind, kind == JudgeKind::Short ? pressOffset_ : std::nullopt});
  showFastSlow(kind == JudgeKind::Short && (grade == WHITE || grade == YELLOW) ? pressOffset_
                                                                               : std::nullopt);
  // The offset belongs to one press. Left in place, it would show up again at the next short
  // judgement that had no press of its own.
  pressOffset_.reset();
  showJudgement(grade);
  showCombo();
  refreshTopBar(grade);
  if (rules_.isStory) refreshGauge();
  LaneVisual& v = lanes_[lane];
  auto playHit = [&v] {
    if (!v.hit) return;
    v.hit->isVisible = true;
    display::setSpriteFrame(*v.hit, 0);
    // Going back to frame 0 and clearing the playing flag makes a flash that is still running
    // start over, so quick presses in one lane each show their own.
    v.hit->sprite->playing = false;
    display::playSprite(*v.hit);
  };
  if (kind == JudgeKind::Short) {
    if (grade != RED) playHit();
    return;
  }
  if (grade == BLUE) {
    // A long note is judged repeatedly while it is held: the first BLUE flashes, and further ones
    // only keep the steady effect running. After any other grade the next BLUE flashes again.
    if (!v.longFxRunning) playHit();
    v.longFxRunning = true;
    // A fade begun by an earlier grade could still be pulling alpha down, so it is stopped before
    // the effect is shown in full.
    tweens().cancelNode(*v.longFx);
    v.longFx->alpha = 1;
    display::playSprite(*v.longFx);
  } else {
    v.longFxRunning = false;
    tweens().cancelNode(*v.longFx);
    tweens().to(v.longFx, {.to = {.alpha = 0}, .time = 100});
  }
}

void PlayScene::showJudgement(int grade) {
  if (judgeImage_) judgeImage_->removeSelf();
  judgeImage_ = image(feedback_.get(), std::string(gradeImage(grade)), 360, 440);
  judgeImage_->alpha = 0.8;
  judgeImage_->xScale = judgeImage_->yScale = 1.2;
  // The grade shrinks from 1.2 to its normal size in 200 ms. The fade's delay adds the same 200,
  // so the hold time counts from the end of the shrink.
  tweens().to(judgeImage_, {.to = {.xScale = 1.0, .yScale = 1.0}, .time = 200});
  // Gone in a break, so no grade stands over the lanes for long.
  tweens().to(judgeImage_,
              {.to = {.alpha = 0}, .time = kJudgementFadeMs, .delay = kJudgementHoldMs + 200});
}

// FAST or SLOW over the grade of a press that was not on time; any other judgement clears it.
void PlayScene::showFastSlow(std::optional<double> offsetMs) {
  // The old text goes before any check, so a judgement with no offset, or the option being off,
  // also clears it.
  if (fastSlowText_) fastSlowText_->removeSelf();
  fastSlowText_ = nullptr;
  if (!fastSlowOn_ || !offsetMs || *offsetMs == 0) return;
  // The sign tells the side: -12 is a press 12 ms early and shows FAST, 12 shows SLOW, and exactly
  // 0 has already returned above.
  const bool early = *offsetMs < 0;
  fastSlowText_ = display::newText(feedback_.get(), early ? "FAST" : "SLOW", 360, 372,
                                   gameContext().fonts.josefin_bold, 34);
  fastSlowText_->name = "fastSlow";
  fastSlowText_->fill = early ? engine::Color{0.4, 0.78, 1, 1} : engine::Color{1, 0.5, 0.42, 1};
  tweens().to(fastSlowText_,
              {.to = {.alpha = 0}, .time = kJudgementFadeMs, .delay = kJudgementHoldMs + 200});
}

void PlayScene::showCombo() {
  // The loop runs over a copy, because removeSelf changes the list of children being walked.
  for (auto c : std::vector<NodePtr>(comboGroup_->children)) c->removeSelf();
  tweens().cancelNode(*comboGroup_);
  const int combo = core_->combo();
  // The return comes after the clearing, so a broken combo wipes the old digits and a combo of 1
  // or 2 shows nothing.
  if (combo < 3) return;
  const std::string digits = std::to_string(combo);
  // Digits stand 82 units apart, centred on 360: for 123 the first is at 278 and the others at 360
  // and 442.
  const double first = 360 - (static_cast<double>(digits.size()) - 1) * 82 / 2;
  image(comboGroup_.get(), "text_combo.png", 360, 530);
  for (size_t i = 0; i < digits.size(); ++i)
    image(comboGroup_.get(), std::string("text_") + digits[i] + ".png", first + 82.0 * i, 610);
  comboGroup_->y = 20;
  tweens().to(comboGroup_, {.to = {.y = 0.0}, .time = 200});
}

// The play kind shapes the bar: an event shows its title straight from the request, other plays
// get the name through the resource manager plus the composer, and only a mission gets a gauge.
void PlayScene::buildTopBar() {
  GameContext& g = gameContext();
  const PlayData& pd = g.playData;
  const PlayKind kind = playKind(pd);
  topBar_ = display::newGroup(screen_.get());
  topBar_->x = 360, topBar_->y = 50;
  image(topBar_.get(), "upperdim.png", 0, 0);
  if (kind == PlayKind::Event) {
    // tutorialRequest sets no display name, so its title comes from trackName through this
    // fallback.
    auto title =
        display::newText(topBar_.get(), pd.trackDisplayName.value_or(pd.trackName.value_or("")), 0,
                         0, g.fonts.notosans_bold, 30);
    title->y = -15;
  } else {
    resourceManager::TrackNameParams p;
    p.parent = topBar_.get();
    p.x = 0, p.y = -15, p.fontSize = 30;
    p.font = g.fonts.notosans_bold;
    resourceManager::getTrackNameText(pd.trackName.value_or(""), p);
    display::newText(topBar_.get(), pd.composerName.value_or(""), 0, 15, g.fonts.notosans_regular,
                     15);
  }
  scoreText_ = display::newText(topBar_.get(), "GET READY", 300, -15, g.fonts.josefin_bold, 25);
  // Anchored at the right edge, so a score that gains digits grows to the left and stays on
  // screen.
  scoreText_->anchorX = 1;
  // One "GET READY" (in the score's place); the rate line fills in with the first judgement.
  rateText_ = display::newText(topBar_.get(), " ", 300, 15, g.fonts.josefin_semi, 15);
  rateText_->anchorX = 1;
  rateText_->isVisible = false;
  pauseButton_ = image(topBar_.get(), "back.png", -300, 0);
  if (pd.isEvent == std::string(TUTORIAL_EVENT)) {
    pauseButton_->isVisible = false;  // the tutorial cannot be paused by touch
  } else {
    // The handler returns true even when it does not pause.
    pauseButton_->onTap = [this](const engine::TapEvent&) {
      if (gameContext().gateOpen() && !paused_) pause();
      return true;
    };
  }
  if (kind == PlayKind::Mission) {
    image(topBar_.get(), "gauge_bg.png", 0, 50);
    gaugeFill_ = image(topBar_.get(), "gauge_fill.png", 0, 50);
    gaugeText_ = display::newText(topBar_.get(), "", 0, 50, g.fonts.josefin_bold, 15);
    refreshGauge();
  }
}

// Reads the score from the core and the rate from the play record, so both must already include
// this judgement when it is called.
void PlayScene::refreshTopBar(int grade) {
  firstJudgement_ = false;
  display::setText(*scoreText_, std::to_string(core_->score()));
  display::setText(*rateText_, gameContext().playData.rate.value_or("0") + " %");
  rateText_->isVisible = true;
  // A RED makes the texts drop in from 10 units above, any other grade makes them rise from 10
  // below.
  const double from = grade == RED ? -10 : 10;
  for (const NodePtr& t : {scoreText_, rateText_}) {
    tweens().cancelNode(*t);
    const double rest = t == scoreText_ ? -15 : 15;
    // from() ends at the value the node has now. A tween cancelled halfway leaves y off its place,
    // so the resting y is restored first; -15 and 15 are the positions given in buildTopBar.
    t->y = rest;
    tweens().from(t, {.to = {.y = rest + from}, .time = 150, .easing = Easing::OutCubic});
  }
}

// Watch mode says so while it runs, under the top bar where no lane is busy yet.
void PlayScene::showWatchMark() {
  // The mark is made once; a repeated call, or one before the top bar exists, does nothing.
  if (watchMark_ || !topBar_) return;
  watchMark_ = newWatchMark(
      topBar_.get(), gameContext().playData.watchMode.value_or(std::string(AUTOPLAY_WATCH)), 0, 84);
}

void PlayScene::refreshGauge() {
  // Only missions have the gauge nodes, so other plays return here, as does a call made before the
  // core exists.
  if (!gaugeFill_ || !core_) return;
  const double gauge = core_->gauge();
  // The fill shows from its left edge up to (gauge / 100) × 500 units.
  const double w = gaugeFill_->width > 0 ? gaugeFill_->width : 500;
  // The mask is placed by its centre. At gauge 40 and width 500 it is 200 wide and centred at
  // -150, which covers -250 to -50, the left 40 percent.
  display::setMask(*gaugeFill_, gauge / 100.0 * w, gaugeFill_->height + 2,
                   -w / 2 + gauge / 100.0 * w / 2, 0);
  // Rounded down, so 99.9 reads 99% and a full 100% is shown only when the gauge has reached it.
  display::setText(*gaugeText_, std::to_string(static_cast<int>(std::floor(gauge))) + "%");
}

// The glide runs on the play clock from the moment it starts to the pair's end, where the gate
// settles: a pause holds it, and the lanes (with the notes in them) never jump.
void PlayScene::gateGlide(bool opening, double duration) {
  const double clock = core_->clock();
  // The end used when no marker pair finishes at or after the present clock.
  double until = clock + duration * 0.75;
  const auto& markers = core_->chart().lane(bmsReader::GATE_MARKER_LANE).hold;
  // Markers come in pairs, so the loop steps by two and passes over a last marker without a
  // partner. With pairs ending at 1000 and 5000 and the clock at 4200, the glide ends at 5000.
  for (size_t i = 0; i + 1 < markers.size(); i += 2)
    if (markers[i + 1].timing >= clock) {
      until = markers[i + 1].timing;
      break;
    }
  glide_ = {
      .active = true, .opening = opening, .from = clock, .until = until, .duration = duration};
  // moveGate changes only alpha, so the group has to be visible before an opening fade can be
  // seen.
  centre_->isVisible = true;
}

// Reaching the end does not stop the glide: the lanes hold their final place until gateSettled
// clears the active flag.
void PlayScene::moveGate() {
  if (!glide_.active) return;
  const double clock = core_->clock();
  const double span = glide_.until - glide_.from;
  // A span of zero or less counts as finished, which avoids dividing by it.
  const double t = span > 0 ? std::clamp((clock - glide_.from) / span, 0.0, 1.0) : 1.0;
  // Eased in and out: the lanes start and stop without a jerk under the notes falling in them.
  const double eased = engine::ease(Easing::InOutSine, t);
  gateOpen_ = glide_.opening ? eased : 1 - eased;
  // The fade is measured against the given duration, not the span to the marker. For 800 ms the
  // gate lane appears within 100 ms when opening and disappears over 400 ms when closing.
  const double fade = glide_.duration * (glide_.opening ? 1.0 / 8 : 1.0 / 2);
  const double shown = fade > 0 ? std::clamp((clock - glide_.from) / fade, 0.0, 1.0) : 1.0;
  centre_->alpha = glide_.opening ? shown : 1 - shown;
  placeGroups();
}

// Sets the exact end state whatever the glide had reached, so a late or skipped frame cannot leave
// the lanes partly open.
void PlayScene::gateSettled(bool open) {
  glide_.active = false;
  gateOpen_ = open ? 1 : 0;
  centre_->alpha = open ? 1 : 0;
  centre_->isVisible = open;
  placeGroups();
  // The touch areas depend on whether the gate is open, so the drawn ones are renewed here.
  if (debug_) drawTouchAreas();
}

// Turns gateOpen_, from 0 for closed to 1 for open, into the places of the side groups. Tracks,
// buttons, notes and effects are their children and follow along.
void PlayScene::placeGroups() {
  left_->x = leftGroupX(gateOpen_);
  right_->x = rightGroupX(gateOpen_);
  // The scale goes on the box because lightLane and dimLane set the scale of the images inside it;
  // on the same node the two would overwrite each other.
  for (int lane : {5, 6})
    if (auto& box = lanes_[lane].buttonBox) box->xScale = streamButtonScale(gateOpen_);
}

void PlayScene::buildDebug() {
  debugAreas_ = display::newGroup(screen_.get());
  drawTouchAreas();
  const auto& fonts = gameContext().fonts;
  engine::TextStyle s;
  s.font = fonts.notosans_regular;
  s.fontSize = 16;
  s.text = " ";
  debugLanes_ = display::newText(screen_.get(), s);
  debugLanes_->anchorX = debugLanes_->anchorY = 0;
  debugLanes_->x = 10, debugLanes_->y = 110;
  if (showFps_) {
    debugFps_ = display::newText(screen_.get(), s);
    debugFps_->anchorX = debugFps_->anchorY = 0;
    debugFps_->x = 10, debugFps_->y = 300;
  }
}

void PlayScene::drawTouchAreas() {
  if (!debugAreas_) return;
  for (auto c : std::vector<NodePtr>(debugAreas_->children)) c->removeSelf();
  // Indexed by lane number, so entry 0 is only a filler.
  static const engine::Color colours[8] = {{},
                                           {0.3, 0.6, 1, 1},
                                           {0.3, 1, 0.6, 1},
                                           {1, 0.8, 0.3, 1},
                                           {1, 0.4, 0.4, 1},
                                           {0.7, 0.4, 1, 1},
                                           {0.4, 1, 1, 1},
                                           {1, 1, 1, 1}};
  // Uses the same gate state as onTouch, so the rectangles show what a touch would hit; without a
  // core the gate counts as closed.
  for (const TouchArea& a : touchAreas(core_ && core_->gateOpen())) {
    // A rectangle is given by centre and size: an area from x 0 to 180 becomes centre 90, width
    // 180.
    auto r = display::newRect(debugAreas_.get(), (a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2, a.x1 - a.x0,
                              a.y1 - a.y0);
    r->fill = colours[a.lane];
    r->fill.a = 0.25;
    r->alpha = 0.8;
  }
}

// lastFrameTime_ must still hold the previous frame's time when this runs, or the measured step
// would be zero.
void PlayScene::refreshDebug(double now) {
  if (debugLanes_) {
    std::string text;
    for (int lane = 1; lane <= PLAY_LANES; ++lane)
      text += "Line " + std::to_string(lane) + " : " + (core_->held(lane) ? " TRUE" : " FALSE") +
              (lane < PLAY_LANES ? "\n" : "");
    display::setText(*debugLanes_, text);
  }
  if (debugFps_) {
    const double dt = std::floor(now - lastFrameTime_);
    // Whole milliseconds are used, so a frame of 16.7 ms counts as 16 and reads 62. A step under 1
    // ms gives 0 instead of a division by zero.
    const long n = dt > 0 ? static_cast<long>(std::floor(1000.0 / dt)) : 0;
    fpsSum_ += n;
    fpsCount_ += 1;
    const long avg = fpsCount_ > 0 ? fpsSum_ / fpsCount_ : 0;
    display::setText(*debugFps_, "Current FPS = " + std::to_string(n) +
                                     " / 60f AVERAGE = " + std::to_string(avg));
    // The average starts over after 60 samples, so it follows recent frames and not the whole
    // play.
    if (fpsCount_ >= 60) fpsSum_ = 1, fpsCount_ = 1;
  }
}

}  // namespace loom
