// The play scene's parts; shared by its implementation files only.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/focus.h"
#include "engine/audio/mixer.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/timers.h"
#include "play/note_travel.h"
#include "play/play_core.h"
#include "play/play_scene.h"
#include "play/replay_run.h"

namespace loom {

inline constexpr double delayTime = 500;
inline constexpr double offsetTime = 3000;
inline constexpr double judgePos = 420;
inline constexpr int kMusicChannel = 3;
// Past this the play clock is brought back to the music (an audio stall, a dragged window).
inline constexpr double kDriftLimitMs = 40;
inline constexpr int kClapChannel = 4;
// The count-in after a pause: 3, 2, 1, each this long, with the notes standing still.
inline constexpr double kCountInStepMs = 700;
inline constexpr int kCountInSteps = 3;
// The last judgement stays this long after it lands, then fades out.
inline constexpr double kJudgementHoldMs = 600;
inline constexpr double kJudgementFadeMs = 250;

// Where each play lane lies: its group and its x offset inside it.
enum class LaneGroup { Left, Right, Centre };
struct LanePlace {
  LaneGroup group;
  double offset;
};
LanePlace lanePlace(int lane);
// The lane under a touch point, or -1, for the closed (six areas) or open (seven) layout.
int touchLaneAt(double x, double y, bool gateOpen);
struct TouchArea {
  int lane;
  double x0, x1, y0, y1;
};
const std::vector<TouchArea>& touchAreas(bool gateOpen);
// A boolean setting, and storing its negation (the play's toggle keys); false when absent.
bool settingOn(const char* name);
bool toggleSetting(const char* name);
// Screen y of a note at `time` when the clock reads `clock`, stopped on the judgement line.
double noteFieldY(double time, double clock, double noteSpeed, double factorPercent);
// Screen x of the left and right lane groups: `open` 0 with the gate closed, 1 open, between
// them while it glides.
inline constexpr double kLeftClosed = 210, kLeftOpen = 158, kRightClosed = 510, kRightOpen = 562;
double leftGroupX(double open);
double rightGroupX(double open);
// Screen x of a lane's centre for a gate openness 0..1.
double laneScreenX(int lane, double open);
// Width scale of the stream buttons: they narrow while the gate is open so that they stay on the
// screen and clear of the gate lane.
double streamButtonScale(double open);

class PlayScene : public engine::Scene, public PlayView {
 public:
  void show(engine::Phase phase) override;
  void destroy() override;

  // For tests and tools: the play clock of the last frame, and the flow state.
  double playClock() const { return core_ ? core_->clock() : 0; }
  bool isPaused() const { return paused_; }
  bool isWatching() const { return watched_.has_value(); }
  bool pauseMenuOpen() const { return menuOpen_; }
  bool countingIn() const { return countInFrom_ >= 0; }
  engine::Node* overlayLayer() const {
    return overlays_ && !overlays_->dead ? overlays_.get() : nullptr;
  }
  // How far the gate is open now, 0..1, as the field draws it.
  double gateOpenness() const { return gateOpen_; }
  bool hasEnded() const { return ended_; }
  int speedFactor() const { return noteSpeedFactor_; }
  bool laneHeld(int lane) const { return core_ && core_->held(lane); }
  // The largest |play clock − music position| seen so far, in ms.
  double maxDrift() const { return maxDrift_; }
  // The per-frame comparison of the clock with the music (public for its benchmark).
  void watchDrift();

  // PlayView.
  void noteCreated(int lane, size_t index) override;
  void noteRemoved(int lane, size_t index) override;
  void longCreated(int lane, size_t start) override;
  void longEnded(int lane, size_t start) override;
  void judged(int lane, int grade, JudgeKind kind) override;
  void pressJudged(int lane, int grade, double offsetMs) override;
  void gateGlide(bool opening, double duration) override;
  void gateSettled(bool open) override;
  void musicStart() override;
  void eventMarker(size_t k) override;
  void gaugeEmptied() override;

 private:
  struct ShortVisual {
    int lane;
    size_t index;
    engine::NodePtr node;
  };
  struct LongVisual {
    int lane;
    size_t start;
    engine::NodePtr group, head, body, tail;
    bool headOnLine = false;
  };
  struct LaneVisual {
    // The button's two images sit in `buttonBox`, which the gate narrows for the stream lanes.
    engine::NodePtr beam, buttonBox, button, buttonPressed, hit, longFx;
    bool longFxRunning = false;
  };

  // Set-up.
  void resetState();
  bool setUp();
  bool readChart();
  bool loadMusic();
  void buildField();
  void buildTouchLayer();
  void buildTopBar();
  void buildDebug();
  void installKeys();
  void failSetUp(const std::string& why);

  // Every frame.
  void update(double now);
  void moveNotes();
  void moveDecoration();
  void refreshDebug(double now);
  double clockAt(double engineTime) const;
  void logDrift();
  void logOutcome(const PlayData& pd);

  // Input.
  void pressLane(int lane, bool touch, std::optional<double> stamp = std::nullopt);
  void releaseLane(int lane, bool touch);
  void lightLane(int lane);
  void dimLane(int lane);
  // Watch mode: the replay's events up to this frame's clock, in the order they were judged.
  void feedReplay(double clock);
  bool onTouch(const engine::TouchEvent& e);
  bool onKey(const engine::KeyEvent& e);
  void clap();

  // Displays.
  void showJudgement(int grade);
  void showCombo();
  void showFastSlow(std::optional<double> offsetMs);
  void refreshTopBar(int grade);
  void refreshGauge();
  void drawTouchAreas();

  // Flow.
  void pause();
  void resume();
  void buildPauseMenu();
  void stepCountIn(double now);
  void showWatchMark();
  void moveGate();
  void placeGroups();
  void restart();
  void exitPlay();
  void end(replay::ReplayEnd why);
  void teardown();

  engine::Node* groupFor(int lane);
  engine::Node* notesFor(int lane);
  engine::NodePtr image(engine::Node* parent, const std::string& name, double x, double y);

  std::optional<bmsReader::Chart> chart_;  // read, not yet handed to the rules
  std::optional<PlayCore> core_;
  replay::Recorder recorder_;              // what the rules saw, for the play's replay
  std::optional<replay::Replay> watched_;  // watch mode: the replay that plays instead
  size_t watchNext_ = 0;
  std::vector<replay::Judgement> judgements_;  // for the timing analysis on the result
  std::optional<double> pressOffset_;
  bool fastSlowOn_ = false;  // the FAST/SLOW indicator, a play option
  engine::NodePtr fastSlowText_;
  std::array<uint8_t, 32> chartHash_{};
  bmsReader::LaneIndex laneIndex_ = bmsReader::IDENTITY_LANES;
  double syncMs_ = 0;
  PlayRules rules_;
  engine::NodePtr screen_;  // the play's own group, handed to nextScene on every way out
  engine::NodePtr field_, left_, right_, centre_, notesLayer_, effects_;
  engine::NodePtr feedback_, judgeImage_, comboGroup_, topBar_, scoreText_, rateText_, gaugeFill_,
      gaugeText_, pauseButton_, pauseMenu_, touchLayer_, debugAreas_, debugLanes_, debugFps_,
      countIn_, watchMark_, overlays_;
  ui::LayerPtr pauseLayer_;
  std::array<LaneVisual, PLAY_LANES + 1> lanes_{};
  std::array<engine::NodePtr, 3> noteLayers_{};  // per lane group, under the effects
  std::vector<ShortVisual> shorts_;
  std::vector<LongVisual> longs_;
  std::vector<engine::NodePtr> decoration_;
  std::map<int64_t, int> touchLane_;

  engine::SoundHandle music_, clapSound_;
  double musicDuration_ = 0;
  bool haveMusic_ = false;
  double origin_ = 0;
  double resumeOffset_ = 0;
  double lastStopTime_ = 0;
  double noteSpeed_ = noteUnitsPerMs(200);
  int noteSpeedFactor_ = 100;
  bool paused_ = false;  // the clock stands still: the menu is up or the count-in runs
  bool menuOpen_ = false;
  double countInFrom_ = -1;  // engine time the count-in began; -1 when none runs
  // The gate's glide, on the play clock so that a pause holds it where it is.
  struct Glide {
    bool active = false;
    bool opening = true;
    double from = 0, until = 0, duration = 0;
  } glide_;
  int countInShown_ = 0;  // the digit the count-in shows
  double gateOpen_ = 0;   // 0 closed .. 1 open, as drawn
  bool ended_ = false;
  bool debug_ = false, showFps_ = false, clapOn_ = false;
  bool firstJudgement_ = true;
  bool preciseInput_ = false;  // judge presses at their device time
  bool musicPlaying_ = false;  // started and not yet ended or torn down
  double musicAt_ = 0;         // play-clock time of the music's first sample
  double maxDrift_ = 0;
  bool driftLogged_ = false;
  double lastFrameTime_ = 0;
  long fpsSum_ = 1, fpsCount_ = 0;
  uint64_t frameListener_ = 0;
  uint64_t keyListener_ = 0;
  uint64_t focusListener_ = 0;  // pauses the play when the window loses the focus
};

}  // namespace loom
