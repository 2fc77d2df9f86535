// Scene changes through the loading screen, the global mask, the fade-in dim and the
// connection dim.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/app_random.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "app/pack_wait.h"
#include "app/scene_packs.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace loom {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
namespace display = engine::display;

constexpr const char* kLoadingTag = "loadingScreen";
constexpr const char* kLoadingDir = "res/graphics/loading/";

engine::Tweens& tweens() {
  return Engine::current().tweens();
}
engine::Timers& timers() {
  return Engine::current().timers();
}

// Scene changes cost their worst frames in image decoding. Two remedies, both paid during the
// loading screen's idle time rather than in the frame that switches:
//  - the loading screen's own art is decoded once and kept, not again at every change;
//  - a scene's images, as it loaded them on its last entry, are decoded ahead while the loading
//    screen runs, one a frame, and held until the scene has taken them.
class RecordingAssets : public engine::Assets {
 public:
  RecordingAssets(engine::Assets& real, std::vector<std::string>& into)
      : real_(real), into_(into) {}
  engine::BitmapPtr loadImage(const std::string& path) override {
    into_.push_back(path);
    return real_.loadImage(path);
  }
  engine::BitmapPtr loadOutsideImage(const std::string& path) override {
    return real_.loadOutsideImage(path);
  }
  std::string fitImageFile(const std::string& path, int maxSide) override {
    return real_.fitImageFile(path, maxSide);
  }
  std::int64_t outsideImageBytes() override { return real_.outsideImageBytes(); }
  void setOutsideImageBudget(std::int64_t bytes) override { real_.setOutsideImageBudget(bytes); }
  engine::BitmapPtr renderText(const engine::TextStyle& s) override { return real_.renderText(s); }
  double lineHeight(const std::string& f, double size) override {
    return real_.lineHeight(f, size);
  }
  double textWidth(const std::string& f, double size, const std::string& t) override {
    return real_.textWidth(f, size, t);
  }
  engine::BitmapPtr fromPixels(int w, int h, const uint32_t* argb) override {
    return real_.fromPixels(w, h, argb);
  }
  bool savePng(const engine::Bitmap& b, const std::string& path) override {
    return real_.savePng(b, path);
  }

 private:
  engine::Assets& real_;
  std::vector<std::string>& into_;
};

struct Prefetch {
  engine::Assets* assets = nullptr;  // whose bitmaps these are
  std::vector<engine::BitmapPtr> loadingArt;
  std::map<std::string, std::vector<std::string>> imagesOf;  // scene → paths, in load order
  std::vector<engine::BitmapPtr> held;
  std::vector<std::string> queue;
  engine::FrameListeners::Id listener = 0;
};

Prefetch& prefetch() {
  static Prefetch p;
  if (p.assets != &engine::assets()) p = Prefetch{.assets = &engine::assets()};
  return p;
}

void stopPrefetch() {
  Prefetch& p = prefetch();
  if (p.listener) Engine::current().frameListeners().remove(p.listener);
  p.listener = 0;
  p.queue.clear();
}

void startPrefetch(const std::string& scene) {
  stopPrefetch();
  Prefetch& p = prefetch();
  p.held.clear();
  auto it = p.imagesOf.find(scene);
  if (it == p.imagesOf.end()) return;
  p.queue.assign(it->second.rbegin(), it->second.rend());
  p.listener = Engine::current().frameListeners().add([](double) {
    Prefetch& q = prefetch();
    if (q.queue.empty()) return stopPrefetch();
    if (auto b = engine::assets().loadImage(q.queue.back())) q.held.push_back(std::move(b));
    q.queue.pop_back();
  });
}

// Enters `scene` and notes the images its show loaded, for the next visit's prefetch.
bool enterRecorded(engine::Scenes& scenes, const std::string& scene) {
  stopPrefetch();
  std::vector<std::string> paths;
  engine::Assets& real = engine::assets();
  RecordingAssets recorder(real, paths);
  engine::setAssets(&recorder);
  const bool entered = scenes.gotoScene(scene);
  engine::setAssets(&real);
  // Each image once, and at most a few dozen: a long list is mostly the same art again.
  std::vector<std::string> unique;
  for (const std::string& path : paths)
    if (std::find(unique.begin(), unique.end(), path) == unique.end() && unique.size() < 48)
      unique.push_back(path);
  Prefetch& p = prefetch();
  p.imagesOf[scene] = std::move(unique);
  p.held.clear();  // the scene's nodes hold what it uses now
  return entered;
}

void keepLoadingArt(const engine::Node& grp) {
  Prefetch& p = prefetch();
  if (!p.loadingArt.empty()) return;
  for (const auto& c : grp.children)
    if (c->bitmap) p.loadingArt.push_back(c->bitmap);
}

// Where each decorative piece rests and how it comes into place. The layout is decoration:
// planets and star trails drifting in around the centre.
struct Piece {
  double x, y;
  double dx, dy, turn;  // offset it starts from
  double time, delay;
  Easing easing;
  bool screen;
};
constexpr std::array<Piece, 14> kPieces{{
    {360, 640, 0, 0, 0, 2200, 0, Easing::OutCubic, false},         // 1 nebula
    {150, 300, -40, 0, 0, 1400, 120, Easing::OutCirc, true},       // 2
    {590, 260, 40, 0, 0, 1500, 200, Easing::OutCirc, true},        // 3
    {110, 760, -30, 20, 0, 1200, 300, Easing::OutQuad, true},      // 4
    {620, 820, 30, 20, 0, 1300, 380, Easing::OutQuad, true},       // 5
    {360, 420, 0, -30, 0, 1000, 440, Easing::OutCubic, true},      // 6
    {240, 560, 0, 30, 0, 900, 520, Easing::OutCirc, true},         // 7
    {490, 600, 0, 30, 0, 900, 600, Easing::OutCirc, true},         // 8
    {360, 640, 0, 0, -15, 1800, 80, Easing::OutCubic, true},       // 9 ring
    {180, 1000, -20, 0, 0, 600, 680, Easing::OutQuad, false},      // 10
    {540, 440, 20, -20, 10, 700, 720, Easing::OutCubic, false},    // 11 rocket
    {200, 450, -20, -20, -10, 500, 780, Easing::OutCubic, false},  // 12
    {560, 1000, 20, 20, 10, 400, 840, Easing::OutCirc, false},     // 13
    {360, 720, 0, 20, 0, 800, 880, Easing::OutQuad, false},        // 14 guide
}};

void enterAfterLoading(GameContext& g, const std::string& sceneName) {
  timers().performWithDelay(200, [&g, sceneName] {
    tweens().cancelTag(kLoadingTag);
    if (auto grp = g.loadingGrp.lock()) grp->removeSelf();
    g.loadingGrp.reset();
    g.sceneDepth = 1;
    auto& scenes = Engine::current().scenes();
    if (!enterRecorded(scenes, sceneName)) return;
    engine::log(sceneName + " called.");
    const std::string previous = scenes.previousName();
    if (!previous.empty() && previous != scenes.currentName() && scenes.find(previous)) {
      engine::log("Remove: " + previous);
      scenes.removeScene(previous);
    }
    scenes.removeHidden();
    Engine::current().stats().logArrival(sceneName);
  });
}

void backFromFailedPacks(GameContext& g) {
  // The screen being left has lost its view to the loading screen: it is made anew. A screen
  // that only makes sense on the way somewhere (a play, a result) gives way to the title.
  auto& scenes = Engine::current().scenes();
  std::string back = scenes.currentName();
  static const std::vector<std::string> kMenus{"title", "lanSelect", "modeSelect", "musicSelect",
                                               "storyMode"};
  if (std::find(kMenus.begin(), kMenus.end(), back) == kMenus.end()) back = "title";
  scenes.removeScene(scenes.currentName());
  g.nextScene(back, nullptr);
}

}  // namespace

void GameContext::nextScene(const std::string& sceneName, const NodePtr& vGroup) {
  // A name nobody registered is a slip in the code; the player keeps the screen they have.
  if (!Engine::current().scenes().isRegistered(sceneName)) {
    engine::log("No such scene: " + sceneName);
    return;
  }
  isInputEnable = false;
  timers().cancelAll();
  ++sceneChangeCount;
  Engine::current().stats().beginChange();
  const std::vector<std::string>& packs = packsFor(sceneName);
  requestPacks(packs);

  if (auto old = loadingGrp.lock()) {
    tweens().cancelTag(kLoadingTag);
    old->removeSelf();
  }
  NodePtr grp = display::newGroup(nullptr);
  grp->name = "loadingGrp";
  loadingGrp = grp;
  auto fadeIn = [&](const NodePtr& n, double time, double delay, std::optional<double> y = {},
                    Easing e = Easing::Linear) {
    tweens().to(n, {.to = {.y = y, .alpha = 1},
                    .time = time,
                    .delay = delay,
                    .easing = e,
                    .tag = kLoadingTag});
  };

  auto bg = display::newImage(grp.get(), std::string(kLoadingDir) + "background.png");
  bg->x = 360, bg->y = 640, bg->alpha = 0;
  fadeIn(bg, 500, 0);

  std::vector<NodePtr> pieces;
  for (size_t i = 0; i < kPieces.size(); ++i) {
    const Piece& p = kPieces[i];
    auto n = display::newImage(grp.get(), kLoadingDir + std::to_string(i + 1) + ".png");
    n->x = p.x + p.dx, n->y = p.y + p.dy, n->rotation = p.turn, n->alpha = 0;
    if (p.screen) n->blendMode = engine::BlendMode::Screen;
    tweens().to(n, {.to = {.x = p.x, .y = p.y, .rotation = 0.0, .alpha = 1},
                    .time = p.time,
                    .delay = p.delay,
                    .easing = p.easing,
                    .tag = kLoadingTag});
    pieces.push_back(n);
  }

  auto tip = display::newImage(grp.get(), std::string(kLoadingDir) + "tip.png");
  tip->x = 360, tip->y = 960, tip->alpha = 0;
  fadeIn(tip, 1000, 500, 980, Easing::OutCubic);

  auto label = display::newText(grp.get(), "LOADING", 360, 1030, fonts.notosans_bold, 18);
  engine::NodeRef labelRef = label;
  label->alpha = 0;
  fadeIn(label, 800, 700, 1015, Easing::OutCubic);

  auto under = display::newImage(grp.get(), std::string(kLoadingDir) + "underdim.png");
  under->x = 360, under->y = 1110, under->alpha = 0.9;
  auto over = display::newImage(grp.get(), std::string(kLoadingDir) + "underdim.png");
  over->x = 360, over->y = 170, over->yScale = -1;

  double running = 400;
  std::vector<engine::NodeRef> lamps;
  for (double x : {254.0, 324.0, 394.0, 464.0}) {
    auto off = display::newImage(grp.get(), std::string(kLoadingDir) + "loading_0.png");
    off->x = x, off->y = 1150;
    auto on = display::newImage(grp.get(), std::string(kLoadingDir) + "loading_1.png");
    on->x = x, on->y = 1150, on->alpha = 0;
    lamps.push_back(on);
    running += static_cast<double>(randomBetween(200, 700));
    fadeIn(on, 300, running);
  }
  const double fakeLoading = running;
  keepLoadingArt(*grp);
  startPrefetch(sceneName);

  engine::NodeRef outgoing = vGroup;
  std::vector<engine::NodeRef> pieceRefs(pieces.begin(), pieces.end());
  timers().performWithDelay(fakeLoading, [outgoing, pieceRefs] {
    if (auto g = outgoing.lock()) g->removeSelf();
    for (size_t i = 0; i < pieceRefs.size(); ++i) {
      auto n = pieceRefs[i].lock();
      if (!n) continue;
      const int number = static_cast<int>(i) + 1;
      double time, delay;
      std::optional<double> turn;
      if (number <= 9) {
        time = static_cast<double>(randomBetween(300, (number == 4 || number == 8) ? 1000 : 800));
        delay = static_cast<double>(randomBetween(300, 1000));
      } else {
        time = 400;
        delay =
            static_cast<double>(number == 14 ? randomBetween(300, 1000) : randomBetween(800, 1000));
        if (number >= 11 && number <= 13) turn = static_cast<double>(randomBetween(-20, 20));
      }
      tweens().to(
          n,
          {.to = {.rotation = turn, .alpha = 0}, .time = time, .delay = delay, .tag = kLoadingTag});
    }
  });

  renderGlobalMask();

  // The screen fades out once the next scene's packs are there: at once when they already are
  // (the desktop has them all), else when they arrive.
  engine::NodeRef grpRef = grp;
  auto leave = [this, sceneName, grpRef](double delay) {
    auto g = grpRef.lock();
    if (!g) return;
    tweens().to(g, {.to = {.alpha = 0},
                    .time = 800,
                    .delay = delay,
                    .tag = kLoadingTag,
                    .onComplete = [this, sceneName] { enterAfterLoading(*this, sceneName); }});
  };
  if (packsReady(packs)) {
    leave(fakeLoading + 500);
    return;
  }
  timers().performWithDelay(fakeLoading + 500, [this, packs, lamps, labelRef, leave] {
    holdForPacks({.packs = packs,
                  .lamps = lamps,
                  .label = labelRef,
                  .onReady = [leave] { leave(0); },
                  .onBack = [this] { backFromFailedPacks(*this); }});
  });
}

void GameContext::renderGlobalMask() {
  if (auto m = globalMask.lock()) m->removeSelf();
  auto mask = display::newImageRect(nullptr, "res/graphics/common/mask.png", 720, 1280);
  mask->x = 360, mask->y = 640;
  globalMask = mask;
}

NodePtr GameContext::dimOut(double time, double delay) {
  auto dim = display::newRect(nullptr, 360, 640, 720, 1280);
  dim->fill = {0, 0, 0, 1};
  dim->name = "dimOut";
  engine::NodeRef ref = dim;
  tweens().to(dim, {.to = {.alpha = 0}, .time = time, .delay = delay, .onComplete = [ref] {
                      if (auto d = ref.lock()) d->removeSelf();
                    }});
  renderGlobalMask();
  return dim;
}

void GameContext::createConnectionDim(std::optional<std::string> text) {
  isInputEnable = false;
  if (auto old = connectionDim.lock()) {
    tweens().cancelNode(*old);
    old->removeSelf();
  }
  auto grp = display::newGroup(nullptr);
  grp->name = "connectionDim";
  auto bg = display::newImageRect(grp.get(), "res/graphics/common/popup_common.png", 720, 1280);
  bg->x = 360, bg->y = 640, bg->alpha = 0;
  bg->isHitTestable = true;
  bg->onTouch = [](const engine::TouchEvent&) { return true; };
  bg->onTap = [](const engine::TapEvent&) { return true; };
  auto anim =
      display::newSprite(grp.get(), "res/graphics/common/connecting.png", {200, 200, 25}, 800, 0);
  anim->x = 360, anim->y = 640, anim->xScale = anim->yScale = 1.25, anim->alpha = 0;
  display::playSprite(*anim);
  engine::TextStyle style;
  style.text = text.value_or("Connecting to Server..");
  style.font = fonts.pheno_bold;
  style.fontSize = 30;
  style.align = engine::TextAlign::Center;
  auto label = display::newText(grp.get(), style);
  label->x = 360, label->y = 780, label->alpha = 0;
  grp->toFront();
  tweens().to(bg, {.to = {.alpha = 1}, .time = 200});
  tweens().to(anim, {.to = {.alpha = 1}, .time = 200, .delay = 200});
  tweens().to(
      label,
      {.to = {.y = 800.0, .alpha = 1}, .time = 1000, .delay = 300, .easing = Easing::OutCirc});
  connectionDim = grp;
  connectionDimText = label;
  // The dim swallows keys as its background swallows taps.
  ui::pushLayer(grp);
}

void GameContext::setConnectionDimText(const std::string& text) {
  if (auto t = connectionDimText.lock()) display::setText(*t, text);
}

void GameContext::removeConnectionDim() {
  auto grp = connectionDim.lock();
  if (!grp) return;
  engine::NodeRef ref = grp;
  const uint64_t change = sceneChangeCount;
  tweens().to(grp, {.to = {.alpha = 0}, .time = 200, .onComplete = [this, ref, change] {
                      auto g = ref.lock();
                      if (g) g->removeSelf();
                      // A dim created meanwhile is not ours to forget.
                      if (connectionDim.lock() == g) {
                        connectionDim.reset();
                        connectionDimText.reset();
                      }
                      // Once a scene change has begun, only the new scene opens the gate.
                      if (change == sceneChangeCount && loadingGrp.expired()) enableInput(300);
                    }});
}

}  // namespace loom
