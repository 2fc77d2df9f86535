// The page around the game: the loading bar, the game's start arguments, and what a phone's
// browser would otherwise do with the player's touches and keys.
(function () {
  'use strict';
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const fill = document.getElementById('fill');
  const percent = document.getElementById('percent');

  const showProgress = function (fraction) {
    const p = Math.max(0, Math.min(100, Math.floor(fraction * 100)));
    fill.style.width = p + '%';
    percent.textContent = p + '%';
  };

  // The game server, the track data and the site share one origin.
  const args = ['--server', location.origin, '--resource-server', location.origin];
  if (new URLSearchParams(location.search).has('stats')) args.push('--stats');

  // The packs fetched after the start, when the game first asks for one: name → its loader
  // script, its data file and the data's size.
  const PACKS = {{packs}};
  const ABSENT = 0, LOADING = 1, READY = 2, FAILED = 3;
  const packs = {};
  // A package's loader takes its data from here instead of fetching it again.
  const fetchedData = {};

  const readWithProgress = function (response, pack, into) {
    if (!response.body || !response.body.getReader) return response.arrayBuffer();
    const reader = response.body.getReader();
    const chunks = [];
    const pump = function () {
      return reader.read().then(function (step) {
        if (step.done) return;
        chunks.push(step.value);
        into.loaded += step.value.length;
        return pump();
      });
    };
    return pump().then(function () {
      const all = new Uint8Array(into.loaded);
      let at = 0;
      for (const c of chunks) {
        all.set(c, at);
        at += c.length;
      }
      return all.buffer;
    });
  };

  const fail = function (name, state, why) {
    console.warn('Resource pack ' + name + ' could not be fetched: ' + why);
    state.state = FAILED;
  };

  const requestPack = function (name) {
    const pack = PACKS[name];
    const state = packs[name] || (packs[name] = {state: ABSENT, loaded: 0});
    if (!pack) return fail(name, state, 'no such pack');
    if (state.state === LOADING || state.state === READY) return;
    state.state = LOADING;
    state.loaded = 0;
    fetch(pack.data)
        .then(function (response) {
          if (!response.ok) throw new Error('HTTP ' + response.status);
          return readWithProgress(response, pack, state);
        })
        .then(function (buffer) {
          if (buffer.byteLength !== pack.bytes) throw new Error('cut short');
          fetchedData[pack.data] = buffer;
          const script = document.createElement('script');
          script.src = pack.script;
          // The loader runs at once (the game is running): its files are there when it ends.
          script.onload = function () {
            if (fetchedData[pack.data]) {
              delete fetchedData[pack.data];
              return fail(name, state, 'its loader did not run');
            }
            state.state = READY;
          };
          script.onerror = function () {
            delete fetchedData[pack.data];
            script.remove();
            fail(name, state, 'its loader did not arrive');
          };
          document.head.appendChild(script);
        })
        .catch(function (err) {
          fail(name, state, err && err.message ? err.message : String(err));
        });
  };

  window.Module = {
    canvas: canvas,
    loomPacks: {
      request: requestPack,
      // A pack this page does not fetch later came with the start.
      state: function (name) {
        if (!PACKS[name]) return READY;
        return packs[name] ? packs[name].state : ABSENT;
      },
      progress: function (name) {
        const state = packs[name];
        if (!PACKS[name] || (state && state.state === READY)) return 1;
        return state ? Math.min(1, state.loaded / Math.max(1, PACKS[name].bytes)) : 0;
      },
    },
    getPreloadedPackage: function (name) {
      const data = fetchedData[name];
      delete fetchedData[name];
      return data || null;
    },
    arguments: args,
    setStatus: function (text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m && Number(m[2]) > 0) showProgress(Number(m[1]) / Number(m[2]));
    },
    monitorRunDependencies: function (left) {
      if (left === 0) {
        showProgress(1);
        loading.style.display = 'none';
      }
    },
    onAbort: function (what) {
      loading.style.display = '';
      loading.classList.add('failed');
      percent.textContent = 'The game stopped: ' + what;
    },
  };

  // No browser gestures on the game: no scrolling, zooming, pull-to-refresh or long-press menu.
  const stop = function (e) {
    e.preventDefault();
  };
  canvas.addEventListener('contextmenu', stop);
  document.addEventListener('touchmove', stop, {passive: false});
  document.addEventListener('gesturestart', stop);
  document.addEventListener('dblclick', stop);

  // Full screen can only be asked for from a touch; a phone gets it on the first one.
  const coarse = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
  const askFullScreen = function () {
    const el = document.documentElement;
    if (!coarse || document.fullscreenElement || !el.requestFullscreen) return;
    el.requestFullscreen({navigationUI: 'hide'})
        .then(function () {
          if (screen.orientation && screen.orientation.lock)
            return screen.orientation.lock('portrait').catch(function () {});
        })
        .catch(function () {});
  };
  canvas.addEventListener('pointerup', askFullScreen);

  // The browser's back is the phone's back key: the page keeps one history entry of its own to
  // go back from, and hands the press to the game. The entry is made at the first touch or key,
  // since browsers let their back button skip entries a page made without one.
  let ownEntry = false;
  const keepOwnEntry = function () {
    if (ownEntry) return;
    ownEntry = true;
    history.pushState({loom: true}, '');
  };
  window.addEventListener('pointerup', keepOwnEntry, true);
  window.addEventListener('keydown', keepOwnEntry, true);
  window.addEventListener('popstate', function () {
    history.pushState({loom: true}, '');
    if (Module._loom_press_back) Module._loom_press_back();
  });

  if ('serviceWorker' in navigator) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (err) {
        console.warn('No offline copy: ' + err);
      });
    });
  }
})();
