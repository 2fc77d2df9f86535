// The web build on an emulated phone in Debian's headless Chromium, against the reference
// server on loopback: a new player's first start to a free play of a track downloaded in the
// game, played by two thumbs on the chart's notes; a second visit that keeps everything, with
// the browser's back and the phone turned; the same page with the network gone, to a whole play
// of the kept track; and the update popup's store page.
//   SITE=build-web/site SERVER=build/tools/server/tenvra-server ROOT=build/server-root \
//     CHART_TOOL=build/tools/chart/tenvra-chart SHOTS=build-web/screenshots node --test tests/web/
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

import puppeteer from 'puppeteer-core';

import {planFeatures, readChart, touchPlan} from './chart_touches.mjs';
import {GameLog, playPlan, press, shot, sleep, start, tap, until} from './phone.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const fromEnv = (name, fallback) => path.resolve(process.env[name] || path.join(repo, fallback));
const site = fromEnv('SITE', 'build-web/site');
const serverBin = fromEnv('SERVER', 'build/tools/server/tenvra-server');
const chartTool = fromEnv('CHART_TOOL', 'build/tools/chart/tenvra-chart');
const root = fromEnv('ROOT', 'build/server-root');
const shots = fromEnv('SHOTS', 'build-web/screenshots');
const browserPath = process.env.CHROMIUM || findOnPath('chromium');
const storeUrl = process.env.STORE_URL || cmakeCacheValue(path.join(site, '../CMakeCache.txt'),
                                                          'LOOM_STORE_URL');

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const p = path.join(dir, name);
    if (fs.existsSync(p)) return p;
  }
  return '/usr/bin/' + name;
}

function cmakeCacheValue(file, key) {
  const m = new RegExp(`^${key}:[A-Z]+=(.*)$`, 'm').exec(fs.readFileSync(file, 'utf8'));
  return m ? m[1] : '';
}

const phone = {width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
const turned = {...phone, width: 640, height: 360, isLandscape: true};

// The game server and the front server with the site, on loopback; `extra` goes to the game
// server. The front logs every request with the bytes it answered.
async function servers(tag, extra = []) {
  const gameLog = path.join(os.tmpdir(), `tenvra-web-test-${process.pid}-${tag}.log`);
  const rankings = path.join(os.tmpdir(), `tenvra-web-test-${process.pid}-${tag}.sqlite`);
  const {child: server, match: sm} = await start(serverBin,
      ['--address', '127.0.0.1', '--port', '0', '--root', root, '--log-file', gameLog,
       '--database', rankings, ...extra],
      /listening on (http:\/\/\S+)/);
  const {child: front, match: fm} = await start('node',
      [path.join(repo, 'tools/web/serve.mjs'), '--site', site, '--backend', sm[1], '--port', '0'],
      /serving (http:\/\/\S+)/);
  const bytesSince = (from) => front.lines.slice(from)
      .reduce((n, l) => n + Number((/ (\d+) bytes$/.exec(l) || [0, 0])[1]), 0);
  return {
    url: fm[1], front, bytesSince,
    downloads: () => front.lines.filter((l) => / GET \/DataDownload\/\S+ 200/.test(l)),
    stop() {
      front.kill();
      server.kill();
      for (const f of [gameLog, rankings, rankings + '-wal', rankings + '-shm']) fs.rmSync(f, {force: true});
    },
  };
}

async function newPhonePage(context) {
  const page = await context.newPage();
  await page.emulate({
    viewport: phone,
    userAgent: 'Mozilla/5.0 (Linux; Android 13; Phone) AppleWebKit/537.36 Mobile Safari/537.36',
  });
  const cdp = await page.target().createCDPSession();
  return {page, cdp, log: new GameLog(page)};
}

// Waits for the play's clock line and plays the downloaded chart on it to the result.
// `from`: a log mark from before the play scene was asked for.
async function playToResult(page, cdp, log, from, plan, features, shotsAt) {
  const line = await log.wait(/^Play clock: chart time 0 in \d+ ms/, 60000, from);
  const zeroAt = log.timeOf(/^Play clock: chart time 0 in \d+ ms/, from) +
                 Number(/in (\d+) ms/.exec(line)[1]);
  const pending = [];
  const shift = await playPlan(page, cdp, log, plan, zeroAt, {
    onStep: (at) => {
      if (shotsAt[at]) pending.push(sleep(60).then(() => shot(page, shots, shotsAt[at])));
    },
  });
  await Promise.all(pending);
  await log.wait(/^result called\./, 30000, from);
  const outcome = await log.wait(/^Play outcome: /, 5000, from);
  const drift = await log.wait(/^A\/V drift max/, 5000, from);
  const m = /score (\d+), rate ([\d.]+)%, BLUE (\d+) WHITE (\d+) YELLOW (\d+) RED (\d+), max combo (\d+)/
      .exec(outcome);
  const [score, rate, blue, white, yellow, red, combo] = m.slice(1).map(Number);
  return {zeroAt, firstNoteAt: zeroAt + features.first + shift, outcome, drift, score, rate,
          blue, white, yellow, red, combo};
}

// A play a person would call played: most notes hit, few missed. A browser drawing a few
// frames a second (SwiftShader on two busy cores) judges touches up to a frame late and
// stalls its audio, so the bounds leave room for that; a phone at full speed hits all.
function assertPlayed(play, features) {
  const judged = play.blue + play.white + play.yellow + play.red;
  assert.ok(judged >= features.notes, `only ${judged} judgements for ${features.notes} notes`);
  assert.ok(play.red <= judged * 0.3, `too many missed: ${play.outcome}`);
  assert.ok(play.rate >= 50, `not played: ${play.outcome}`);
}

test('a phone plays, keeps its progress, plays offline and acts as a phone', {timeout: 40 * 60 * 1000}, async (t) => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}`);
  const figures = {};
  const steps = {};
  let failed = null;
  const step = (name, fn) => t.test(name, {skip: failed ? `"${failed}" failed` : false}, async () => {
    const began = Date.now();
    try {
      await fn();
    } catch (e) {
      failed = name;
      throw e;
    } finally {
      steps[name] = Date.now() - began;
    }
  });

  const net = await servers('main');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tenvra-web-profile-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--autoplay-policy=no-user-gesture-required',
    // Nothing but loopback resolves: a page the game opens elsewhere is seen, never loaded.
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];
  // Chromium refuses to start as root without this; it also turns off its protection.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: browserPath, headless: 'new', args, userDataDir: profile,
    protocolTimeout: 120000,
  });
  let store = null;
  try {
    const {page, cdp, log} = await newPhonePage(browser.defaultBrowserContext());
    let plan = null;
    let features = null;
    let playMark = 0;

    await step('first start: title, language, tutorial, story mode, mode select', async () => {
      const began = Date.now();
      const from = net.front.lines.length;
      await page.goto(net.url);
      await log.wait(/^title called\./, 60000);
      figures.firstVisitToTitleMs = Date.now() - began;
      figures.firstVisitBytesBeforeTitle = net.bytesSince(from);
      await sleep(2500);
      await shot(page, shots, '01_title');
      const noGestures = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return getComputedStyle(c).touchAction + ' ' + getComputedStyle(document.body).overscrollBehaviorY;
      });
      assert.equal(noGestures, 'none none');
      await tap(page, 360, 600);

      await log.wait(/^lanSelect called\./, 20000);
      // The first tap on a touch screen asks for full screen and the portrait lock.
      figures.fullScreenAfterFirstTap = await page.evaluate(() => document.fullscreenElement !== null);
      await sleep(2500);
      await shot(page, shots, '02_language');
      await tap(page, 360, 840);  // English

      await log.wait(/^story\.tutorial\.tutorial called\./, 20000);
      await sleep(4000);
      await shot(page, shots, '03_tutorial_conversation');
      await until(log, /^playScene called\./, () => press(page, 'Escape'));
      // The tutorial's play runs by itself (a phone has no way out of it); its closing
      // conversation is skipped too.
      const playFrom = Date.now();
      await log.wait(/^story\.tutorial\.tutorial_2 called\./, 300000);
      figures.tutorialPlayMs = Date.now() - playFrom;
      await sleep(3000);
      await until(log, /^storyMode called\./, () => press(page, 'Escape'));
      await sleep(3000);
      for (let i = 0; i < 3; ++i) {  // its help, three pages
        await press(page, 'Enter');
        await sleep(1800);
      }
      await press(page, 'Escape');

      await log.wait(/^modeSelect called\./, 20000);
      await sleep(3000);
      await shot(page, shots, '04_mode_select');
      for (let i = 0; i < 6; ++i) {  // its help, five pages, then the first-start check
        await press(page, 'Enter');
        await sleep(2200);
      }
      await press(page, 'Enter');  // free travel
      await log.wait(/^musicSelect called\./, 20000);
      // Mode select's first-start check fetched the first track from the resource server.
      assert.ok(net.downloads().some((l) => /\.ogg /.test(l)), 'no track was downloaded in the game');
    });

    await step('music select: the second level of the downloaded track', async () => {
      await sleep(3000);
      await shot(page, shots, '05_music_select');
      for (let i = 0; i < 3; ++i) {  // its help, three pages
        await press(page, 'Enter');
        await sleep(2000);
      }
      await press(page, 'ArrowRight');
      await sleep(1500);
      await shot(page, shots, '06_music_select_level');
      // The play's help (four pages), then the chart is fetched and the play starts.
      playMark = log.mark();
      await until(log, /^playScene called\./, () => press(page, 'Enter'), {tries: 10, every: 2200});
      const got = net.downloads().map((l) => / GET \/DataDownload\/TrackData\/(\S+\.bms) 200/.exec(l))
          .filter(Boolean).at(-1);
      assert.ok(got, 'no chart was fetched for the play');
      plan = touchPlan(readChart(chartTool, path.join(root, 'DataDownload/TrackData', got[1])));
      features = planFeatures(plan);
      figures.chart = {file: got[1], ...features};
      assert.ok(features.chords > 0 && features.tapsUnderHold > 0,
                `the chart ${got[1]} has no chord or no tap under a held note`);
    });

    await step('the free play: two thumbs on the notes, to a new best', async () => {
      const play = await playToResult(page, cdp, log, playMark, plan, features, {
        [features.firstTapUnderHold]: '07_play_hold_and_tap',
        [plan.find((s) => s.at > 60000)?.at]: '08_play',
      });
      await sleep(5000);
      await shot(page, shots, '09_result');
      figures.freePlay = play;
      figures.memoryAfterPlay = {
        wasmBytes: await page.evaluate(() => (typeof HEAP8 !== 'undefined' ? HEAP8.length : 0)),
        jsHeap: await cdp.send('Runtime.getHeapUsage'),
      };
      figures.firstVisitBytes = net.bytesSince(0);
      assertPlayed(play, features);
      // Let the last table write reach IndexedDB.
      await sleep(2000);
    });

    await step('a second visit keeps language, best and track; turned and back', async () => {
      const downloadsBefore = net.downloads().length;
      const from = net.front.lines.length;
      const mark = log.mark();
      const began = Date.now();
      await page.goto(net.url);
      await log.wait(/^title called\./, 60000, mark);
      figures.secondVisitToTitleMs = Date.now() - began;
      figures.secondVisitBytesBeforeTitle = net.bytesSince(from);
      await sleep(2500);
      await tap(page, 360, 600);
      await log.wait(/^modeSelect called\./, 30000, mark);
      await sleep(3000);
      await shot(page, shots, '10_reload_mode_select');

      // Turned: the game stays upright in the middle, and a touch still lands where it shows.
      await page.setViewport(turned);
      await sleep(2000);
      await shot(page, shots, '11_turned_mode_select');
      await until(log, /^musicSelect called\./, () => tap(page, 360, 918), {tries: 4, every: 2500});
      await page.setViewport(phone);
      await sleep(3000);
      await shot(page, shots, '12_reload_music_select_best');
      assert.ok(!log.since(mark).some((l) => /^lanSelect called/.test(l)), 'language asked again');
      assert.equal(net.downloads().length, downloadsBefore, 'the track was downloaded again');

      // The browser's back is the phone's hardware back key, which the game keeps for itself
      // on every screen: the page is not left and music select stays, however often.
      const backFrom = log.mark();
      for (let i = 0; i < 2; ++i) {
        await page.goBack({timeout: 10000}).catch(() => null);
        await sleep(1500);
      }
      assert.equal(new URL(page.url()).pathname, '/', 'the browser\'s back left the game');
      const after = log.since(backFrom);
      assert.ok(!after.some((l) => / called\.$|^Booting Up/.test(l)), `back moved the game: ${after}`);
      assert.ok(await page.evaluate(() => history.state?.loom === true), 'no entry to go back from');
      await shot(page, shots, '13_back_stays_in_music_select');
      // Escape, the desktop's back, does lead back to mode select.
      await until(log, /^modeSelect called\./, () => press(page, 'Escape'), {tries: 3, every: 2500});
      figures.secondVisitBytes = net.bytesSince(from);
    });

    await step('offline: the kept site reaches music select and plays the kept track', async () => {
      // No network at all: the page is told so, and nothing answers on the site's address.
      await page.setOfflineMode(true);
      net.stop();
      const mark = log.mark();
      const began = Date.now();
      await page.goto(net.url + '?stats');
      await log.wait(/^title called\./, 60000, mark);
      figures.offlineToTitleMs = Date.now() - began;
      assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null),
                'no service worker served the offline page');
      await sleep(2500);
      await shot(page, shots, '14_offline_title');
      await tap(page, 360, 600);
      await log.wait(/^Offline: going on without the server/, 20000, mark);
      await sleep(1500);
      await shot(page, shots, '15_offline_popup');
      await until(log, /^modeSelect called\./, () => tap(page, 360, 835), {tries: 4, every: 2500});
      await sleep(2500);
      await until(log, /^musicSelect called\./, () => press(page, 'Enter'), {tries: 4, every: 2500});
      await sleep(3000);
      await shot(page, shots, '16_offline_music_select');
      const offlineMark = log.mark();
      await until(log, /^playScene called\./, () => press(page, 'Enter'), {tries: 4, every: 2500});
      const play = await playToResult(page, cdp, log, offlineMark, plan, features, {
        [plan.find((s) => s.at > 30000)?.at]: '17_offline_play',
      });
      await sleep(5000);
      await shot(page, shots, '18_offline_result');
      figures.offlinePlay = play;
      figures.returningToFirstNoteMs = play.firstNoteAt - began;
      figures.stats = log.since(mark).filter((l) => /^stats/.test(l)).slice(-3);
      figures.memoryAfterOfflinePlay = {
        wasmBytes: await page.evaluate(() => (typeof HEAP8 !== 'undefined' ? HEAP8.length : 0)),
        jsHeap: await cdp.send('Runtime.getHeapUsage'),
      };
      assertPlayed(play, features);
    });

    await step('the update popup opens the store page beside the game', async () => {
      store = await servers('store', ['--version', '999999']);
      const context = await browser.createBrowserContext();
      const {page: p, log: l} = await newPhonePage(context);
      const opened = [];
      const seen = (target) => opened.push(target.url());
      browser.on('targetcreated', seen);
      browser.on('targetchanged', seen);
      try {
        await p.goto(store.url);
        await l.wait(/^title called\./, 60000);
        await sleep(2500);
        await tap(p, 360, 600);
        await sleep(3000);
        await shot(p, shots, '19_update_popup');
        await until(l, /^App exit\./, () => tap(p, 360, 835), {tries: 4, every: 2500});
        await sleep(1000);
      } finally {
        browser.off('targetcreated', seen);
        browser.off('targetchanged', seen);
        await context.close();
      }
      assert.ok(opened.includes(storeUrl), `the store page ${storeUrl} was not opened: ${opened}`);
    });
  } finally {
    await browser.close();
    net.stop();
    store?.stop();
    fs.rmSync(profile, {recursive: true, force: true});
    figures.stepMs = steps;
    fs.mkdirSync(shots, {recursive: true});
    fs.writeFileSync(path.join(shots, 'figures.json'), JSON.stringify(figures, null, 1) + '\n');
    console.log('figures: ' + JSON.stringify(figures));
  }
});
