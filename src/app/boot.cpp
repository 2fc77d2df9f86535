#include "app/boot.h"

#include <memory>

#include "app/focus.h"
#include "app/game_context.h"
#include "app/touch_effect.h"
#include "build_settings.h"
#include "content/resource_manager.h"
#include "content/shipped_assets.h"
#include "content/text_table.h"
#include "content/track_catalog.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "net/rankings.h"
#include "net/station.h"
#include "storage/local_data.h"
#include "storage/settings.h"

namespace loom {
namespace {

using engine::Engine;

const std::vector<TestUser> kTestUsers = {{"_kelso", "kelso"}};

// Held for the life of the app so the first connection dim does not wait for its sheet.
engine::BitmapPtr& connectingSheet() {
  static engine::BitmapPtr sheet;
  return sheet;
}

std::unique_ptr<Station>& stationHolder() {
  static std::unique_ptr<Station> s;
  return s;
}

// At the process's end the engine, its HTTP client and the station may be gone already:
// nothing is cancelled then.
struct RankingsHolder {
  std::unique_ptr<Rankings> r;
  ~RankingsHolder() {
    if (r) r->abandon();
  }
};

std::unique_ptr<Rankings>& rankingsHolder() {
  static RankingsHolder h;
  return h.r;
}

// Enters a scene through the scene manager alone: no loading screen, no gate change.
std::string enterDirectly(const std::string& name) {
  auto& scenes = Engine::current().scenes();
  if (!scenes.isRegistered(name)) {
    engine::log("Scene not found: " + name);
    return {};
  }
  scenes.gotoScene(name);
  Engine::current().stats().logArrival(name);
  return name;
}

}  // namespace

Station& station() {
  return *stationHolder();
}
Rankings& rankings() {
  return *rankingsHolder();
}
bool hasStation() {
  // A station made for an engine that has since gone (tests start several in one process)
  // must not be used: its HTTP client went with that engine.
  const auto& s = stationHolder();
  return s && Engine::running() && &s->client() == &Engine::current().http();
}

std::string startUp(const BootConfig& config) {
  Engine& eng = Engine::current();
  GameContext& g = gameContext();

  // 1. Window.
  if (eng.platform().isDesktop())
    eng.setWindow({.title = "Tenvra Loom", .fullscreen = !config.windowed});
  // 2.
  g.clientVersion = build_settings::kClientVersion;
  // 3. Fonts.
  g.fonts.resolve();
  // 4.–6. Input gate, display utilities, scene flow: members of gameContext. Back-key guard:
  // the platform's default back action (leaving the app) never happens.
  eng.input().addKeyListener([](const engine::KeyEvent& e) { return e.keyName == "back"; });
  // 7. Menu music and effects.
  g.gameBGM = eng.audio().loadStream(resourcePath("res/sounds/gameBGM.ogg"));
  g.isBGMPlaying = false;
  g.sfxLoadList.clear();
  // 8. Settings registry.
  settings::setClock([] { return static_cast<int64_t>(Engine::current().now()); });
  // 9. Connection dim sheet.
  connectingSheet() =
      engine::assets().loadImage(resourcePath("res/graphics/common/connecting.png"));
  // 10. Simulator and its test users.
  g.isSimulator = eng.platform().isSimulator;
  g.testUser.reset();
  if (g.isSimulator)
    for (const auto& u : kTestUsers)
      if (engine::files::exists(resourcePath(u.userFile))) {
        engine::log("testUser " + u.userName);
        g.testUser = u.userName;
        break;
      }
  // 11. Button rows.
  g.buttonPosX = {std::vector<double>{360}, {300, 420}, {160, 360, 560}, {120, 280, 440, 600}};
  g.buttonPosY = 1180;
  // 12. Notification group and slots.
  auto popups = engine::display::newGroup(nullptr);
  popups->name = "popups";
  g.popups = popups;
  g.popupSlot.fill(0);
  g.maxPopup = 10;
  // 13. The server client.
  StationConfig sc;
  if (config.serverAddress) sc.address = *config.serverAddress;
  if (config.serverPort) sc.port = *config.serverPort;
  // The boards go first: they cancel their requests on a station that is still there. A
  // station of an engine that has gone is not asked to cancel anything.
  if (rankingsHolder() && !hasStation()) rankingsHolder()->abandon();
  rankingsHolder().reset();
  stationHolder() = std::make_unique<Station>(eng.http(), sc);
  rankingsHolder() = std::make_unique<Rankings>(*stationHolder());
  localData::setServerLogSender([](const std::string& line) {
    if (hasStation()) station().sendLog(line);
  });
  if (config.resourceServer) resourceManager::setServerAddress(*config.resourceServer);
  tsvParser::setCurLanSource([] { return gameContext().curLan; });
  // 14.–15. The animation player and the tween utilities are plain functions of their modules.
  // 16. The touch effect.
  installTouchEffect();
  // Keys on the screens: the focus layers and their highlight.
  ui::installFocus();
  // The catalogue is static data; a broken one is a start-up error, not a crash later.
  TrackDataResult catalogue = loadTrackData();
  if (!catalogue.data) {
    engine::log("Track catalogue unusable: " + catalogue.error);
    return {};
  }
  setTrackData(std::move(*catalogue.data));
  // 17. Cache clearing, and what an interrupted save or download of an earlier run left.
  resourceManager::clearCaches();
  for (engine::Dir dir : {engine::Dir::Documents, engine::Dir::Temporary}) {
    const std::string& path = engine::files::dirPath(dir);
    if (const int n = engine::files::removeStrayTemporaries(path))
      engine::log("Removed " + std::to_string(n) + " stray temporary files from " + path);
  }

  // 18. Boot decision.
  engine::log("Booting Up: Tenvra Loom...");
  engine::log(std::string(27, '-'));
  auto checking = engine::display::newImage(nullptr, "res/graphics/common/dataChecking.png");
  checking->x = 360, checking->y = 640;
  g.checkSettingFile();
  if (auto lan = g.getSettingValue("language"); lan && lan->is_string())
    g.curLan = lan->get<std::string>();
  else
    g.curLan.reset();
  engine::log("curLan = " + g.curLan.value_or(""));
  g.playData = PlayData{};
  checking->removeSelf();

  if (config.firstScene) return enterDirectly(*config.firstScene);
  if (g.testUser == "kelso") return enterDirectly("_kelso");
  return enterDirectly("logo");
}

}  // namespace loom
