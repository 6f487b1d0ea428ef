// What the browser cases and the benchmark of the web page share: the
// server on 127.0.0.1 that gives a browser the page, and the headless
// browsers driven with puppeteer-core, Debian's Chromium and Firefox, found
// on PATH or named by ESE1_CHROMIUM and ESE1_FIREFOX.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

// Serves on 127.0.0.1, on a free port, the file that fileFor gives for a
// path of the address (null: none), once the promise that held gives for
// the path, if any, has settled; answered learns each path once its
// answer has been sent. Resolves to the server and its address, without a
// path.
export function serve(fileFor, held = () => null, answered = () => {}) {
  const server = http.createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    await held(name);
    response.on("finish", () => answered(name));
    const file = fileFor(name);
    if (file === null || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` }));
  });
}

function onPath(names) {
  for (const name of names) {
    try {
      return execFileSync("sh", ["-c", 'command -v "$1"', "sh", name], { encoding: "utf8" }).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

// The browser's program ("chromium" or "firefox"), or null when there is none.
export function browserProgram(browser) {
  const setting = browser === "chromium" ? process.env.ESE1_CHROMIUM : process.env.ESE1_FIREFOX;
  return setting || onPath(browser === "chromium" ? ["chromium", "chromium-browser"] : ["firefox-esr", "firefox"]);
}

// Whether any process of the process group is still alive: where /proc
// tells it, a zombie, which writes nothing, does not count.
function groupAlive(group) {
  try {
    process.kill(-group, 0);
  } catch (error) {
    return error.code === "EPERM";
  }
  if (!fs.existsSync("/proc/self/stat")) return true;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // ended meanwhile
    }
    // pid (command) state ppid pgrp ...: the command may hold spaces and
    // parentheses, so the fields are counted from its last ")".
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(pgrp) === group && state !== "Z" && state !== "X") return true;
  }
  return false;
}

async function groupEnded(group, deadline) {
  while (groupAlive(group)) {
    if (Date.now() >= deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return true;
}

// Closes the browser and returns once none of its processes is left, so
// that nothing writes into its profile any more. puppeteer's close may
// return before that: it gives a browser that is slow to shut down (as on
// a loaded machine) some seconds, then kills it without waiting for the
// kill. The browser runs as the leader of a process group of its own
// (puppeteer starts it detached); what is left of the group after
// waitMs is killed. Throws, once the processes are gone or cannot be
// ended, what went wrong.
export async function closeBrowser(browser, waitMs = 30000) {
  const child = browser.process();
  let failure = null;
  try {
    await browser.close();
  } catch (error) {
    failure = error;
  }
  if (!child || !child.pid) {
    if (failure) throw failure;
    return;
  }
  const group = child.pid;
  if (!(await groupEnded(group, Date.now() + waitMs))) {
    try {
      process.kill(-group, "SIGKILL");
    } catch {
      // ended meanwhile
    }
    if (!(await groupEnded(group, Date.now() + waitMs))) {
      throw new Error(`the browser's processes (group ${group}) still run ${(2 * waitMs) / 1000} s after its close`);
    }
  }
  // The exit seen by node too, so that puppeteer's own work at the exit
  // (it puts back the prefs files of the profile) has begun.
  if (child.exitCode === null && child.signalCode === null) {
    await new Promise((resolve) => {
      const timer = setTimeout(resolve, waitMs);
      child.once("exit", () => {
        clearTimeout(timer);
        resolve();
      });
    });
  }
  if (failure) throw failure;
}

// Removes a browser's profile, once the browser is closed: a file the
// browser or puppeteer was still writing when the removal began makes the
// folder's removal fail for a while (ENOTEMPTY), so it is tried again.
export function removeProfile(profile) {
  return fs.promises.rm(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

// Starts the browser headless, with a profile of its own.
export function launch(puppeteer, browser, executablePath, profile) {
  if (browser === "chromium") {
    // The machine may have no network: without these, Chromium stalls on
    // the connections it would make by itself. As root, it runs only
    // without its sandbox.
    const args = [
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    return puppeteer.launch({ browser: "chrome", executablePath, headless: true, userDataDir: profile, args });
  }
  // The clipboard, for a paste, without a person's click first.
  const extraPrefsFirefox = { "dom.events.testing.asyncClipboard": true };
  return puppeteer.launch({ browser: "firefox", executablePath, headless: true, userDataDir: profile, extraPrefsFirefox });
}
