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

  window.Module = {
    canvas: canvas,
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
  // go back from, and hands the press to the game.
  history.pushState({loom: true}, '');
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
