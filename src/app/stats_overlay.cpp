/*
 * Creates one line of text and a poller that keeps it in front and fills it with frame figures.
 * The setting is read at each poll, so switching it takes effect while the game runs.
 */
#include "app/stats_overlay.h"

#include <cstdio>

#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom {

void installStatsOverlay() {
  auto& eng = engine::Engine::current();
  auto text = engine::display::newText(nullptr, "", 8, 8, gameContext().fonts.notosans_regular, 16);
  text->name = "statsOverlay";
  text->anchorX = 0, text->anchorY = 0;
  text->fill = {0.6, 1.0, 0.7, 0.9};
  engine::NodeRef ref = text;
  // Refreshed twice a second: re-rendering a text every frame would cost what it measures.
  eng.addPoller([ref, frame = uint64_t{0}]() mutable {
    auto t = ref.lock();
    if (!t || t->dead) return;
    const auto show = gameContext().getSettingValue("showFPS");
    t->isVisible = show && show->is_boolean() && show->get<bool>();
    t->toFront();
    // The count advances only while the line is visible, since a hidden line returns before
    // ++frame. The text changes on every 30th visible poll: 30, 60 and so on.
    if (!t->isVisible || ++frame % 30 != 0) return;
    const auto s = engine::Engine::current().stats().summary();
    char line[160];
    std::snprintf(line, sizeof line,
                  "frame %.1f ms  p95 %.1f  p99 %.1f  >16.7 %llu  calls %.0f  %.0f MB",
                  engine::Engine::current().stats().lastFrameMs(), s.p95, s.p99,
                  static_cast<unsigned long long>(s.over16), s.drawCallsPerFrame, s.residentMb);
    engine::display::setText(*t, line);
  });
}

}  // namespace loom
