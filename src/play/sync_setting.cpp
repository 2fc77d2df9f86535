// The sync window: step buttons for the "sync" offset, and a tap test in which the player taps
// four beats of the test music and the mean deviation becomes the offset.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "app/display_utils.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "content/shipped_assets.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "play/bms_reader.h"
#include "play/sync_value.h"
#include "scenes/option_window.h"
#include "scenes/window_parts.h"

namespace loom::syncSetting {
namespace {

using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;
using namespace windowParts;

constexpr const char* kDir = "res/graphics/sync/";
constexpr double delayTime = 2000;  // test start → test music start
// Taps count at most this far either side of a beat, and never past half the gap to the next.
constexpr double beatInterval = 500;
constexpr int kBeats = 4;
constexpr int kMin = -500, kMax = 500;
constexpr int kMusicChannel = 3;  // the play's music channel: nothing else sounds in the test
constexpr double kSlotY = 820, kTapY = 560, kStartY = 960;
constexpr std::array<double, kBeats> kSlotX{120, 280, 440, 600};

engine::Engine& eng() {
  return engine::Engine::current();
}

int storedSync() {
  auto v = gameContext().getSettingValue("sync");
  return v && v->is_number() ? v->get<int>() : 0;
}

enum class Mode { Buttons, TapTest };

struct State {
  NodeRef view, label, value, stepGroup, touchButton, testGroup, tapButton, startButton, close,
      instruction, slotRow;
  std::array<NodeRef, kBeats> slotTexts;
  ui::LayerPtr layer;
  int tapIndex = -1, startIndex = -1, touchIndex = -1;
  BackLink back;

  Mode mode = Mode::Buttons;
  bool closing = false;
  bool running = false;
  bool musicStarted = false;
  bool bgmFaded = false;
  bool bgmWasPlaying = false;  // the menu music as the opener had it, restored on close
  double startAt = 0;
  size_t beatIndex = 1;
  std::vector<double> recorded;
  std::vector<double> beats;  // the chart times of the sync chart's short notes on lane 1
  engine::SoundHandle music;
  uint64_t update = 0;
  // How far the heard music runs behind the test clock (a device's rate is never quite the
  // clock's): at its start, the largest gap, and the gaps at the beats.
  double maxDrift = 0;
  double heardBehind = 0;  // the latest gap: taps are measured on the heard music
  std::optional<double> firstDrift;
  double beatDriftSum = 0;
  size_t beatDrifts = 0;
  double startLatency = 0;

  void show(int v) {
    if (auto n = value.lock()) display::setText(*n, std::to_string(v));
  }

  void step(int delta) {
    if (closing || mode != Mode::Buttons || !gameContext().gateOpen()) return;
    gameContext().playSFX("decide_tick");
    const int v = std::clamp(storedSync() + delta, kMin, kMax);
    gameContext().setSettingValue("sync", v);
    show(v);
  }

  void enterTapTest() {
    if (closing || mode != Mode::Buttons || !gameContext().gateOpen()) return;
    mode = Mode::TapTest;
    for (const NodeRef& r : {stepGroup, touchButton})
      if (auto n = r.lock()) n->isVisible = false;
    if (auto g = testGroup.lock()) g->isVisible = true;
    for (const NodeRef& r : slotTexts)
      if (auto t = r.lock()) display::setText(*t, "");
    if (auto row = slotRow.lock()) row->alpha = 1;
    layer->setFocus(startIndex);
    if (!gameContext().isDocExists("sceneTutorial_syncSetting"))
      popup::startSceneTutorial("syncSetting");
  }

  void leaveTapTest() {
    mode = Mode::Buttons;
    stopUpdate();
    if (auto g = testGroup.lock()) g->isVisible = false;
    for (const NodeRef& r : {stepGroup, touchButton})
      if (auto n = r.lock()) n->isVisible = true;
    layer->setFocus(touchIndex);
  }

  void fadeTo(const NodeRef& r, double alpha, double delay = 0, bool hideAfter = false) {
    auto n = r.lock();
    if (!n) return;
    eng().tweens().cancelNode(*n);
    std::function<void()> done;
    if (hideAfter)
      done = [r] {
        if (auto gone = r.lock()) gone->isVisible = false;
      };
    eng().tweens().to(n, {.to = {.alpha = alpha}, .time = 500, .delay = delay, .onComplete = done});
  }

  void start() {
    if (closing || mode != Mode::TapTest || running || !gameContext().gateOpen()) return;
    if (beats.size() < kBeats) {
      engine::log("Sync chart has fewer than four beats");
      return;
    }
    for (const NodeRef& r : {startButton, label, value}) fadeTo(r, 0);
    fadeTo(close, 0, 0, true);  // hidden while the test runs
    fadeTo(instruction, 1);
    if (auto row = slotRow.lock()) row->alpha = 0;
    fadeTo(slotRow, 1, 500);
    if (!bgmFaded) bgmWasPlaying = gameContext().isBGMPlaying;
    gameContext().fadeOutBGM();
    bgmFaded = true;
    if (musicStarted) eng().audio().stop(kMusicChannel);
    for (const NodeRef& r : slotTexts)
      if (auto t = r.lock()) display::setText(*t, "");
    running = true;
    musicStarted = false;
    // The test's clock starts at the press; a tap's release carries no moment of its own.
    startAt = std::min(eng().now(), ui::routedKeyStamp().value_or(eng().now()));
    maxDrift = beatDriftSum = heardBehind = 0;
    firstDrift.reset();
    beatDrifts = 0;
    beatIndex = 1;
    recorded.clear();
    layer->setFocus(tapIndex);
    std::weak_ptr<State> weak = selfRef;
    if (auto v = view.lock())
      update = everyFrameWhile(v, [weak](double now) {
        if (auto s = weak.lock()) s->frame(now);
      });
  }

  void frame(double now) {
    if (!running) return;
    const double t = now - startAt;
    if (t >= delayTime && !musicStarted) {
      musicStarted = true;
      eng().audio().stop(0);
      startMusic();
    } else if (musicStarted) {
      watchDrift();
    }
    // A beat whose window has closed untapped counts as no deviation.
    while (beatIndex <= kBeats && t - delayTime >= beats[beatIndex - 1] + window(beatIndex - 1))
      record(beats[beatIndex - 1]);
    if (t >= beats[kBeats - 1] + delayTime + kBeats * beatInterval) finish();
  }

  double window(size_t i) const {
    return beatWindow(std::span(beats).first(kBeats), i, beatInterval);
  }

  // The test's clock is the play's: what is heard at a moment is the music position that the
  // clock shows then, so the music starts ahead by the frame's lateness and by the device's
  // buffered output, exactly as the play starts a track.
  void startMusic() {
    const double lead = std::max(0.0, eng().currentTime() - startAt - delayTime);
    startLatency = eng().audio().outputLatencyMs();
    if (eng().audio().play(music, {.channel = kMusicChannel, .startMs = lead + startLatency}))
      eng().audio().setVolume(kMusicChannel, 1.0f);
  }

  void watchDrift() {
    const std::optional<double> heard = eng().audio().heardPositionMs(kMusicChannel);
    if (!heard || !eng().audio().isPlaying(kMusicChannel)) return;
    const double clock = eng().currentTime() - startAt - delayTime;
    const double drift = clock - *heard;
    maxDrift = std::max(maxDrift, std::abs(drift));
    heardBehind = drift;
    if (!firstDrift) firstDrift = drift;
    if (beatDrifts < kBeats && clock >= beats[beatDrifts]) {
      beatDriftSum += drift;
      ++beatDrifts;
    }
  }

  void record(double time) {
    recorded.push_back(time);
    if (beatIndex >= 1 && beatIndex <= kBeats)
      if (auto s = slotTexts[beatIndex - 1].lock())
        display::setText(*s, std::to_string(floorMs(time - beats[beatIndex - 1])));
    ++beatIndex;
  }

  // Taken at the touch, not the release: the finger's hold is no part of the offset. The
  // moment is the device's, as a precise play judges it, not the frame's that delivers it.
  void tap(std::optional<double> stamp) {
    if (!running) return;
    const double at = std::clamp(stamp.value_or(eng().now()), startAt, eng().currentTime());
    // On the heard music's clock: a device that drifts from real time moves the beats with it.
    const double time = at - startAt - delayTime - heardBehind;
    const auto beat = beatOfTap(std::span(beats).first(kBeats), beatIndex - 1, time, beatInterval);
    if (!beat) return;
    while (beatIndex - 1 < *beat) record(beats[beatIndex - 1]);
    record(time);
    if (auto b = tapButton.lock()) {
      eng().tweens().cancelNode(*b);
      b->xScale = b->yScale = 0.75;
      eng().tweens().to(b, {.to = {.xScale = 1.0, .yScale = 1.0}, .time = 300});
    }
  }

  void finish() {
    running = false;
    stopUpdate();
    const size_t n = std::min<size_t>(kBeats, recorded.size());
    const int v = syncValueOf(std::span(recorded).first(n), std::span(beats).first(n));
    engine::log("Sync Value : " + std::to_string(v));
    if (musicStarted && beatDrifts > 0)
      engine::log("Sync test heard music behind the clock at its start " +
                  std::to_string(std::llround(firstDrift.value_or(0))) + " ms, at the beats " +
                  std::to_string(std::llround(beatDriftSum / static_cast<double>(beatDrifts))) +
                  " ms (max " + std::to_string(std::llround(maxDrift)) + " ms), output latency " +
                  std::to_string(std::llround(startLatency)) + " ms");
    gameContext().setSettingValue("sync", v);
    for (const NodeRef& r : {startButton, label, value, close}) {
      if (auto c = r.lock()) c->isVisible = true;
      fadeTo(r, 1);
    }
    fadeTo(instruction, 0);
    fadeTo(slotRow, 0);
    show(v);
    layer->setFocus(startIndex);
  }

  void stopUpdate() {
    if (update) eng().frameListeners().remove(update);
    update = 0;
  }

  void pressClose() {
    if (closing || !gameContext().gateOpen()) return;
    if (mode == Mode::TapTest) {
      if (!running) leaveTapTest();
      return;
    }
    closing = true;
    gameContext().isInputEnable = false;
    // The music goes back to what the opener had before the opener's own back runs, so what
    // the opener starts then (music select's preview) has the last word.
    stopUpdate();
    releaseMusic();
    if (bgmWasPlaying) gameContext().playGameBGM();
    back();
    auto v = view.lock();
    if (!v) return;
    fadeAway(v, 200, [] { gameContext().enableInput(300); });
  }

  void releaseMusic() {
    if (musicStarted) eng().audio().stop(kMusicChannel);
    musicStarted = false;
    eng().audio().release(music);
    music = {};
  }

  // A window that goes with its opener's screen mid-test must not leave the test music on,
  // whether its nodes are released at once or held a while by the opener's handle.
  ~State() {
    if (engine::Engine::running()) releaseMusic();
  }

  std::weak_ptr<State> selfRef;
};

std::vector<double> readBeats() {
  resourceManager::decryptResourceFile("textAsset/sync", "sync");
  auto chart = bmsReader::parse(
      "sync", bmsReader::IDENTITY_LANES, [] { return static_cast<double>(storedSync()); },
      engine::Dir::Caches);
  std::vector<double> out;
  if (!chart) return out;
  for (const auto& n : chart->lane(1).note)
    if (n.noteType == bmsReader::NoteType::SHORT) out.push_back(n.timing);
  return out;
}

}  // namespace

OptionWindowPtr renderPlayOption(int /*sceneDepth*/) {
  const Fonts& fonts = gameContext().fonts;
  auto s = std::make_shared<State>();
  s->selfRef = s;
  std::weak_ptr<State> weak = s;
  auto act = [weak](void (State::*fn)()) {
    return [weak, fn] {
      if (auto st = weak.lock()) ((*st).*fn)();
    };
  };
  Window w =
      open("syncSetting", std::string(kDir) + "background.png", 300, s, act(&State::pressClose));
  s->view = w.view;
  s->back = w.back;
  s->layer = w.layer;
  engine::Node* root = w.view.get();

  s->label = text(root, systemText("setting_syncSetting_current"), 360, 220, textRoom::kSyncLabel);
  auto value = text(root, "", 360, 310, fonts.josefin_bold, 80);
  value->name = "syncValue";
  s->value = value;
  s->show(storedSync());
  s->beats = readBeats();
  s->music = eng().audio().loadStream(resourcePath("res/datas/sync.ogg"));
  everyFrameWhile(w.view, {}, [weak] {
    if (auto st = weak.lock()) st->releaseMusic();
  });

  // Step buttons: + on the left, − on the right, 1 / 10 / 100 from the top.
  auto steps = display::newGroup(root);
  s->stepGroup = steps;
  const std::array<int, 3> sizes{1, 10, 100};
  for (size_t row = 0; row < sizes.size(); ++row)
    for (bool plus : {true, false}) {
      const int delta = plus ? sizes[row] : -sizes[row];
      const std::string id = std::string(plus ? "p" : "m") + std::to_string(sizes[row]);
      button(w, steps.get(), std::string(kDir) + "button_" + id + ".png", plus ? 230 : 490,
             480 + 120.0 * static_cast<double>(row), "step_" + id, [weak, delta] {
               if (auto st = weak.lock()) st->step(delta);
             });
    }
  s->touchButton = button(w, root, std::string(kDir) + "button_touch.png", 360, 880, "touchSetting",
                          act(&State::enterTapTest));
  s->touchIndex = static_cast<int>(w.layer->size()) - 1;

  // The tap test screen, hidden until "TOUCH SETTING".
  auto test = display::newGroup(root);
  test->isVisible = false;
  s->testGroup = test;
  auto instruction = text(test.get(), systemText("setting_syncSetting_text"), 360, 250,
                          textRoom::kSyncInstruction);
  instruction->alpha = 0;
  s->instruction = instruction;
  auto tapButton = display::newImage(test.get(), std::string(kDir) + "tap.png");
  tapButton->name = "tap";
  tapButton->x = 360, tapButton->y = kTapY;
  tapButton->onTouch = [weak](const engine::TouchEvent& e) {
    if (e.phase == "began" && gameContext().gateOpen())
      if (auto st = weak.lock()) st->tap(e.stamp);
    return true;
  };
  s->tapButton = tapButton;
  w.layer->add({tapButton, [weak] {
                  if (auto st = weak.lock()) st->tap(ui::routedKeyStamp());
                }});
  s->tapIndex = static_cast<int>(w.layer->size()) - 1;
  auto row = display::newGroup(test.get());
  s->slotRow = row;
  for (int i = 0; i < kBeats; ++i) {
    auto slot = display::newImage(row.get(), std::string(kDir) + "slot.png");
    slot->x = kSlotX[i], slot->y = kSlotY;
    auto t = text(row.get(), "", kSlotX[i], kSlotY, fonts.josefin_bold, 34);
    t->name = "slot" + std::to_string(i + 1);
    s->slotTexts[i] = t;
  }
  auto start = display::newGroup(test.get());
  start->name = "start";
  display::newImage(start.get(), std::string(kDir) + "button_start.png");
  text(start.get(), systemText("setting_syncSetting_start"), 0, 0, textRoom::kSyncStart);
  start->x = 360, start->y = kStartY;
  for (auto& c : start->children)
    c->onTap = [startFn = act(&State::start)](const engine::TapEvent&) {
      startFn();
      return true;
    };
  s->startButton = start;
  w.layer->add({start, act(&State::start)});
  s->startIndex = static_cast<int>(w.layer->size()) - 1;

  s->close = button(w, root, "res/graphics/option/button_close.png", 360, gameContext().buttonPosY,
                    "close", act(&State::pressClose));
  return w.handle;
}

}  // namespace loom::syncSetting
