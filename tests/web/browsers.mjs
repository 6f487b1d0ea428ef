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
// the path, if any, has settled. Resolves to the server and its address,
// without a path.
export function serve(fileFor, held = () => null) {
  const server = http.createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    await held(name);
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
