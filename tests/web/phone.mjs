// An emulated phone in headless Chromium and what the browser tests do with it: the game's
// console, taps and multi-finger touches in the game's own pixels, screenshots.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {lanePoint} from './chart_touches.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts a program and resolves with it once a line of its output matches `ready`.
export function start(cmd, args, ready) {
  const child = spawn(cmd, args, {stdio: ['ignore', 'pipe', 'pipe']});
  child.lines = [];
  return new Promise((resolve, reject) => {
    let buffer = '';
    const onData = (chunk) => {
      buffer += chunk;
      let at;
      while ((at = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, at);
        buffer = buffer.slice(at + 1);
        child.lines.push(line);
        const m = ready.exec(line);
        if (m) resolve({child, match: m});
      }
    };
    child.stdout.setEncoding('utf8').on('data', onData);
    child.stderr.setEncoding('utf8').on('data', onData);
    child.on('exit', (code) => reject(new Error(`${cmd} exited with ${code}`)));
  });
}

// What the game printed (with the moment each line came), and a way to wait for a line it has
// not printed yet.
export class GameLog {
  constructor(page) {
    this.lines = [];
    this.times = [];
    this.waiters = [];
    this.listeners = [];
    page.on('console', (m) => this.add(m.text()));
    page.on('pageerror', (e) => this.add('pageerror: ' + e.message));
  }
  add(line) {
    this.lines.push(line);
    this.times.push(Date.now());
    for (const f of this.listeners) f(line);
    for (const w of [...this.waiters]) {
      if (w.pattern.test(line)) {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        clearTimeout(w.timer);
        w.resolve(line);
      }
    }
  }
  mark() {
    return this.lines.length;
  }
  since(mark) {
    return this.lines.slice(mark);
  }
  // The moment the first line matching `pattern` from `from` on came, or undefined.
  timeOf(pattern, from = 0) {
    for (let i = from; i < this.lines.length; ++i) if (pattern.test(this.lines[i])) return this.times[i];
    return undefined;
  }
  wait(pattern, ms, from = this.lines.length) {
    const seen = this.lines.slice(from).find((l) => pattern.test(l));
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = {pattern, resolve};
      this.waiters.push(w);
      // Cleared when the line comes, so no timer holds the test process after the last step.
      w.timer = setTimeout(() => {
        const i = this.waiters.indexOf(w);
        if (i < 0) return;
        this.waiters.splice(i, 1);
        reject(new Error(`no "${pattern}" within ${ms} ms; last lines:\n` +
                         this.lines.slice(-15).join('\n')));
      }, ms);
    });
  }
}

// The game's screen is 720 × 1280, shown as large as the page allows and centred (letterboxed
// when the phone is turned): where a game pixel lies on the page, in CSS pixels.
export async function gameToPage(page) {
  const {w, h} = await page.evaluate(() => ({w: innerWidth, h: innerHeight}));
  const scale = Math.min(w / 720, h / 1280);
  const ox = (w - 720 * scale) / 2;
  const oy = (h - 1280 * scale) / 2;
  return (x, y) => ({x: ox + x * scale, y: oy + y * scale});
}

export async function tap(page, x, y) {
  const p = (await gameToPage(page))(x, y);
  await page.touchscreen.tap(p.x, p.y);
}

export async function press(page, key) {
  await page.keyboard.press(key);
}

// Repeats `act` until the game prints a line matching `pattern`: a screen takes input only
// once its opening has played, which a browser on a busy machine reaches when it can.
export async function until(log, pattern, act, {tries = 6, every = 3000} = {}) {
  const from = log.mark();
  for (let i = 0; i < tries; ++i) {
    await act();
    try {
      return await log.wait(pattern, every, from);
    } catch {
      // not yet
    }
  }
  return log.wait(pattern, every, from);
}

export async function shot(page, dir, name) {
  fs.mkdirSync(dir, {recursive: true});
  await page.screenshot({path: path.join(dir, name + '.png')});
}

// Plays `plan` (from touchPlan) with one finger per note, each kept by its own touch id while
// it is down. `zeroAt` is the moment (Date.now()) the chart's clock reads 0; the game's own
// corrections of its clock to the music ("A/V drift … brought back") move the notes, and the
// fingers follow. `early` makes up for the way from here to the game's next frame.
export async function playPlan(page, cdp, log, plan, zeroAt, {early = 30, onStep} = {}) {
  const to = await gameToPage(page);
  let shift = 0;
  const follow = (line) => {
    const m = /^A\/V drift (-?\d+) ms: clock brought back/.exec(line);
    if (m) shift += Number(m[1]);
  };
  log.listeners.push(follow);
  const down = new Map();  // lane → touch point
  let nextId = 1;
  const sent = [];
  try {
    for (let i = 0; i < plan.length;) {
      const at = plan[i].at;
      const wait = zeroAt + at + shift - early - Date.now();
      if (wait > 0) await sleep(wait);
      // Everything at one moment: the lifts, then the presses, each as one touch event.
      const lifts = [];
      const presses = [];
      for (; i < plan.length && plan[i].at === at; ++i) (plan[i].down ? presses : lifts).push(plan[i]);
      const points = () => [...down.values()];
      if (lifts.length) {
        // The browser lifts the fingers missing from the list; the last lift names none.
        for (const s of lifts) down.delete(s.lane);
        const type = down.size ? 'touchMove' : 'touchEnd';
        sent.push(cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points()}));
      }
      if (presses.length) {
        for (const s of presses) {
          const p = to(...lanePoint[s.lane]);
          down.set(s.lane, {id: nextId++, x: p.x, y: p.y, radiusX: 8, radiusY: 8, force: 1});
        }
        sent.push(cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: points()}));
      }
      onStep?.(at);
    }
    await Promise.all(sent);
  } finally {
    log.listeners.splice(log.listeners.indexOf(follow), 1);
  }
  return shift;
}
