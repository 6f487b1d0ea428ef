// The page's service worker: it keeps the site's files, so that once the
// page has been opened, it starts and the program runs with the network
// gone, or with a server that takes the connection and never answers (a
// captive portal, a dead Wi-Fi).
//
// Each file is asked of the server first (revalidated, past the browser's
// own cache) and kept as the server gave it; the kept file is given when
// the server fails, or gives nothing within answerMs (and, for a while
// after that, at once). So a new build replaces the kept files at the
// first visit after it, which runs it, and a visit without the network
// runs the files of the last visit; a late answer is still kept, for the
// next visit. Installing, the worker keeps the whole site at once: the
// first visit, which it does not yet control, is enough.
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

// How long the server has to answer before the kept file is given; and
// for how long after a file it left unanswered the kept files are given
// at once, so that the page's later files do not wait as long again.
const answerMs = 3000;
const slowForMs = 30000;
let unansweredAt = -Infinity;

async function answer(event) {
  const url = event.request.url;
  const fetched = fetch(url, { cache: "no-cache" }).then((response) => {
    unansweredAt = -Infinity;
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(url, copy)));
    }
    return response;
  });
  // The worker lives on until the server has answered, to keep what it gives.
  event.waitUntil(fetched.catch(() => {}));
  const wait = Date.now() - unansweredAt < slowForMs ? 0 : answerMs;
  const late = new Promise((resolve) => setTimeout(resolve, wait, null));
  const answered = await Promise.race([fetched.catch(() => null), late]);
  if (answered) return answered;
  if (wait > 0) unansweredAt = Date.now();
  const kept = await caches.match(url, { cacheName: CACHE, ignoreSearch: true });
  // Nothing kept: the server's answer, or its failure, whenever it comes.
  return kept || fetched;
}
