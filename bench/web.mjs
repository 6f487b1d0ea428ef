#!/usr/bin/env node
// Times the web page against a floor: bench/web_floor.html, a page that
// only opens xterm.js as the page does (fitted to the window) and writes
// the bytes of the menu, and that echoes each key with xterm.js alone.
//
//   - to the first menu: from the start of the navigation to the first
//     animation frame in which the terminal's buffer shows the menu, each
//     page loaded afresh (no cache) in a new tab, the two pages in turn;
//   - a key: from the key's keydown to the first animation frame that
//     shows what it made: the menu drawn again (the page, "x" at the menu)
//     or the key echoed (the floor);
//   - what the page transfers: the files it asked for and its service
//     worker's script, gzipped (zlib at level 9, as a server that
//     compresses ahead of time sends them).
//
// A load afresh is as at a first visit: in Chromium it bypasses the
// service worker that an earlier load registered (Firefox's driver
// cannot, so there the later loads go through it). With --phone (Chromium
// only), every tab is the phone of Lighthouse's mobile runs: 412 by 823
// pixels at 1.75 pixels a pixel, touch, and the CPU four times slower, where
// the page makes its font smaller to fit.
//
// Both pages are served from 127.0.0.1 by this script; the medians of the
// rounds are reported, with the goals: to the first menu at most 1.3
// times the floor, a key at most 2 times the floor, the page at most
// 150 kB gzipped. docs/benchmark.md has the results and what they mean.
//
// Needs a web build (emcmake cmake -S . -B build-web && cmake --build
// build-web) and Chromium or Firefox:
//
//   node bench/web.mjs [--build build-web] [--browser chromium|firefox] [--rounds 15] [--keys 40] [--phone]
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { browserProgram, launch, serve } from "../tests/web/browsers.mjs";

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));

function option(name, fallback) {
  const at = process.argv.indexOf("--" + name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const build = path.resolve(option("build", path.join(root, "build-web")));
const browserName = option("browser", "chromium");
const rounds = Number(option("rounds", 15));
const keyCount = Number(option("keys", 40));
const phone = process.argv.includes("--phone");
if (phone && browserName !== "chromium") throw new Error("--phone needs chromium");
const site = path.join(build, "site");
const puppeteer = createRequire(path.join(build, "npm", "node_modules", "index.js"))("puppeteer-core");

// The site at /, and the floor at /floor/ with the same xterm.js files.
function fileFor(name) {
  if (name.startsWith("/floor/")) {
    const rest = name.slice("/floor/".length);
    return rest === "" ? path.join(root, "bench", "web_floor.html") : path.join(site, rest);
  }
  return path.join(site, name === "/" ? "index.html" : name.slice(1));
}



// Runs in each page before its own scripts: stamps the first frame that
// shows the menu, and arms the stamps of a key.
function probe() {
  const menuShown = () => {
    const terminal = window.ese1 && window.ese1.terminal;
    const line = terminal && terminal.buffer.active.getLine(9);
    return line && line.translateToString(true).includes("scelta =");
  };
  const bench = { menuAt: null, keyAt: null };
  window.ese1Bench = bench;
  const look = () => {
    if (menuShown()) bench.menuAt = performance.now();
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  window.addEventListener("keydown", () => (bench.keyAt = performance.now()), true);
  // What the next key must make the terminal show: "redraw", the menu
  // drawn again, or "echo", one more character after the prompt.
  bench.arm = (wanted) => {
    const terminal = window.ese1.terminal;
    if (!bench.clears) {
      bench.clears = { count: 0 };
      terminal.parser.registerCsiHandler({ final: "J" }, (params) => {
        if (params[0] === 2) bench.clears.count++;
        return false;
      });
    }
    const clears = bench.clears.count;
    const echoed = terminal.buffer.active.getLine(9).translateToString(true).length;
    bench.keyAt = null;
    bench.shown = new Promise((resolve) => {
      const check = () => {
        const line = terminal.buffer.active.getLine(9).translateToString(true);
        const done =
          bench.keyAt !== null &&
          (wanted === "redraw" ? bench.clears.count > clears && menuShown() : line.length > echoed);
        if (done) resolve(performance.now() - bench.keyAt);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function load(browser, url, files) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  // Afresh is as at a first visit: past the page's service worker, which
  // an earlier load registered (in Chromium; Firefox's driver cannot).
  if (browserName === "chromium") {
    const cdp = await page.target().createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setBypassServiceWorker", { bypass: true });
    if (phone) {
      await cdp.send("Emulation.setDeviceMetricsOverride", { width: 412, height: 823, deviceScaleFactor: 1.75, mobile: true });
      await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true });
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    }
  }
  if (files) {
    page.on("request", (request) => {
      const asked = new URL(request.url());
      if (asked.protocol === "http:") files.add(asked.pathname);
    });
  }
  await page.evaluateOnNewDocument(probe);
  await page.goto(url);
  await page.waitForFunction(() => window.ese1Bench.menuAt !== null, { timeout: 30000 });
  return page;
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ese1-bench-"));
const { server, url } = await serve((name) => (name.includes("..") ? null : path.normalize(fileFor(name))));
const executablePath = browserProgram(browserName);
if (!executablePath) throw new Error(`no ${browserName} found`);
const browser = await launch(puppeteer, browserName, executablePath, profile);
try {
  const menu = { page: [], floor: [] };
  const files = new Set();
  for (let round = 0; round < rounds; round++) {
    for (const [kind, address] of [
      ["floor", url + "/floor/"],
      ["page", url + "/"],
    ]) {
      const page = await load(browser, address, kind === "page" ? files : null);
      menu[kind].push(await page.evaluate(() => window.ese1Bench.menuAt));
      await page.close();
    }
  }
  const pageTab = await load(browser, url + "/");
  const floorTab = await load(browser, url + "/floor/");
  const keys = { page: [], floor: [] };
  // In turn, a tenth of the keys at a time, so that both meet the same
  // moments of the machine.
  const part = Math.max(1, Math.round(keyCount / 10));
  for (let done = 0; done < keyCount; done += part) {
    await pageTab.bringToFront();
    keys.page.push(...(await keyTimesPart(pageTab, "redraw", "x", part)));
    await floorTab.bringToFront();
    keys.floor.push(...(await keyTimesPart(floorTab, "echo", "x", part)));
  }

  // The service worker's script, which the browser fetches for the page
  // (the worker's own fetches are no requests of the page).
  if (fs.existsSync(path.join(site, "sw.js"))) files.add("/sw.js");
  const screenReader = await pageTab.evaluate(() => window.ese1.terminal.options.screenReaderMode);
  const sizes = [...files].map((name) => {
    const bytes = fs.readFileSync(path.join(site, name === "/" ? "index.html" : name.slice(1)));
    return { name, raw: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
  });
  const total = sizes.reduce((sum, file) => ({ raw: sum.raw + file.raw, gzip: sum.gzip + file.gzip }), {
    raw: 0,
    gzip: 0,
  });

  const version = await browser.version();
  console.log(
    `${version}${phone ? " as a phone (412x823, CPU 4 times slower)" : ""}, ` +
      `${rounds} loads of each page, ${keys.page.length} keys on each, medians; ` +
      `the screen reader's mode ${screenReader ? "on" : "off"} for the keys`,
  );
  console.log("");
  console.log("| measure | the page | the floor | ratio | goal |");
  console.log("| --- | ---: | ---: | ---: | --- |");
  const menuRatio = median(menu.page) / median(menu.floor);
  const keyRatio = median(keys.page) / median(keys.floor);
  console.log(
    `| to the first menu | ${median(menu.page).toFixed(0)} ms | ${median(menu.floor).toFixed(0)} ms | ` +
      `${menuRatio.toFixed(2)} | at most 1.3 |`,
  );
  console.log(
    `| a key to its screen | ${median(keys.page).toFixed(1)} ms | ${median(keys.floor).toFixed(1)} ms | ` +
      `${keyRatio.toFixed(2)} | at most 2 |`,
  );
  console.log("");
  console.log("| file | bytes | gzipped |");
  console.log("| --- | ---: | ---: |");
  for (const file of sizes.sort((a, b) => b.gzip - a.gzip)) {
    console.log(`| ${file.name.slice(1) || "index.html"} | ${file.raw} | ${file.gzip} |`);
  }
  console.log(`| the page, whole | ${total.raw} | ${total.gzip} (goal: at most 150 kB) |`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

async function keyTimesPart(page, wanted, key, count) {
  const times = [];
  for (let i = 0; i < count; i++) {
    await page.evaluate((wanted) => window.ese1Bench.arm(wanted), wanted);
    await page.keyboard.press(key);
    times.push(await page.evaluate(() => window.ese1Bench.shown));
  }
  return times;
}
