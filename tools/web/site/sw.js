// Keeps this build of the site for offline play. The list of files is the build's own; a new
// build brings a new list and removes the old copy.
const CACHE = 'tenvra-loom-{{version}}';
const FILES = {{files}};

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES);
  }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) {
      return k.indexOf('tenvra-loom-') === 0 && k !== CACHE;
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
  // The game keeps its downloaded tracks itself; the game server is never cached.
  if (url.origin !== self.location.origin || url.pathname.indexOf('/DataDownload/') === 0) return;
  if (request.mode === 'navigate') {
    // The page first from the network, so a new build is seen; offline, the kept one.
    event.respondWith(fetch(request).catch(function () {
      return caches.match('index.html');
    }));
    return;
  }
  // Everything else has its content in its name: the kept copy is always right.
  event.respondWith(caches.match(request, {ignoreSearch: true}).then(function (hit) {
    return hit || fetch(request);
  }));
});
