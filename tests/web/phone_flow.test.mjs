// The web build on an emulated phone in Debian's headless Chromium, against the reference
// server on loopback: a new player's first start to a free play of a track downloaded in the
// game, a reload that keeps everything, and the same page offline.
//   SITE=build-web/site SERVER=build/tools/server/tenvra-server ROOT=build/server-root \
//     SHOTS=build-web/screenshots node --test tests/web/
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = path.resolve(process.env.SITE || path.join(repo, 'build-web/site'));
const serverBin = path.resolve(process.env.SERVER || path.join(repo, 'build/tools/server/tenvra-server'));
const root = path.resolve(process.env.ROOT || path.join(repo, 'build/server-root'));
const shots = path.resolve(process.env.SHOTS || path.join(repo, 'build-web/screenshots'));
const browserPath = process.env.CHROMIUM || findOnPath('chromium');

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const p = path.join(dir, name);
    if (fs.existsSync(p)) return p;
  }
  return '/usr/bin/' + name;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts a program and resolves with it once a line of its output matches `ready`.
function start(cmd, args, ready) {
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

// What the game printed, and a way to wait for a line it has not printed yet.
class GameLog {
  constructor(page) {
    this.lines = [];
    this.waiters = [];
    page.on('console', (m) => this.add(m.text()));
    page.on('pageerror', (e) => this.add('pageerror: ' + e.message));
  }
  add(line) {
    this.lines.push(line);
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

// The game's screen is 720 × 1280; the phone shows it at 360 × 640 CSS pixels.
const W = 360;
const H = 640;
const css = (x, y) => ({x: (x * W) / 720, y: (y * H) / 1280});

async function tap(page, x, y) {
  const p = css(x, y);
  await page.touchscreen.tap(p.x, p.y);
}

// Several fingers at once, with ids the browser keeps for each finger.
async function touches(cdp, type, points) {
  await cdp.send('Input.dispatchTouchEvent', {
    type,
    touchPoints: points.map(([id, x, y]) => ({id, ...css(x, y), radiusX: 8, radiusY: 8, force: 1})),
  });
}

async function press(page, key) {
  await page.keyboard.press(key);
}

// Repeats `act` until the game prints a line matching `pattern`: a screen takes input only
// once its opening has played, which a browser on a busy machine reaches when it can.
async function until(log, pattern, act, {tries = 6, every = 3000} = {}) {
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

async function shot(page, name) {
  fs.mkdirSync(shots, {recursive: true});
  await page.screenshot({path: path.join(shots, name + '.png')});
}

test('a phone plays, keeps its progress and starts offline', {timeout: 20 * 60 * 1000}, async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}`);
  const gameLog = path.join(os.tmpdir(), `tenvra-web-test-${process.pid}.log`);
  const {child: server, match: sm} = await start(serverBin,
      ['--address', '127.0.0.1', '--port', '0', '--root', root, '--log-file', gameLog],
      /listening on (http:\/\/\S+)/);
  const {child: front, match: fm} = await start('node',
      [path.join(repo, 'tools/web/serve.mjs'), '--site', site, '--backend', sm[1], '--port', '0'],
      /serving (http:\/\/\S+)/);
  const url = fm[1];
  const downloads = () => front.lines.filter((l) => / GET \/DataDownload\/\S+ 200/.test(l));

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tenvra-web-profile-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--autoplay-policy=no-user-gesture-required'];
  // Chromium refuses to start as root without this; it also turns off its protection.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: browserPath, headless: 'new', args, userDataDir: profile,
    protocolTimeout: 120000,
  });
  try {
    const page = await browser.newPage();
    await page.emulate({
      viewport: {width: W, height: H, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
      userAgent: 'Mozilla/5.0 (Linux; Android 13; Phone) AppleWebKit/537.36 Mobile Safari/537.36',
    });
    const cdp = await page.target().createCDPSession();
    const log = new GameLog(page);
    const started = Date.now();

    // A new player's first start.
    await page.goto(url);
    await log.wait(/^title called\./, 60000);
    const toTitle = Date.now() - started;
    await sleep(3000);
    await shot(page, '01_title');
    const noGestures = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return getComputedStyle(c).touchAction + ' ' + getComputedStyle(document.body).overscrollBehaviorY;
    });
    assert.equal(noGestures, 'none none');
    await tap(page, 360, 600);

    await log.wait(/^lanSelect called\./, 20000);
    await sleep(2500);
    await shot(page, '02_language');
    await tap(page, 360, 840);  // English

    await log.wait(/^story\.tutorial\.tutorial called\./, 20000);
    await sleep(5000);
    await shot(page, '03_tutorial_conversation');
    await until(log, /^playScene called\./, () => press(page, 'Escape'));
    // The tutorial's play runs by itself; its closing conversation is skipped too.
    await log.wait(/^story\.tutorial\.tutorial_2 called\./, 300000);
    await sleep(4000);
    await until(log, /^storyMode called\./, () => press(page, 'Escape'));
    await sleep(3000);
    for (let i = 0; i < 3; ++i) {  // its help, three pages
      await press(page, 'Enter');
      await sleep(1800);
    }
    await press(page, 'Escape');

    await log.wait(/^modeSelect called\./, 20000);
    await sleep(3000);
    await shot(page, '04_mode_select');
    for (let i = 0; i < 6; ++i) {  // its help, five pages, then the first-start check
      await press(page, 'Enter');
      await sleep(2200);
    }
    await press(page, 'Enter');  // free travel

    await log.wait(/^musicSelect called\./, 20000);
    await sleep(3000);
    await shot(page, '05_music_select');
    // Mode select's first-start check fetched the first track from the resource server.
    assert.ok(downloads().some((l) => /\.ogg /.test(l)), 'no track was downloaded in the game');
    // Its help (three pages), then the first track starts; each press a moment after the last.
    let presses = 0;
    await until(log, /^playScene called\./, async () => {
      await press(page, 'Enter');
      await shot(page, `05_music_select_${++presses}`);
    }, {tries: 10, every: 2200});
    await sleep(2000);
    for (let i = 0; i < 4; ++i) {  // the play's help, four pages
      await tap(page, 360, 925);
      await sleep(2000);
    }
    // Two thumbs: a chord (lanes 1 and 4 together), then lane 1 held while lane 2 is tapped,
    // then both let go; the lit lanes are in the screenshot.
    await sleep(3000);
    await touches(cdp, 'touchStart', [[1, 100, 900], [2, 620, 900]]);
    await sleep(120);
    await touches(cdp, 'touchEnd', []);
    await sleep(400);
    await touches(cdp, 'touchStart', [[3, 100, 900]]);
    await sleep(300);
    await touches(cdp, 'touchStart', [[3, 100, 900], [4, 280, 900]]);
    await sleep(60);
    await shot(page, '07_play_hold_and_tap');
    await touches(cdp, 'touchEnd', [[3, 100, 900]]);
    await sleep(600);
    await touches(cdp, 'touchEnd', []);
    const firstNote = Date.now() - started;
    await press(page, 'F2');  // the rest on autoplay
    await sleep(20000);
    await shot(page, '08_play');
    await log.wait(/^result called\./, 300000);
    const drift = await log.wait(/^A\/V drift max/, 5000, 0).catch(() => 'no drift line');
    await sleep(6000);
    await shot(page, '09_result');
    const stats = await page.evaluate(() => ({
      heap: performance.memory ? performance.memory.usedJSHeapSize : 0,
      wasm: typeof HEAP8 !== 'undefined' ? HEAP8.length : 0,
    }));
    const transferred = await page.evaluate(() => performance.getEntriesByType('resource')
        .reduce((n, e) => n + (e.transferSize || 0), 0) +
        (performance.getEntriesByType('navigation')[0]?.transferSize || 0));
    // Let the last table write reach IndexedDB.
    await sleep(2000);

    // A second visit: language, best and the track are kept.
    const downloadsBefore = downloads().length;
    let mark = log.mark();
    await page.reload();
    await log.wait(/^title called\./, 60000, mark);
    await sleep(3000);
    await tap(page, 360, 600);
    await log.wait(/^modeSelect called\./, 30000, mark);
    await sleep(3000);
    await shot(page, '10_reload_mode_select');
    await until(log, /^musicSelect called\./, () => press(page, 'Enter'), {tries: 4, every: 2500});
    await sleep(3000);
    await shot(page, '11_reload_music_select_best');
    assert.ok(!log.since(mark).some((l) => /^lanSelect called/.test(l)), 'language asked again');
    assert.equal(downloads().length, downloadsBefore, 'the track was downloaded again');

    // Offline: the kept site starts the game to its title.
    await page.setOfflineMode(true);
    mark = log.mark();
    await page.reload();
    await log.wait(/^title called\./, 60000, mark);
    await sleep(3000);
    await shot(page, '12_offline_title');
    // With no network the page and the game came from the service worker's copy.
    assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null),
              'no service worker served the offline page');

    console.log(`figures: title after ${toTitle} ms, first touches at ${firstNote} ms, ` +
                `${transferred} bytes over the wire on the first visit, wasm memory ` +
                `${stats.wasm} bytes, JS heap ${stats.heap} bytes; ${drift}`);
  } finally {
    await browser.close();
    front.kill();
    server.kill();
    fs.rmSync(profile, {recursive: true, force: true});
    fs.rmSync(gameLog, {force: true});
  }
});

test('offline, the title leads on to music select and the downloaded track plays', {
  todo: 'offline, the title\'s popup now goes on in a page (tested on the desktop build); ' +
        'the browser steps past it to music select and the kept track are still to be written',
});
