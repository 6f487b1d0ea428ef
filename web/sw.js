// The page's service worker: it keeps the site's files, so that once the
// page has been opened, it starts and the program runs with the network
// gone.
//
// Each file is asked of the server first (revalidated, past the browser's
// own cache) and kept as the server gave it; only when no answer comes is
// the kept file given. So a new build replaces the kept files at the first
// visit after it, which runs it, and a visit without the network runs the
// files of the last visit. Installing, the worker keeps the whole site at
// once: the first visit, which it does not yet control, is enough.
const CACHE = "ese1";
// The page and its files: the build writes in the site's list of them.
const SITE = ["./", @ESE1_KEPT_FILES@];

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(SITE.map((file) => new Request(file, { cache: "no-cache" }))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const { request } = event;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(answer(event));
});

async function answer(event) {
  const url = event.request.url;
  let response;
  try {
    response = await fetch(url, { cache: "no-cache" });
  } catch (error) {
    const kept = await caches.match(url, { cacheName: CACHE, ignoreSearch: true });
    if (kept) return kept;
    throw error;
  }
  if (response.ok) {
    const copy = response.clone();
    event.waitUntil(caches.open(CACHE).then((cache) => cache.put(url, copy)));
  }
  return response;
}
