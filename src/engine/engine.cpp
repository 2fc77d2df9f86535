/*
 * Owns the engine's services and node tree and drives them one frame at a time. run() repeats
 * step(), which takes the backend's clock, delivers input, polls audio, network and packs, then
 * runs timers, frame listeners, tweens and sprites before drawing. That order lets a change made
 * by any of these callbacks show in the same frame. The constructed engine is also the current
 * one, which display factories use to find the stage.
 */
#include "engine/engine.h"

#include <algorithm>

#include "engine/display.h"
#include "engine/log.h"

namespace engine {
namespace {

Engine* gCurrent = nullptr;

void advanceSprites(Node& node, double dt) {
  if (node.sprite && node.sprite->playing) display::advanceSprite(node, dt);
  // Iterate a snapshot: a sprite's end callback may change the tree.
  if (node.children.empty()) return;
  std::vector<NodePtr> kids = node.children;
  // The snapshot keeps removed children alive during the loop, and the dead check skips those an
  // earlier callback removed.
  for (auto& c : kids)
    if (!c->dead) advanceSprites(*c, dt);
}

}  // namespace

// Valid only while running() is true.
Engine& Engine::current() {
  return *gCurrent;
}
bool Engine::running() {
  return gCurrent != nullptr;
}

Engine::Engine(std::unique_ptr<Backend> backend, EngineConfig config)
    : backend_(std::move(backend)), config_(std::move(config)), random_(config_.seed) {
  gCurrent = this;
  // Headless is tested first because fixedStep() is normally true there too. Only Device audio
  // keeps its own time; step() advances the other two.
  audio_ = std::make_unique<Audio>(backend_->isHeadless()  ? AudioBackend::Headless
                                   : backend_->fixedStep() ? AudioBackend::Stepped
                                                           : AudioBackend::Device);
  http_ = std::make_unique<Http>(config_.http);
  packs_ = makePlatformPacks();
  stage_ = std::make_shared<Node>(NodeKind::Group);
  stage_->id = nextNodeId();
  stage_->name = "stage";
  sceneLayer_ = display::newGroup(stage_.get());
  sceneLayer_->name = "scenes";
  input_ = std::make_unique<Input>(*stage_);
  scenes_ = std::make_unique<Scenes>(*sceneLayer_);
  setNodeRemovalObserver([this](Node& n) { input_->nodeRemoved(n); });
  backend_->setWindow(config_.window);
}

// Callbacks are cancelled before what they might touch goes away. The removal observer uses
// input_, so it is cleared before the stage is torn down, and gCurrent goes last so that teardown
// code can still reach the engine.
Engine::~Engine() {
  timers_.cancelEverything();
  tweens_.cancelAll();
  frameListeners_.removeAll();
  scenes_.reset();
  setNodeRemovalObserver(nullptr);
  stage_->removeSelf();
  flushRemovedNodes();
  http_.reset();
  audio_.reset();
  gCurrent = nullptr;
}

Engine::PollId Engine::addPoller(std::function<void()> poll) {
  pollers_.emplace_back(nextPoll_, std::move(poll));
  // Pollers and focus listeners draw from one counter, so their ids never coincide.
  return nextPoll_++;
}

void Engine::removePoller(PollId id) {
  std::erase_if(pollers_, [id](const auto& p) { return p.first == id; });
}

Engine::PollId Engine::addFocusLostListener(std::function<void()> listener) {
  const PollId id = nextPoll_++;
  focusLost_.emplace_back(id, std::move(listener));
  return id;
}

void Engine::removeFocusLostListener(PollId id) {
  std::erase_if(focusLost_, [id](const auto& l) { return l.first == id; });
}

void Engine::step() {
  double previous = now_;
  now_ = backend_->beginFrame();
  stats_.beginFrame();
  ++frame_;
  // Set before input is dispatched, so handlers that start timers or tweens work from this frame's
  // clock.
  timers_.setClock(now_);
  tweens_.setClock(now_);

  BackendEvents events = backend_->pollEvents(now_);
  for (const auto& t : events.touches) input_->dispatchTouch(t, now_);
  for (const auto& k : events.keys) input_->dispatchKey(k);
  for (const auto& w : events.wheels) input_->dispatchWheel(w);
  if (events.quit) quitRequested_ = true;
  if (events.audioDeviceRemoved) audio_->deviceRemoved(events.audioDeviceRemoved);
  if (events.focusLost) {
    auto listeners = focusLost_;  // a listener may remove itself
    for (auto& [id, fn] : listeners) fn();
  }
  stats_.mark(FrameStats::Input);

  // Advancing before poll() lets a sound that ends within this step report its completion in the
  // same frame.
  if (audio_->backend() != AudioBackend::Device) audio_->advance(now_ - previous);
  audio_->poll();
  // A stepped clock runs far faster than a network: while a transfer is under way, give it a
  // moment of real time each frame, so a download takes a few frames, as at 60 fps.
  if (backend_->fixedStep() && http_->pendingCount() > 0) http_->waitForActivity(20);
  http_->poll();
  packs_->poll();
  auto polls = pollers_;  // a poll may remove itself
  for (auto& [id, fn] : polls) {
    const PollId pollId = id;  // a lambda may not capture a structured binding in every compiler
    // The copy may still hold a poller that an earlier one removed, so each is looked up again
    // before it runs. One added meanwhile waits for the next frame.
    if (std::any_of(pollers_.begin(), pollers_.end(),
                    [pollId](const auto& p) { return p.first == pollId; }))
      fn();
  }

  stats_.mark(FrameStats::Services);
  timers_.update(now_);
  stats_.mark(FrameStats::Timers);
  frameListeners_.run(now_);
  stats_.mark(FrameStats::Listeners);
  tweens_.update(now_);
  advanceSprites(*stage_, now_ - previous);
  // Comes after the frame's callbacks, which may remove nodes, and before drawing.
  flushRemovedNodes();
  stats_.mark(FrameStats::Tweens);
  backend_->present(*stage_);
  stats_.mark(FrameStats::Draw);
  stats_.endFrame(backend_->lastRenderCounts());
}

// Without a frame count it runs until quit. A quit request is checked between steps, so the
// current frame is still finished and drawn.
int Engine::run(std::optional<uint64_t> frames) {
  uint64_t done = 0;
  while (!quitRequested_ && (!frames || done < *frames)) {
    step();
    ++done;
  }
  return 0;
}

bool Engine::screenshot(const std::string& path) {
  return backend_->screenshot(*stage_, path);
}
bool Engine::capture(const Node& node, const std::string& path) {
  return backend_->capture(node, path);
}
bool Engine::setClipboardText(const std::string& text) {
  return backend_->setClipboardText(text);
}
void Engine::setWindow(const WindowConfig& config) {
  config_.window = config;
  backend_->setWindow(config);
}

}  // namespace engine
