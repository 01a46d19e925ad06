// Keeps one build of the page for play without a network. The build stamps its version here (a
// digest of its files), so a new build is a new worker with its own cache: it fetches every file
// afresh, and once it takes over it drops every older cache whole.
const VERSION = "@FC_BUILD_VERSION@";
const CACHE = "freezecatch-" + VERSION;
const FILES = [
  "./",
  "index.html",
  "freezecatch.js",
  "freezecatch.wasm",
  "freezecatch.data",
  "manifest.webmanifest",
  "favicon.ico",
  "icon-192.png",
  "icon-512.png",
];

self.addEventListener("install", (event) => {
  // Past any HTTP cache: the files of this very build, not an older copy of one of them.
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: "reload" })))),
  );
});

// The page asks once it holds every file of its own build (see index.html): taking over earlier
// would hand a page of the old build a file of the new one.
self.addEventListener("message", (event) => {
  if (event.data === "take-over") self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith("freezecatch-") && name !== CACHE)
            .map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The page's address carries its options (?bot=1, ...): any of them is the one page.
  const navigate = request.mode === "navigate";
  // By name, not by opening it: a worker a newer one has replaced must not make its dropped
  // cache again (an empty one) for a late request.
  event.respondWith(
    caches
      .match(navigate ? "./" : request, { cacheName: CACHE, ignoreSearch: navigate })
      .then((hit) => hit || fetch(request)),
  );
});
