/*
 * Shows how early or late the last play's presses were: a summary strip on the screen, and a
 * window with the histogram, counts, spread and accuracy per lane. attachSummary adds the strip,
 * whose tap passes the timing to open, along with a watch action when a replay is kept. The shared
 * sceneDepth is 1 while the screen is in front and 2 while the window is up. Button callbacks hold
 * weak references and do nothing once their target has gone.
 */
#include "scenes/timing_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "play/play_review.h"
#include "play/replay_watch.h"
#include "scenes/window_parts.h"

namespace loom::timingWindow {
namespace {

namespace display = engine::display;
using engine::NodePtr;
using namespace windowParts;

// The first two are the chart's centre, so it spans x 60 to 660 and y 330 to 610.
constexpr double kChartX = 360, kChartY = 470, kChartW = 600, kChartH = 280;
// Lanes as they lie on the screen, left to right.
constexpr int kScreenLanes[] = {1, 5, 2, 7, 3, 6, 4};

std::string signedMs(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f ms", ms);
  return text;
}

// Early and late count alike, by distance from zero. A bar takes one colour from its bin's centre
// even where the bin straddles a window's edge. judgeMode indexes the table unchecked, so the
// caller must pass a valid one.
engine::Color zoneColour(double centreMs, int judgeMode) {
  const auto& w = judgeBalance[judgeMode].time;
  const double a = std::abs(centreMs);
  if (a <= w[BLUE]) return {0.35, 0.75, 1, 1};
  if (a <= w[WHITE]) return {0.92, 0.94, 1, 1};
  return {1, 0.85, 0.3, 1};
}

struct State {
  Window window;
  bool closing = false;
  void close() {
    // `closing` makes a second tap during the fade do nothing.
    if (closing || !gameContext().gateOpen()) return;
    closing = true;
    window.back();
    fadeAway(window.view, 200);
  }
};

void drawHistogram(engine::Node* root, const TimingStats& s, int judgeMode) {
  const Fonts& f = gameContext().fonts;
  auto frame = display::newRect(root, kChartX, kChartY, kChartW, kChartH);
  frame->fill = {0.05, 0.08, 0.16, 0.85};
  frame->stroke = {0.45, 0.85, 1, 0.5};
  frame->strokeWidth = 2;
  frame->name = "histogram";
  // At least 1, so a play without presses does not divide by zero. The fullest bin is 240 high and
  // one with half its presses 120, all standing on y 600.
  const int most = std::max(1, *std::max_element(s.histogram.begin(), s.histogram.end()));
  const double barW = kChartW / kTimingBins;
  const double base = kChartY + kChartH / 2 - 10;
  for (int i = 0; i < kTimingBins; ++i) {
    // The offset at the middle of bin i: with a range of 100 ms and 20 bins, bin 0 is centred on
    // -95 ms and bin 19 on +95 ms.
    const double centre = -s.rangeMs + (i + 0.5) * 2 * s.rangeMs / kTimingBins;
    const double h = (kChartH - 40) * s.histogram[i] / most;
    if (h <= 0) continue;
    auto bar =
        display::newRect(root, kChartX - kChartW / 2 + (i + 0.5) * barW, base - h / 2, barW - 4, h);
    bar->fill = zoneColour(centre, judgeMode);
    bar->name = "bin" + std::to_string(i);
  }
  auto zero = display::newRect(root, kChartX, kChartY, 2, kChartH);
  zero->fill = {1, 1, 1, 0.6};
  if (s.presses > 0) {
    // A mean beyond the range is held at the chart's edge. A mean of half the range lands at 360 +
    // 0.5 * 300 = 510.
    const double meanX = kChartX + std::clamp(s.meanMs / s.rangeMs, -1.0, 1.0) * kChartW / 2;
    auto mean = display::newRect(root, meanX, kChartY, 3, kChartH);
    mean->fill = {1, 0.45, 0.6, 0.9};
    mean->name = "meanLine";
  }
  const double labelY = kChartY + kChartH / 2 + 24;
  const int range = static_cast<int>(s.rangeMs);
  text(root, "-" + std::to_string(range) + " ms", kChartX - kChartW / 2 + 50, labelY,
       f.josefin_semi, 20);
  text(root, "0", kChartX, labelY, f.josefin_semi, 20);
  text(root, "+" + std::to_string(range) + " ms", kChartX + kChartW / 2 - 50, labelY,
       f.josefin_semi, 20);
  auto early = text(root, "EARLY", kChartX - kChartW / 2 + 55, kChartY - kChartH / 2 - 22,
                    f.josefin_bold, 22);
  early->fill = {0.45, 0.8, 1, 1};
  auto late = text(root, "LATE", kChartX + kChartW / 2 - 50, kChartY - kChartH / 2 - 22,
                   f.josefin_bold, 22);
  late->fill = {1, 0.55, 0.45, 1};
}

// A framed text control: tap and Enter run `press`.
NodePtr textButton(Window& w, engine::Node* root, const std::string& label, double y, double width,
                   const std::string& name, std::function<void()> press) {
  auto box = display::newRect(root, 360, y, width, 84);
  box->fill = {0.12, 0.2, 0.4, 0.9};
  box->stroke = {0.45, 0.85, 1, 0.8};
  box->strokeWidth = 2;
  box->name = name;
  text(root, label, 360, y, gameContext().fonts.josefin_bold, 28)->name = name + "Text";
  box->onTap = [press](const engine::TapEvent&) {
    press();
    return true;
  };
  w.layer->add({box, press});
  return box;
}

}  // namespace

std::string summary(const TimingStats& s) {
  if (s.presses == 0) return "no timed presses";
  return "FAST " + std::to_string(s.early) + "   SLOW " + std::to_string(s.late) + "   mean " +
         signedMs(s.meanMs);
}

OptionWindowPtr open(const TimingStats& s, std::function<void()> watch) {
  const Fonts& f = gameContext().fonts;
  auto st = std::make_shared<State>();
  // State holds the window whose buttons hold these callbacks, so a strong pointer in them would
  // close a cycle of ownership.
  std::weak_ptr<State> weak = st;
  auto close = [weak] {
    if (auto p = weak.lock()) p->close();
  };
  st->window =
      windowParts::open("timingWindow", "res/graphics/option/background.png", 300, st, close);
  Window& w = st->window;
  engine::Node* root = w.view.get();
  const int judgeMode = [&] {
    // An unset or unknown mode falls back to EASY, because zoneColour uses it as an index.
    const int m = gameContext().playData.judgeMode.value_or(EASY);
    return isJudgeMode(m) ? m : EASY;
  }();

  // The result stays beneath: a panel of its own keeps its texts from showing through.
  auto panel = display::newRect(root, 360, 640, 650, 1180);
  panel->fill = {0.03, 0.05, 0.13, 0.97};
  text(root, "TIMING", 360, 170, f.josefin_bold, 56);
  drawHistogram(root, s, judgeMode);

  auto counts = text(root, summary(s), 360, 690, f.josefin_bold, 32);
  counts->name = "timingCounts";
  char spread[64];
  std::snprintf(spread, sizeof spread, "spread %.1f ms   %d presses", s.spreadMs, s.presses);
  auto spreadText = text(root, spread, 360, 740, f.josefin_semi, 26);
  spreadText->name = "timingSpread";
  spreadText->fill = {0.78, 0.82, 0.95, 1};

  // Accuracy per lane, in the lanes' screen order; lanes the chart never used stay out.
  std::vector<int> used;
  for (int lane : kScreenLanes)
    if (s.lanes[lane].judged > 0) used.push_back(lane);
  // Up to six lanes stand 100 apart; seven close up to about 91 so that the row still fits.
  const double gap = used.empty() ? 0 : std::min(100.0, 640.0 / used.size());
  for (size_t i = 0; i < used.size(); ++i) {
    const int lane = used[i];
    // Centres the row on x 360: three lanes stand at 260, 360 and 460.
    const double x = 360 + (static_cast<double>(i) - (used.size() - 1) / 2.0) * gap;
    auto name = text(root,
                     lane == 7   ? "GATE"
                     : lane >= 5 ? "S" + std::to_string(lane - 4)
                                 : "L" + std::to_string(lane),
                     x, 820, f.josefin_semi, 22);
    name->fill = {0.62, 0.66, 0.8, 1};
    // The rate is in hundredths of a percent and is cut, not rounded, to one decimal: 9716 shows
    // as "97.1%".
    const int r = s.lanes[lane].rate;
    auto value = text(root, std::to_string(r / 100) + "." + std::to_string(r % 100 / 10) + "%", x,
                      860, f.josefin_bold, 26);
    value->name = "lane" + std::to_string(lane);
  }

  if (s.syncHint) {
    const int hint = *s.syncHint;
    textButton(w, root, syncHintText(hint), 960, 640, "syncHint", [weak] {
      auto p = weak.lock();
      // The button outlives the start of the fade, so `closing` is tested here as well as the
      // gate.
      if (!p || p->closing || !gameContext().gateOpen()) return;
      auto sync = syncSetting::renderPlayOption(2);
      p->window.view->insert(sync->view);
    });
  }
  if (watch) {
    textButton(w, root, "WATCH THIS PLAY", 1062, 360, "watch", [weak, watch] {
      auto p = weak.lock();
      if (!p || p->closing || !gameContext().gateOpen()) return;
      watch();
    });
  }

  button(w, root, "res/graphics/option/button_close.png", 360, gameContext().buttonPosY, "close",
         close);
  return w.handle;
}

void attachSummary(const engine::NodePtr& screen, ui::Layer& layer, double y) {
  const auto& timing = lastPlayTiming();
  if (!timing) return;
  const Fonts& f = gameContext().fonts;
  auto group = display::newGroup(screen.get());
  group->name = "timingSummary";
  auto box = display::newRect(group.get(), 360, y, 640, 64);
  box->fill = {0.05, 0.1, 0.22, 0.85};
  box->stroke = {0.45, 0.85, 1, 0.6};
  box->strokeWidth = 2;
  box->name = "timingButton";
  text(group.get(), summary(*timing), 330, y, f.josefin_bold, 26)->name = "timingSummaryText";
  auto more = text(group.get(), "TIMING >", 610, y, f.josefin_bold, 22);
  more->fill = {0.45, 0.85, 1, 1};
  engine::NodeRef ref = screen;
  // Watching the play comes back here when skipped.
  auto watchLast = [ref] {
    GameContext& g = gameContext();
    const auto& r = lastPlayReplay();
    auto s = ref.lock();
    if (!r || !s) return;
    const PlayData& pd = g.playData;
    setWatchRequest(WatchRequest{*r, "result", pd});
    // `pd` refers to g.playData itself, so the new record is built in a local first and moved in
    // only after the last read of the old one.
    PlayData request = watchPlayRequest(pd.trackName.value_or(""),
                                        pd.trackDisplayName.value_or(pd.trackName.value_or("")),
                                        pd.composerName.value_or(""), pd.level.value_or(""),
                                        pd.lvCursor.value_or(1), pd.isLocal.value_or(false), *r);
    g.isInputEnable = false;
    // This can run from the open window, at depth 2, and leaves without closing it, so the depth
    // is set back by hand.
    g.sceneDepth = 1;
    engine::Engine::current().audio().stop(0);  // the result's music too
    g.playData = std::move(request);
    g.nextScene("playScene", s);
  };
  auto openWindow = [ref, watchLast] {
    GameContext& g = gameContext();
    auto s = ref.lock();
    const auto& t = lastPlayTiming();
    // Only depth 1 may open the window, which keeps a second one from being laid over the first.
    if (!s || !t || !g.gateOpen() || g.sceneDepth != 1) return;
    g.sceneDepth = 2;
    // Without a kept replay the action is empty, and open leaves the watch button out.
    auto w = open(*t, lastPlayReplay() ? std::function<void()>(watchLast) : nullptr);
    s->insert(w->view);
    // Restores the depth set above; otherwise the strip would refuse every later tap.
    w->onBackFunction = [] { gameContext().sceneDepth = 1; };
  };
  box->onTap = [openWindow](const engine::TapEvent&) {
    openWindow();
    return true;
  };
  layer.add({box, openWindow});
}

}  // namespace loom::timingWindow
