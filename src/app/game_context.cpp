/*
 * Owns the single game context and supplies its small helpers. The context is built on first use
 * and can be replaced whole. Font names are turned into paths by trying two places, the input gate
 * is opened by a timer, and the settings methods pass straight through to the settings module,
 * keeping nothing in the context.
 */
#include "app/game_context.h"

#include <memory>

#include "engine/engine.h"
#include "engine/io/files.h"
#include "storage/settings.h"

namespace loom {
namespace {

std::unique_ptr<GameContext>& holder() {
  static std::unique_ptr<GameContext> g = std::make_unique<GameContext>();
  return g;
}

}  // namespace

GameContext& gameContext() {
  return *holder();
}
// The old object is destroyed here, so references taken from gameContext() earlier must not be
// used afterwards.
void resetGameContext() {
  holder() = std::make_unique<GameContext>();
}

std::string resourcePath(const std::string& name) {
  return engine::files::pathFor(name, engine::Dir::Resource);
}

void Fonts::resolve() {
  for (std::string* f :
       {&notosans_bold, &notosans_black, &notosans_thin, &notosans_medium, &notosans_regular,
        &hanSans, &josefin_bold, &josefin_semi, &pheno_extraBold, &pheno_light, &pheno_bold}) {
    // Names that already start with a slash are kept, so a repeated call does not prefix them
    // again.
    if (!f->empty() && (*f)[0] == '/') continue;
    // The root copy wins when both exist, and the root path is also the result when neither does,
    // so a missing font is not reported here.
    std::string atRoot = resourcePath(*f);
    std::string inFonts = resourcePath("res/fonts/" + *f);
    *f = engine::files::exists(atRoot) || !engine::files::exists(inFonts) ? atRoot : inFonts;
  }
}

void GameContext::enableInput(double delay) {
  // The callback looks the context up when it fires instead of keeping `this`, so it stays valid
  // if the context was replaced meanwhile; it then opens the new one's gate.
  engine::Engine::current().timers().performWithDelay(delay,
                                                      [] { gameContext().isInputEnable = true; });
}

std::optional<nlohmann::json> GameContext::getSettingValue(std::string_view prop) const {
  return settings::getSettingValue(prop);
}

std::optional<nlohmann::json> GameContext::setSettingValue(std::string_view prop,
                                                           const nlohmann::json& value) {
  return settings::setSettingValue(prop, value);
}

void GameContext::checkSettingFile() {
  settings::checkSettingFile();
}
bool GameContext::createDocFile(std::string_view name) {
  return settings::createDocFile(name);
}
bool GameContext::isDocExists(std::string_view name) const {
  return settings::isDocExists(name);
}

}  // namespace loom
