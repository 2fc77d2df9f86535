// Two thumbs that play a chart: the touches that press each note of a chart as the game reads it
// (`tenvra-chart dump`), at the note's time on the chart's clock.
import {execFileSync} from 'node:child_process';

// A place inside each lane's touch area whether the gate is open or closed (game pixels).
export const lanePoint = {
  1: [70, 880], 2: [235, 880], 3: [485, 880], 4: [650, 880],
  5: [150, 1160], 6: [575, 1160], 7: [360, 1000],
};
const PLAYED_LANES = [1, 2, 3, 4, 5, 6, 7];  // lane 8 holds the gate's markers
const TAP_MS = 70;                          // how long a thumb stays on a tapped note
const HOLD_OVER_MS = 30;                    // a held note is let go just after its end

export function readChart(tool, file) {
  return JSON.parse(execFileSync(tool, ['dump', file], {encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore']}));
}

// The presses and lifts, in time order; at one moment lifts come first, so a lane let go and
// pressed again at once is pressed anew.
export function touchPlan(chart) {
  const steps = [];
  for (const lane of PLAYED_LANES) {
    const l = chart.lanes[String(lane)];
    if (!l) continue;
    for (const t of l.note) steps.push({at: t, down: true, lane}, {at: t + TAP_MS, down: false, lane});
    for (let i = 0; i + 1 < l.hold.length; i += 2) {
      steps.push({at: l.hold[i][0], down: true, lane, hold: true},
                 {at: l.hold[i + 1][0] + HOLD_OVER_MS, down: false, lane});
    }
  }
  steps.sort((a, b) => a.at - b.at || Number(a.down) - Number(b.down));
  return steps;
}

// What the plan shows of a phone player: chords, and taps on one lane while another is held.
export function planFeatures(plan) {
  const downsAt = new Map();
  for (const s of plan) if (s.down) downsAt.set(s.at, (downsAt.get(s.at) || 0) + 1);
  const chords = [...downsAt.values()].filter((n) => n > 1).length;
  const held = new Map();
  let tapsUnderHold = 0;
  let firstTapUnderHold = null;
  for (const s of plan) {
    if (s.down && !s.hold && [...held.keys()].some((l) => l !== s.lane)) {
      ++tapsUnderHold;
      firstTapUnderHold ??= s.at;
    }
    if (s.down && s.hold) held.set(s.lane, true);
    else if (!s.down) held.delete(s.lane);
  }
  const notes = plan.filter((s) => s.down).length;
  return {notes, chords, tapsUnderHold, firstTapUnderHold, first: plan[0]?.at ?? 0,
          last: plan.at(-1)?.at ?? 0};
}
