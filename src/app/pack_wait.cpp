/*
 * Polls the packs a scene change waits for and keeps its loading display up to date.
 * holdForPacks() starts a repeating timer that runs check() each frame; check() finishes through
 * onReady, refreshes the lamps and label, or opens a popup when a pack has failed. The timer, the
 * display and the popup's answers work on one shared Held. Both ways out, onReady and onBack,
 * cancel the timer first.
 */
#include "app/pack_wait.h"

#include <algorithm>
#include <memory>

#include "app/popup.h"
#include "app/popup_parts.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace loom {
namespace {

using engine::Engine;
using engine::PackState;

struct Held {
  PackWait wait;
  engine::TimerId timer = 0;
  bool asking = false;    // the failure popup is open
  int shownPercent = -1;  // the label is drawn again only when its number changes
  // Packs whose failure is already in the log; a retry clears the list so that a new failure is
  // logged again.
  std::vector<std::string> reported;
};

// Equal shares: the game does not know the packs' sizes, only how far each is.
double progressOf(const std::vector<std::string>& packs) {
  // An empty list counts as done, which also avoids dividing by zero below.
  if (packs.empty()) return 1;
  double sum = 0;
  for (const std::string& p : packs) {
    const engine::PackStatus s = Engine::current().packs().status(p);
    // One ready pack and one at 0.5 give 0.75.
    sum += s.state == PackState::Ready ? 1.0 : std::clamp(s.progress, 0.0, 1.0);
  }
  return sum / static_cast<double>(packs.size());
}

void show(Held& held, double progress) {
  const auto& lamps = held.wait.lamps;
  // Lamp i lights when progress reaches (i + 1) / count: with four lamps, 0.5 lights the first
  // two. Lamps that no longer exist are skipped.
  for (size_t i = 0; i < lamps.size(); ++i)
    if (auto lamp = lamps[i].lock())
      lamp->alpha = progress * static_cast<double>(lamps.size()) >= static_cast<double>(i + 1);
  // Capped at 99, so the label never says 100% while a pack is outstanding; on completion check()
  // replaces it with a plain "LOADING".
  const int percent = static_cast<int>(std::min(progress, 0.99) * 100);
  if (percent == held.shownPercent) return;
  held.shownPercent = percent;
  if (auto label = held.wait.label.lock())
    engine::display::setText(*label, "LOADING " + std::to_string(percent) + "%");
}

void check(const std::shared_ptr<Held>& held) {
  // Ticks do nothing while the question is open; otherwise each frame would open another popup for
  // the same failure.
  if (held->asking) return;
  auto& packs = Engine::current().packs();
  std::vector<std::string> failed;
  for (const std::string& p : held->wait.packs)
    if (packs.status(p).state == PackState::Failed) failed.push_back(p);
  if (packsReady(held->wait.packs)) {
    // Cancelled before onReady runs, so no later tick can run it a second time.
    Engine::current().timers().cancel(held->timer);
    show(*held, 1);
    if (auto label = held->wait.label.lock()) engine::display::setText(*label, "LOADING");
    if (held->wait.onReady) held->wait.onReady();
    return;
  }
  show(*held, progressOf(held->wait.packs));
  if (failed.empty()) return;
  for (const std::string& p : failed)
    if (std::find(held->reported.begin(), held->reported.end(), p) == held->reported.end()) {
      engine::log("Resource pack could not be fetched: " + p);
      held->reported.push_back(p);
    }
  held->asking = true;
  std::weak_ptr<Held> weak = held;
  popup::newPopup_YN({
      .title = popup::parts::systemText("pack_failed_title"),
      .detail = popup::parts::systemText("pack_failed_detail"),
      .yes = popup::parts::systemText("pack_failed_retry"),
      .no = popup::parts::systemText("pack_failed_back"),
      .onYes =
          [weak, failed] {
            auto h = weak.lock();
            if (!h) return;
            // Asks again only for the packs that failed; clearing `asking` afterwards lets the
            // next tick resume polling.
            requestPacks(failed);
            h->reported.clear();
            h->asking = false;
          },
      .onNo =
          [weak] {
            auto h = weak.lock();
            if (!h) return;
            Engine::current().timers().cancel(h->timer);
            if (h->wait.onBack) h->wait.onBack();
          },
  });
}

}  // namespace

void requestPacks(const std::vector<std::string>& packs) {
  for (const std::string& p : packs) Engine::current().packs().request(p);
}

bool packsReady(const std::vector<std::string>& packs) {
  return std::all_of(packs.begin(), packs.end(), [](const std::string& p) {
    return Engine::current().packs().status(p).state == PackState::Ready;
  });
}

void holdForPacks(PackWait wait) {
  auto held = std::make_shared<Held>();
  held->wait = std::move(wait);
  // The timer owns the state; the popup's answers only reach it while the wait goes on.
  held->timer = Engine::current().timers().performWithDelay(
      engine::kFrameMs, [held] { check(held); }, 0);
  // Checks at once, so onReady can run before this function returns when the packs are already
  // there. The timer ID must be stored by then, because check() may cancel it.
  check(held);
}

}  // namespace loom
