// The play scene's set-up, its frame update and the flow of a play: pause, resume, restart,
// exit and the four ends.
#include <cmath>

#include "app/app_random.h"
#include "app/boot.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "build_settings.h"
#include "content/resource_manager.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "net/station.h"
#include "play/bms_reader.h"
#include "play/play_review.h"
#include "play/play_scene_impl.h"
#include "play/replay_watch.h"
#include "storage/replay_store.h"

namespace loom {
namespace {

using engine::Engine;
namespace display = engine::display;

PlaySceneOverrides& overrides() {
  static PlaySceneOverrides o;
  return o;
}

engine::Audio& audio() {
  return Engine::current().audio();
}

}  // namespace

bool settingOn(const char* name) {
  auto v = gameContext().getSettingValue(name);
  return v && v->is_boolean() && v->get<bool>();
}

bool toggleSetting(const char* name) {
  const bool on = !settingOn(name);
  gameContext().setSettingValue(name, on);
  return on;
}

void setPlaySceneOverrides(PlaySceneOverrides o) {
  overrides() = std::move(o);
}

std::unique_ptr<engine::Scene> makePlayScene() {
  return std::make_unique<PlayScene>();
}

engine::Node* playOverlayLayer() {
  auto* scene = dynamic_cast<PlayScene*>(Engine::current().scenes().find("playScene"));
  return scene ? scene->overlayLayer() : nullptr;
}

void PlayScene::show(engine::Phase phase) {
  if (phase != engine::Phase::Will) return;
  // A restart shows this scene again: start from a clean slate.
  teardown();
  // A restart hands the old screen to the scene change, which removes it; build a new one.
  if (screen_ && !screen_->dead) screen_->removeSelf();
  resetState();
  screen_ = display::newGroup(view.get());
  screen_->name = "playScreen";
  setUp();
}

void PlayScene::resetState() {
  core_.reset();
  chart_.reset();
  recorder_ = {};
  watched_.reset();
  watchNext_ = 0;
  judgements_.clear();
  pressOffset_.reset();
  fastSlowOn_ = false;
  fastSlowText_ = nullptr;
  rules_ = {};
  screen_ = nullptr;
  field_ = left_ = right_ = centre_ = notesLayer_ = effects_ = nullptr;
  feedback_ = judgeImage_ = comboGroup_ = topBar_ = scoreText_ = rateText_ = gaugeFill_ =
      gaugeText_ = pauseButton_ = pauseMenu_ = touchLayer_ = debugAreas_ = debugLanes_ = debugFps_ =
          countIn_ = watchMark_ = overlays_ = nullptr;
  pauseLayer_.reset();
  menuOpen_ = false;
  countInFrom_ = -1;
  countInShown_ = 0;
  glide_ = {};
  gateOpen_ = 0;
  lanes_ = {};
  noteLayers_ = {};
  shorts_.clear();
  longs_.clear();
  decoration_.clear();
  touchLane_.clear();
  music_ = clapSound_ = {};
  musicDuration_ = 0;
  haveMusic_ = false;
  origin_ = resumeOffset_ = lastStopTime_ = 0;
  noteSpeed_ = noteUnitsPerMs(200);
  noteSpeedFactor_ = 100;
  paused_ = ended_ = false;
  debug_ = showFps_ = clapOn_ = false;
  firstJudgement_ = true;
  preciseInput_ = musicPlaying_ = driftLogged_ = false;
  musicAt_ = maxDrift_ = 0;
  lastFrameTime_ = 0;
  fpsSum_ = 1;
  fpsCount_ = 0;
  frameListener_ = keyListener_ = focusListener_ = 0;
}

void PlayScene::destroy() {
  teardown();
}

bool PlayScene::setUp() {
  GameContext& g = gameContext();
  PlayData& pd = g.playData;
  const PlayKind kind = playKind(pd);

  // 1.
  g.curScene = "playScene";
  g.fadeOutBGM();
  g.removeConnectionDim();
  if (kind == PlayKind::Free && hasStation() && !isWatched(pd))
    station().sendLog("PLAY : " + pd.trackDisplayName.value_or(pd.trackName.value_or("")) +
                      " Level " + std::to_string(pd.lvCursor.value_or(1)));
  // 2.
  const bool simulator = Engine::current().platform().isSimulator;
  debug_ = settingOn("debugMode") || simulator;
  // Autoplay is the simulator's: a player's build never plays by itself, whatever is stored.
  rules_.autoPlay = simulator && settingOn("autoPlay");
  if (rules_.autoPlay)
    pd.watchMode = std::string(AUTOPLAY_WATCH);
  else if (pd.watchMode == AUTOPLAY_WATCH)
    pd.watchMode.reset();  // a replay of an autoplay that now plays for real
  if (pd.watchMode == REPLAY_WATCH && watchRequest())
    watched_ = watchRequest()->replay;
  else if (pd.watchMode == REPLAY_WATCH)
    pd.watchMode.reset();  // the result's "replay" after a watch plays for real
  if (watched_) {
    rules_.autoPlay = watched_->autoPlayAtStart;
    preciseInput_ = watched_->preciseInput;
  }
  clapOn_ = settingOn("clapSound");
  fastSlowOn_ = settingOn("fastSlow");
  showFps_ = settingOn("showFPS");
  preciseInput_ = settingOn("preciseInput");
  if (auto ns = g.getSettingValue("noteSpeed"); ns && ns->is_number())
    noteSpeed_ = noteUnitsPerMs(ns->get<double>());
  // 3.–4.
  if (!readChart()) return false;
  resetOutcome(pd);
  rules_.judgeMode = isJudgeMode(pd.judgeMode.value_or(EASY)) ? *pd.judgeMode : EASY;
  rules_.gaugeMode = isGaugeMode(pd.gaugeMode.value_or(1)) ? *pd.gaugeMode : 1;
  rules_.isStory = kind == PlayKind::Mission;
  double bpm = pd.bpm.value_or(chart_->bpm);
  if (!(bpm > 0)) bpm = chart_->bpm;
  rules_.longNoteTick = 60.0 / bpm * 1000.0 / 4.0;
  if (watched_) {
    rules_.judgeMode = watched_->judgeMode;
    rules_.gaugeMode = watched_->gaugeMode;
    rules_.isStory = watched_->isStory;
    rules_.longNoteTick = watched_->longNoteTick;
  }
  core_.emplace(std::move(*chart_), rules_, pd, *this);
  chart_.reset();
  // 5.
  if (!loadMusic()) return false;
  clapSound_ = audio().loadSound(resourcePath("res/sounds/clap.ogg"));
  // 6.
  buildField();
  buildTouchLayer();
  buildTopBar();
  overlays_ = display::newGroup(screen_.get());
  overlays_->name = "playOverlays";
  if (isWatched(pd)) showWatchMark();
  if (debug_) buildDebug();
  installKeys();
  focusListener_ = Engine::current().addFocusLostListener([this] { pause(); });
  // 7.
  g.enableInput(5000);
  // 8. After the work above (decoding the music takes a while in a window), so the lead-in is
  // a whole 3500 ms and the first frame does not jump.
  // Watching stores nothing: no recording, so no replay is kept either.
  if (!watched_)
    recorder_.start({.gameVersion = build_settings::kClientVersion,
                     .chartHash = chartHash_,
                     .judgeMode = rules_.judgeMode,
                     .gaugeMode = rules_.gaugeMode,
                     .isStory = rules_.isStory,
                     .preciseInput = preciseInput_,
                     .autoPlayAtStart = rules_.autoPlay,
                     .lanes = laneIndex_,
                     .syncUs = replay::toUs(syncMs_),
                     .longNoteTick = rules_.longNoteTick,
                     .musicDurationUs = replay::toUs(musicDuration_)});
  origin_ = Engine::current().currentTime() + delayTime;
  // When the chart's zero comes, for whoever reads the log beside the play (a sync check, a
  // recording of the screen).
  engine::log("Play clock: chart time 0 in " +
              std::to_string(std::llround(delayTime + offsetTime)) + " ms");
  lastFrameTime_ = Engine::current().now();
  frameListener_ = Engine::current().frameListeners().add([this](double now) { update(now); });
  g.dimOut(300, 200);
  return true;
}

bool PlayScene::readChart() {
  PlayData& pd = gameContext().playData;
  const PlayKind kind = playKind(pd);
  bmsReader::LaneIndex lanes = bmsReader::IDENTITY_LANES;
  if (kind == PlayKind::Free)
    lanes = bmsReader::makeLaneIndex(settingOn("mirror"), settingOn("random"), [](int lo, int hi) {
      return static_cast<int>(randomBetween(lo, hi));
    });
  // A watched replay reads the chart as it was played: its lanes and its sync.
  if (watched_) lanes = watched_->lanes;
  const std::optional<double> watchSync =
      watched_ ? std::optional(replay::toMs(watched_->syncUs)) : std::nullopt;
  auto sync = [watchSync] {
    if (watchSync) return *watchSync;
    auto v = gameContext().getSettingValue("sync");
    return v && v->is_number() ? v->get<double>() : 0.0;
  };
  std::optional<bmsReader::Chart> chart;
  std::string path;
  if (overrides().chartFile) {
    path = *overrides().chartFile;
    chart = bmsReader::parseFile(path, lanes, sync);
  } else if (kind == PlayKind::Event) {
    path = bmsReader::chartPath(*pd.isEvent, engine::Dir::Caches);
    chart = bmsReader::parse(*pd.isEvent, lanes, sync, engine::Dir::Caches);
  } else if (pd.isLocal.value_or(false)) {
    const std::string loc =
        "res/datas/local/" + pd.trackName.value_or("") + "/" + pd.level.value_or("") + ".bms";
    path = bmsReader::chartPath(loc);
    chart = bmsReader::parse(loc, lanes, sync);
  } else {
    path = bmsReader::chartPath(DOWNLOADED_CHART);
    chart = bmsReader::parse(DOWNLOADED_CHART, lanes, sync);
  }
  // The replay names the chart by its bytes, as read.
  if (chart) {
    const auto bytes =
        engine::files::readFile(path, static_cast<std::size_t>(build_settings::kMaxChartBytes));
    chartHash_ = replay::chartHash(bytes.value_or(""));
    std::string why;
    if (watched_ && !replay::verify(*watched_, bytes.value_or(""), why)) {
      engine::log("Replay refused: " + why);
      setWatchRequest(std::nullopt);
      failSetUp("This replay cannot be watched: " + why + ".");
      return false;
    }
  }
  laneIndex_ = lanes;
  syncMs_ = sync();
  if (!chart) {
    failSetUp("The chart of this track could not be read.");
    return false;
  }
  if (kind != PlayKind::Event) pd.bpm = chart->bpm;
  chart_ = std::move(chart);
  return true;
}

bool PlayScene::loadMusic() {
  PlayData& pd = gameContext().playData;
  const std::string track = pd.trackName.value_or("");
  if (overrides().musicDurationMs) {
    musicDuration_ = replay::quantizeMs(*overrides().musicDurationMs);
    return true;
  }
  if (overrides().musicFile) {
    music_ = audio().loadSound(*overrides().musicFile);
  } else if (playKind(pd) == PlayKind::Event) {
    music_ = audio().loadStream(resourcePath("res/datas/tutorial.ogg"));
  } else if (pd.isLocal.value_or(false)) {
    music_ = audio().loadStream(resourcePath("res/datas/local/" + track + "/track.ogg"));
  } else if (auto sound = resourceManager::loadDecryptSound(track, nullptr, nullptr)) {
    music_ = *sound;
  }
  if (!audio().isLoaded(music_)) {
    engine::log("bgm error");
    teardown();
    gameContext().nextScene("musicSelect", screen_);
    return false;
  }
  haveMusic_ = true;
  musicDuration_ = replay::quantizeMs(audio().durationMs(music_));
  return true;
}

void PlayScene::failSetUp(const std::string& why) {
  engine::log("Chart unreadable: " + gameContext().playData.trackName.value_or("?"));
  teardown();
  const bool story = playKind(gameContext().playData) == PlayKind::Mission;
  engine::NodeRef v = screen_;
  gameContext().isInputEnable = false;
  popup::newPopup("ERROR", why, [story, v] {
    gameContext().nextScene(story ? "mission" : "musicSelect", v.lock());
  });
}

void PlayScene::update(double now) {
  if (ended_ || !core_) return;
  if (paused_ && countInFrom_ >= 0) stepCountIn(now);
  if (!paused_) {
    // Whole microseconds, the precision a replay keeps.
    const double clock = replay::quantizeMs(now - origin_ - resumeOffset_ - offsetTime);
    moveDecoration();
    if (watched_) {
      feedReplay(clock);
      if (ended_) return;
      moveGate();
      moveNotes();
      watchDrift();
      if (debug_) refreshDebug(now);
      lastFrameTime_ = now;
      return;
    }
    recorder_.frame(clock);
    core_->update(clock);
    if (ended_) return;
    moveGate();
    if (clock >= musicDuration_ + 1000) {
      end(replay::ReplayEnd::MusicOver);
      return;
    }
    core_->noteChecks();
    if (ended_) return;
    moveNotes();
    watchDrift();
  }
  if (debug_) refreshDebug(now);
  lastFrameTime_ = now;
}

void PlayScene::feedReplay(double clock) {
  const auto& events = watched_->events;
  const int64_t until = replay::toUs(clock);
  const double endClock = replay::toMs(watched_->musicDurationUs) + 1000;
  while (watchNext_ < events.size() && !ended_) {
    const replay::Event& e = events[watchNext_];
    if (e.kind == replay::EventKind::Frame && e.us > until) return;
    ++watchNext_;
    switch (e.kind) {
      case replay::EventKind::Frame: {
        const double at = replay::toMs(e.us);
        core_->update(at);
        if (ended_) return;
        if (at >= endClock) return end(replay::ReplayEnd::MusicOver);
        core_->noteChecks();
        break;
      }
      case replay::EventKind::Press:
        lightLane(e.lane);
        clap();
        core_->press(e.lane, e.timed ? std::optional(replay::toMs(e.us)) : std::nullopt);
        break;
      case replay::EventKind::Release:
        core_->release(e.lane);
        if (!core_->held(e.lane)) dimLane(e.lane);
        break;
      case replay::EventKind::AutoPlay:
        core_->setAutoPlay(e.on);
        break;
      case replay::EventKind::ForceClear:
        return end(replay::ReplayEnd::ForceClear);
      case replay::EventKind::ForceFail:
        return end(replay::ReplayEnd::ForceFail);
    }
  }
  // A verified replay ends with its play; this only guards the scene.
  if (!ended_ && watchNext_ >= events.size()) end(watched_->outcome.end);
}

double PlayScene::clockAt(double engineTime) const {
  return engineTime - origin_ - resumeOffset_ - offsetTime;
}

void PlayScene::musicStart() {
  if (!haveMusic_) return;
  musicAt_ = core_->chart().trackPlayTiming.value_or(0);
  // Start at the sample the clock has reached by the time it is heard: the clock is past the
  // start by up to a frame (and by the set-up of this frame), and the device plays what is
  // mixed now only after its buffered output.
  const double lead = std::max(0.0, clockAt(Engine::current().currentTime()) - musicAt_);
  audio().setVolume(kMusicChannel, 1.0f);
  musicPlaying_ =
      audio()
          .play(music_,
                {.channel = kMusicChannel, .times = 1, .startMs = lead + audio().outputLatencyMs()})
          .has_value();
}

// The clock and the music run apart only when something went wrong (the audio stalled, the
// window was dragged): then the clock follows the music once, and the largest gap is logged.
void PlayScene::watchDrift() {
  if (!musicPlaying_) return;
  const std::optional<double> heard = audio().heardPositionMs(kMusicChannel);
  if (!heard || !audio().isPlaying(kMusicChannel)) return;  // over, or not sounding
  const double drift = clockAt(Engine::current().currentTime()) - (musicAt_ + *heard);
  maxDrift_ = std::max(maxDrift_, std::abs(drift));
  if (std::abs(drift) <= kDriftLimitMs) return;
  resumeOffset_ += drift;
  engine::log("A/V drift " + std::to_string(std::llround(drift)) +
              " ms: clock brought back to the music");
}

void PlayScene::logDrift() {
  if (driftLogged_ || !haveMusic_ || !core_ || !core_->musicStarted()) return;
  driftLogged_ = true;
  engine::log("A/V drift max " + std::to_string(std::llround(maxDrift_)) + " ms");
}

// The outcome in one line, so a log alone tells how a play went.
void PlayScene::logOutcome(const PlayData& pd) {
  const PerGrade<int> j = pd.judge.value_or(PerGrade<int>{});
  engine::log("Play outcome: score " + std::to_string(pd.score.value_or(0)) + ", rate " +
              pd.rate.value_or("0") + "%, BLUE " + std::to_string(j[BLUE]) + " WHITE " +
              std::to_string(j[WHITE]) + " YELLOW " + std::to_string(j[YELLOW]) + " RED " +
              std::to_string(j[RED]) + ", max combo " + std::to_string(pd.maxCombo.value_or(0)));
}

void PlayScene::eventMarker(size_t k) {
  const auto& actions = gameContext().playData.event;
  if (actions && k >= 1 && k <= actions->size() && (*actions)[k - 1]) {
    auto action = (*actions)[k - 1];
    action();
  } else {
    engine::log("NO EVENT ON " + std::to_string(k));
  }
}

void PlayScene::gaugeEmptied() {
  refreshGauge();
  end(replay::ReplayEnd::GaugeEmpty);
}

void PlayScene::pause() {
  if (ended_ || menuOpen_) return;
  if (!paused_) {
    paused_ = true;
    audio().pause(kMusicChannel);
    lastStopTime_ = Engine::current().now();
  }
  // A pause during the count-in goes back to the menu; the clock has not moved since.
  if (countIn_) countIn_->removeSelf();
  countIn_.reset();
  countInFrom_ = -1;
  gameContext().isInputEnable = false;
  buildPauseMenu();
}

// The menu is a modal layer over everything in the play (the tutorial's guide included): it
// takes the taps and the keys, Escape resumes. The play closes the input gate while paused, so
// its items work through the closed gate.
void PlayScene::buildPauseMenu() {
  menuOpen_ = true;
  auto& tw = Engine::current().tweens();
  pauseMenu_ = display::newGroup(screen_.get());
  pauseMenu_->name = "pauseMenu";
  auto dim = display::newRect(pauseMenu_.get(), 360, 640, 720, 1280);
  dim->fill = {0, 0, 0, 0.9};
  dim->isHitTestable = true;
  dim->onTouch = [](const engine::TouchEvent&) { return true; };
  dim->onTap = [](const engine::TapEvent&) { return true; };
  image(pauseMenu_.get(), "pause.png", 360, 200);
  pauseLayer_ = ui::pushLayer(pauseMenu_);
  struct Item {
    const char* image;
    double y;
    void (PlayScene::*action)();
  };
  for (const Item& it : {Item{"pause_resume.png", 440, &PlayScene::resume},
                         Item{"pause_restart.png", 580, &PlayScene::restart},
                         Item{"pause_exit.png", 720, &PlayScene::exitPlay}}) {
    auto button = image(pauseMenu_.get(), it.image, 360, it.y);
    auto action = it.action;
    button->onTap = [this, action](const engine::TapEvent&) { return (this->*action)(), true; };
    pauseLayer_->add({.node = button,
                      .press = [this, action] { (this->*action)(); },
                      .throughClosedGate = true});
  }
  pauseLayer_->setFocus(0);
  pauseLayer_->onBack = [this] { resume(); };
  pauseMenu_->alpha = 0;
  tw.to(pauseMenu_, {.to = {.alpha = 1}, .time = 300});
}

void PlayScene::resume() {
  if (!menuOpen_ || ended_) return;
  menuOpen_ = false;
  ui::popLayer(pauseLayer_);
  pauseLayer_.reset();
  if (auto menu = pauseMenu_) {
    engine::NodeRef ref = menu;
    menu->onTouch = nullptr;
    Engine::current().tweens().to(menu, {.to = {.alpha = 0}, .time = 300, .onComplete = [ref] {
                                           if (auto m = ref.lock()) m->removeSelf();
                                         }});
    pauseMenu_.reset();
  }
  // The notes stay where they are while 3, 2, 1 count in, so the thumbs find their places.
  countInFrom_ = Engine::current().now();
  countInShown_ = 0;
  countIn_ = display::newGroup(screen_.get());
  countIn_->name = "countIn";
  countIn_->x = 360, countIn_->y = 330;  // high, clear of the notes about to reach the line
  stepCountIn(countInFrom_);
}

void PlayScene::stepCountIn(double now) {
  const int step = static_cast<int>((now - countInFrom_) / kCountInStepMs);
  if (step < kCountInSteps) {
    const int digit = kCountInSteps - step;
    if (digit == countInShown_) return;
    countInShown_ = digit;
    for (auto c : std::vector<engine::NodePtr>(countIn_->children)) c->removeSelf();
    auto d = image(countIn_.get(), "text_" + std::to_string(digit) + ".png", 0, 0);
    d->name = "countIn_" + std::to_string(digit);
    d->xScale = d->yScale = 2.0;
    Engine::current().tweens().to(d, {.to = {.xScale = 1.4, .yScale = 1.4},
                                      .time = kCountInStepMs * 0.6,
                                      .easing = engine::Easing::OutCubic});
    return;
  }
  countIn_->removeSelf();
  countIn_.reset();
  countInFrom_ = -1;
  countInShown_ = 0;
  paused_ = false;
  gameContext().isInputEnable = true;
  audio().resume(kMusicChannel);
  resumeOffset_ += now - lastStopTime_;
}

void PlayScene::restart() {
  if (!menuOpen_ || ended_) return;
  paused_ = menuOpen_ = false;
  ui::popLayer(pauseLayer_);
  pauseLayer_.reset();
  if (pauseMenu_) pauseMenu_->removeSelf();
  pauseMenu_.reset();
  if (field_) Engine::current().tweens().to(field_, {.to = {.alpha = 0}, .time = 200});
  teardown();
  gameContext().nextScene("playScene", screen_);
}

// Everything laid over the play (the pause menu, the tutorial's guide) is in the play's screen,
// which the scene change removes.
void PlayScene::exitPlay() {
  if (!menuOpen_ || ended_) return;
  paused_ = menuOpen_ = false;
  ui::popLayer(pauseLayer_);
  pauseLayer_.reset();
  const bool story = playKind(gameContext().playData) == PlayKind::Mission;
  teardown();
  gameContext().isInputEnable = false;
  if (watched_ && watchRequest()) {
    // Skipping a watch goes back where it came from. A result comes back marked as watched, so
    // its bests, counters and achievements are not taken a second time.
    WatchRequest back = *watchRequest();
    setWatchRequest(std::nullopt);
    gameContext().playData = back.backTo == "result" ? back.backData : PlayData{};
    if (back.backTo == "result") gameContext().playData.watchMode = std::string(REPLAY_WATCH);
    gameContext().nextScene(back.backTo, screen_);
    return;
  }
  gameContext().playData = PlayData{};
  gameContext().nextScene(story ? "mission" : "musicSelect", screen_);
}

void PlayScene::end(replay::ReplayEnd why) {
  if (ended_ || !core_) return;
  const bool cleared = why == replay::ReplayEnd::MusicOver || why == replay::ReplayEnd::ForceClear;
  PlayData& pd = gameContext().playData;
  pd.isFinished = true;
  pd.isCleared = cleared;
  setLastPlayReplay(std::nullopt);
  if (recorder_.active()) {
    replay::Replay r = recorder_.finish(*core_, why);
    keepReplay(r, pd);
    if (!r.usedAutoPlay() && playKind(pd) != PlayKind::Event) setLastPlayReplay(std::move(r));
  }
  // A watch is over: the result's "replay" plays the chart for real.
  if (watched_) setWatchRequest(std::nullopt);
  setLastPlayTiming(analyseTiming({replay::outcomeOf(*core_, why), judgements_}, rules_.judgeMode));
  engine::log("gameover Called.");
  pd.score = core_->score();
  pd.maxCombo = core_->maxCombo();
  pd.gauge = core_->gauge();
  logOutcome(pd);
  teardown();
  if (pd.onCompleteBehavior && *pd.onCompleteBehavior) {
    auto behaviour = *pd.onCompleteBehavior;
    behaviour();
  }
  gameContext().nextScene(pd.onComplete.value_or("result"), screen_);
}

// Stops everything the play runs: audio, its frame work, its keys. Safe to call twice.
void PlayScene::teardown() {
  logDrift();
  ended_ = true;
  musicPlaying_ = false;
  if (core_) core_->stop();
  if (Engine::running()) {
    auto& eng = Engine::current();
    if (frameListener_) eng.frameListeners().remove(frameListener_);
    if (keyListener_) eng.input().removeListener(keyListener_);
    if (focusListener_) eng.removeFocusLostListener(focusListener_);
    if (haveMusic_ || audio().isLoaded(clapSound_)) {
      audio().stop(0);
      audio().release(music_);
      audio().release(clapSound_);
    }
  }
  frameListener_ = keyListener_ = focusListener_ = 0;
  haveMusic_ = false;
  music_ = {};
  clapSound_ = {};
  if (touchLayer_) touchLayer_->onTouch = nullptr;
}

}  // namespace loom
