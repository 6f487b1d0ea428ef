// The page's service worker: it keeps the site's files, so that once the
// page has been opened, it starts and the program runs with the network
// gone, or with a server that takes the connection and never answers (a
// captive portal, a dead Wi-Fi).
//
// It keeps the site as builds: every file of the site at once, in a cache
// of its own, which counts once all of them came from the server. Each
// visit (the page's own request) asks the server for a whole build anew
// (revalidated, past the browser's own cache) and runs it when it came
// within answerMs; otherwise, or when the server fails, it runs the last
// build kept whole (and, for a while after a server that left it
// unanswered, at once). Every file of a visit comes from the build it
// runs, so a visit never runs two builds at once, however late or partly
// the server answers; a build that comes whole late is kept for the next
// visit. So a new build replaces the kept one at the first visit after
// it, which runs it, and a visit without the network runs the build of
// the last visit. Installing, the worker keeps the whole site at once:
// the first visit, which it does not yet control, is enough.

// The page and its files: the build writes in the site's list of them.
const SITE = ["./", @ESE1_KEPT_FILES@];

// A build's cache: this prefix and the time it was asked for; complete
// once it holds this entry.
const BUILD = "ese1-build-";
const COMPLETE = new URL("ese1-build-complete", self.location).href;

// How long the server has to give a visit's build before the kept one
// runs; and for how long after a build it left unanswered the kept one
// runs at once, so that the next visit does not wait as long again.
const answerMs = 3000;
const slowForMs = 30000;
let unansweredAt = -Infinity;

// The build each page runs, by its client.
const buildOf = new Map();

const timeOf = (name) => Number(name.slice(BUILD.length));
let lastAsked = 0;

// The builds in the cache storage, the newest first.
async function builds() {
  const names = (await caches.keys()).filter((name) => name.startsWith(BUILD));
  return names.sort((a, b) => timeOf(b) - timeOf(a));
}

// The newest build kept whole, or null.
async function keptBuild() {
  for (const name of await builds()) {
    if (await (await caches.open(name)).match(COMPLETE)) return name;
  }
  return null;
}

// Asks the server for every file of the site (the page itself past the
// browser's cache altogether: a request for it that a server left
// unanswered would hold a new one back there); resolves to the name of the
// build once it is whole, rejects when a file failed. Then drops the
// builds older than it that no page runs, complete or not, and itself
// when a newer one is whole already.
async function fetchBuild() {
  lastAsked = Math.max(Date.now(), lastAsked + 1);
  const name = BUILD + lastAsked;
  const cache = await caches.open(name);
  try {
    const past = (file) => (file === "./" || file === "index.html" ? "no-store" : "no-cache");
    await cache.addAll(SITE.map((file) => new Request(file, { cache: past(file) })));
    await cache.put(COMPLETE, new Response(""));
  } catch (error) {
    await caches.delete(name);
    throw error;
  }
  const pages = new Set((await self.clients.matchAll({ includeUncontrolled: true })).map((client) => client.id));
  for (const [client, build] of buildOf) if (!pages.has(client)) buildOf.delete(client);
  const running = new Set(buildOf.values());
  const newest = await keptBuild();
  for (const other of await builds()) {
    if (other !== newest && !running.has(other) && timeOf(other) <= timeOf(newest)) await caches.delete(other);
  }
  return name;
}

self.addEventListener("install", (event) => {
  event.waitUntil(fetchBuild().then(() => self.skipWaiting()));
});

// The cache of the worker before builds, one file at a time, goes.
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.delete("ese1").then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const { request } = event;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(request.mode === "navigate" ? visit(event) : file(event));
});

// A file of a build, or, where the build has none, the server's answer.
async function fromBuild(build, request) {
  const kept = build && (await (await caches.open(build)).match(request.url, { ignoreSearch: true }));
  return kept || fetch(request);
}

// The page: the build it runs is the one the server gives whole in time,
// or the kept one.
async function visit(event) {
  const fetched = fetchBuild();
  // The worker lives on until the server has answered, to keep the build.
  event.waitUntil(fetched.then(() => (unansweredAt = -Infinity)).catch(() => {}));
  const wait = Date.now() - unansweredAt < slowForMs ? 0 : answerMs;
  const late = new Promise((resolve) => setTimeout(resolve, wait, null));
  let build = await Promise.race([fetched.catch(() => null), late]);
  if (!build) {
    if (wait > 0) unansweredAt = Date.now();
    build = await keptBuild();
  }
  // Nothing kept: the server's answer, or its failure, whenever it comes.
  if (!build) return fetch(event.request);
  buildOf.set(event.resultingClientId, build);
  return fromBuild(build, event.request);
}

// Any other file: from the build its page runs (the newest kept whole for
// a page the worker does not know).
async function file(event) {
  const build = buildOf.get(event.clientId) || (await keptBuild());
  return fromBuild(build, event.request);
}
