// Keeps the page's files so that it plays without the network after one visit. The build
// writes the list below with each file's hash: a new build is a new list, a new cache name,
// and the old cache goes once the new one is complete.
'use strict';
const files = {/*page files*/};
const version = '/*page version*/';
const cacheName = 'vexaline-' + version;
// The page asks for its big files by their hash (name?v=HASH), so a cached copy of one is
// always the right one; the rest are asked for by name and are looked for on the network first.
const urls = Object.keys(files).map((name) =>
  files[name].versioned ? name + '?v=' + files[name].sha256.slice(0, 16) : name);

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(['./', ...urls])).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('vexaline-') && k !== cacheName).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  if (new URL(request.url).searchParams.has('v')) {
    event.respondWith(caches.match(request).then((hit) => hit || fetch(request)));
    return;
  }
  // The page itself (with any query) and its small files: the network's copy when there is
  // one, so that a new build shows at once; the kept copy when there is none.
  event.respondWith(fetch(request).catch(() =>
    caches.match(request, { ignoreSearch: request.mode === 'navigate' })
      .then((hit) => hit || (request.mode === 'navigate' ? caches.match('./') : undefined))
      .then((hit) => hit || Response.error())));
});
