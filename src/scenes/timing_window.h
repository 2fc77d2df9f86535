// The result's timing window: how early or late the presses of the last play came, drawn as a
// histogram, with the accuracy of each lane and, when the mean says so, a way to the sync window.
#pragma once

#include <functional>

#include "app/focus.h"
#include "play/timing_stats.h"
#include "scenes/option_window.h"

namespace loom::timingWindow {

// Opens over the caller's screen like the option windows; a sync hint opens the sync window on
// top of it.
// `watch`, when given, is the activation of a WATCH control that plays the last play again.
OptionWindowPtr open(const TimingStats& stats, std::function<void()> watch = {});

// "FAST 12  SLOW 30  mean +8.2 ms": the one-line summary under the result's panel.
std::string summary(const TimingStats& stats);

// The summary of the last play on `screen` at height `y`, a control of `layer` that opens the
// window (at menu depth 2, back to 1 when it closes). Nothing when the play left no timing.
void attachSummary(const engine::NodePtr& screen, ui::Layer& layer, double y);

}  // namespace loom::timingWindow
