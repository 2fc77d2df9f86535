// Keeps this build of the site for offline play. What starts the game is fetched at install;
// the later resource packs are kept when the game first fetches them, so every screen already
// seen works offline. A new build brings a new list: it takes over the kept files it still
// uses and removes the old copy.
const CACHE = 'tenvra-loom-{{version}}';
const FILES = {{files}};
// The charts the game was last served, for a play offline; they are the game server's, not the
// build's, so a new build keeps them.
const CHARTS = 'tenvra-loom-charts';
const LATER = {{later}};
// Files with their content hash in their name never change.
const HASHED = /\.[0-9a-f]{12}\.[a-z0-9]+$/;

const carryOver = function (cache) {
  return caches.keys().then(function (keys) {
    const old = keys.filter(function (k) {
      return k.indexOf('tenvra-loom-') === 0 && k !== CACHE && k !== CHARTS;
    });
    return Promise.all(LATER.map(function (name) {
      return cache.match(name).then(function (have) {
        if (have) return;
        return Promise.all(old.map(function (k) {
          return caches.open(k).then(function (c) {
            return c.match(name);
          });
        })).then(function (hits) {
          const hit = hits.find(Boolean);
          if (hit) return cache.put(name, hit);
        });
      });
    }));
  });
};

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES).then(function () {
      return carryOver(cache);
    });
  }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) {
      return k.indexOf('tenvra-loom-') === 0 && k !== CACHE && k !== CHARTS;
    }).map(function (k) {
      return caches.delete(k);
    }));
  }).then(function () {
    return self.clients.claim();
  }));
});

self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  // The game keeps a downloaded track's music and jacket itself, but fetches the chart at every
  // play: from the network while there is one, else the copy kept from the last time.
  if (url.pathname.indexOf('/DataDownload/') === 0) {
    if (/\.bms$/.test(url.pathname)) event.respondWith(chartFromNetworkOrKept(event));
    return;
  }
  if (request.mode === 'navigate') {
    // The page first from the network, so a new build is seen; offline, the kept one.
    event.respondWith(fetch(request).catch(function () {
      return caches.match('index.html');
    }));
    return;
  }
  // A hashed file: the kept copy is always right; one not kept yet is kept as it arrives.
  event.respondWith(caches.match(request, {ignoreSearch: true}).then(function (hit) {
    if (hit) return hit;
    return fetch(request).then(function (response) {
      if (response.ok && HASHED.test(url.pathname)) {
        const copy = response.clone();
        event.waitUntil(caches.open(CACHE).then(function (cache) {
          return cache.put(request, copy);
        }));
      }
      return response;
    });
  }));
});

function chartFromNetworkOrKept(event) {
  const request = event.request;
  return fetch(request).then(function (answer) {
    if (answer.ok) {
      const copy = answer.clone();
      event.waitUntil(caches.open(CHARTS).then(function (cache) {
        return cache.put(request, copy);
      }));
    }
    return answer;
  }, function () {
    return caches.open(CHARTS).then(function (cache) {
      return cache.match(request);
    }).then(function (kept) {
      return kept || Response.error();
    });
  });
}
