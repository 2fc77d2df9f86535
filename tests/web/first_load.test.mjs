// A phone's first load of the web build in Debian's headless Chromium, against the reference
// server on loopback: the bytes over the wire (CDP encodedDataLength, the page and its service
// worker) from navigation until the title is shown, on a first visit and on a second one; which
// files came before the title; and a later pack that cannot be fetched (offline, never kept)
// asking to retry, then arriving once the network is back.
//   SITE=build-web/site SERVER=build/tools/server/tenvra-server ROOT=build/server-root \
//     node --test tests/web/first_load.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

import puppeteer from 'puppeteer-core';

import {sleep, start} from './phone.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = path.resolve(process.env.SITE || path.join(repo, 'build-web/site'));
const serverBin = path.resolve(process.env.SERVER || path.join(repo, 'build/tools/server/tenvra-server'));
const root = path.resolve(process.env.ROOT || path.join(repo, 'build/server-root'));
const shots = path.resolve(process.env.SHOTS || path.join(repo, 'build-web/screenshots'));
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const BUDGET = 12_000_000;

// Resolves with the first console line matching `pattern` from now on.
function waitForLine(page, pattern, ms) {
  return new Promise((resolve, reject) => {
    const seen = [];
    const timer = setTimeout(() => {
      page.off('console', onLine);
      reject(new Error(`no "${pattern}" within ${ms} ms; last lines:\n` + seen.slice(-15).join('\n')));
    }, ms);
    const onLine = (m) => {
      seen.push(m.text());
      if (!pattern.test(m.text())) return;
      clearTimeout(timer);
      page.off('console', onLine);
      resolve(m.text());
    };
    page.on('console', onLine);
  });
}

// Bytes received on a CDP session's network, with the URLs, while `counting` is on.
function meter(session) {
  const m = {bytes: 0, urls: [], counting: false, urlOf: new Map()};
  session.on('Network.requestWillBeSent', (e) => m.urlOf.set(e.requestId, e.request.url));
  session.on('Network.loadingFinished', (e) => {
    if (!m.counting) return;
    m.bytes += e.encodedDataLength;
    if (e.encodedDataLength > 0) m.urls.push(m.urlOf.get(e.requestId) || '?');
  });
  return m;
}

test('a phone fetches at most 12 MB before the title, almost nothing on its second visit', {
  timeout: 10 * 60 * 1000,
}, async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}`);
  const gameLog = path.join(os.tmpdir(), `tenvra-first-load-${process.pid}.log`);
  const rankings = path.join(os.tmpdir(), `tenvra-first-load-${process.pid}.sqlite`);
  const {child: server, match: sm} = await start(serverBin,
      ['--address', '127.0.0.1', '--port', '0', '--root', root, '--log-file', gameLog,
       '--database', rankings],
      /listening on (http:\/\/\S+)/);
  const serve = (port) => start('node',
      [path.join(repo, 'tools/web/serve.mjs'), '--site', site, '--backend', sm[1], '--port', port],
      /serving (http:\/\/\S+)/);
  let {child: front, match: fm} = await serve('0');
  const url = fm[1];

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tenvra-first-load-profile-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: browserPath, headless: 'new', args, userDataDir: profile,
    protocolTimeout: 120000,
  });
  // The service worker fetches on its own network; its bytes count too.
  const meters = [];
  const watch = async (target) => {
    if (target.type() !== 'service_worker') return;
    const session = await target.createCDPSession();
    const m = meter(session);
    m.counting = meters.length > 0 && meters[0].counting;
    meters.push(m);
    await session.send('Network.enable');
  };
  browser.on('targetcreated', (t) => watch(t).catch(() => {}));
  try {
    const page = await browser.newPage();
    await page.emulate({
      viewport: {width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
      userAgent: 'Mozilla/5.0 (Linux; Android 13; Phone) AppleWebKit/537.36 Mobile Safari/537.36',
    });
    const cdp = await page.target().createCDPSession();
    const pageMeter = meter(cdp);
    meters.unshift(pageMeter);
    await cdp.send('Network.enable');
    for (const t of browser.targets()) await watch(t).catch(() => {});

    const visit = async (name, go) => {
      for (const m of meters) m.bytes = 0, m.urls = [], m.counting = true;
      const started = Date.now();
      const title = waitForLine(page, /^title called\./, 120000);
      await go();
      await title;
      const ms = Date.now() - started;
      for (const m of meters) m.counting = false;
      const bytes = meters.reduce((n, m) => n + m.bytes, 0);
      const urls = meters.flatMap((m) => m.urls);
      console.log(`figures: ${name}: ${bytes} bytes over the wire before the title ` +
                  `(page ${pageMeter.bytes}), title after ${ms} ms`);
      return {bytes, urls, ms};
    };

    const first = await visit('first visit', () => page.goto(url));
    assert.ok(first.bytes <= BUDGET, `${first.bytes} bytes before the title`);
    assert.ok(!first.urls.some((u) => /pack-(story|menus|play)\./.test(u)),
              'a later pack came before the title:\n' + first.urls.join('\n'));
    assert.ok(first.urls.some((u) => /pack-boot\.[0-9a-f]+\.data/.test(u)), first.urls.join('\n'));
    fs.mkdirSync(shots, {recursive: true});
    await sleep(3000);
    await page.screenshot({path: path.join(shots, 'first_load_01_title.png')});

    // The worker has kept what starts the game.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await sleep(2000);
    const second = await visit('second visit', () => page.reload());
    assert.ok(second.bytes < 100_000, `${second.bytes} bytes on the second visit:\n` +
              second.urls.join('\n'));

    // Offline, the tutorial's packs were never kept: the player is asked, and a retry once the
    // network is back goes on into the tutorial.
    await sleep(3000);
    const language = waitForLine(page, /^lanSelect called\./, 30000);
    await page.keyboard.press('Enter');
    await language;
    await sleep(2500);
    // No site at all (the worker fetches on its own network, which the page's offline mode
    // leaves alone).
    front.removeAllListeners('exit');
    front.kill();
    await new Promise((r) => front.once('close', r));
    const failed = waitForLine(page, /^Resource pack could not be fetched: story/, 60000);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await failed;
    await sleep(1500);
    await page.screenshot({path: path.join(shots, 'first_load_02_pack_failed.png')});
    ({child: front} = await serve(new URL(url).port));
    const tutorial = waitForLine(page, /^story\.tutorial\.tutorial called\./, 120000);
    await page.keyboard.press('Enter');  // retry
    await tutorial;
    await sleep(3000);
    await page.screenshot({path: path.join(shots, 'first_load_03_tutorial.png')});
    // Kept once fetched: offline again, a reload still has the tutorial's packs.
    const kept = await page.evaluate(async () => {
      const names = [];
      for (const k of await caches.keys())
        for (const r of await (await caches.open(k)).keys()) names.push(new URL(r.url).pathname);
      return names;
    });
    assert.ok(kept.some((n) => /pack-story\.[0-9a-f]+\.data$/.test(n)), kept.join('\n'));
    assert.ok(!kept.some((n) => /pack-menus\./.test(n)), 'menus kept without being fetched');
  } finally {
    await browser.close();
    front.kill();
    server.kill();
    fs.rmSync(profile, {recursive: true, force: true});
    fs.rmSync(gameLog, {force: true});
    for (const f of [rankings, rankings + '-wal', rankings + '-shm']) fs.rmSync(f, {force: true});
  }
});
