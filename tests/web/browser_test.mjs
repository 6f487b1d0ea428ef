#!/usr/bin/env node
// The web page in real browsers, typed at with real key events.
//
// Each case serves the built site from 127.0.0.1 (a server of its own, on
// a free port), opens the page in a headless browser, Chromium or Firefox,
// driven by puppeteer-core, presses keys with the browser's own key events
// (xterm.js makes the bytes of each key, as for a person at the keyboard)
// and reads what xterm.js draws, through the Terminal the page keeps at
// window.ese1.terminal: the lines of its buffer since the last clear, the
// screen clears and the bells it has seen.
//
//   - session.NAME: a session of terminal_sessions.json, whose screens the
//     pty cases check on a terminal of the system: every screen must be the
//     same, line for line.
//   - keys_at_the_menu.GROUP: each key of the group, pressed at the menu,
//     redraws the menu once and does nothing else ("d" after it shows the
//     notice of the empty list, with no second redraw); keys_in_a_number:
//     each key, pressed between the digits 1 and 2 of a number, is refused,
//     and the number is 12. The groups are those of the terminal emulator
//     cases (x11/terminal_keys_test.py): the function keys, the editing
//     keys and the arrows, plain and with modifiers, and the keypad.
//   - the lines the program edits: name_erased.HOW, a name erased with
//     Ctrl-H and with Backspace back across the wraps of a long line, at
//     the page's width and in a narrower window (the screen and the listed
//     name right); line_keys.HOW, the cursor keys, Home, End, Insert,
//     Delete, Escape and Up editing a name; not_in_a_name.WHAT, a terminal's reply or the markers of
//     a bracketed paste inside a name, neither shown nor stored; a paste at
//     the name prompt shown as the same keys typed; Ctrl-D inside a name
//     and at its start.
//   - the first menu (at once, with the keyboard, in a terminal that fills
//     the window, every file from the site), a lone Escape, Alt+[ inside a
//     number, Ctrl-Z (at the menu, in a number, in a name typed and pasted,
//     at the pause), and the end of the program, with its status, and its
//     start again.
//   - large_paste.WHERE, a megabyte pasted in a name and in a number, and
//     a name longer than a read, then another, in one paste;
//     typed_while_loading, a key typed while the server holds ese1.wasm
//     back.
//   - read_aloud, what a screen reader finds (Chromium's accessibility tree
//     over the DevTools protocol; in Firefox the rows nothing hides),
//     keys_kept_from_the_browser with that mode on, and
//     without_javascript; no_light_strip, the colour scheme and the
//     scrollbar.
//   - offline_after_one_visit and new_build_at_the_next_visit, the service
//     worker; web_app_manifest, what a phone installs (Chromium).
//
// Every wait is for what the screen must show, with a deadline; only the
// cases of the Escape timeout wait on purpose, longer than it.
//
// Usage:
//   browser_test.mjs --list                          the case names, one a line
//   browser_test.mjs SITE NODE_MODULES CASE...       runs the cases
// A case is BROWSER.NAME, BROWSER chromium or firefox; the browser is the
// program named by ESE1_CHROMIUM or ESE1_FIREFOX, or chromium or
// firefox-esr on PATH.
//
// Exit status: 0 when every case passed, 1 when one failed or the clean-up
// after one failed (closing its browser, removing its profile), 2 for a
// wrong call.
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { browserProgram, closeBrowser, launch, removeProfile, serve } from "./browsers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const SESSIONS = JSON.parse(fs.readFileSync(path.join(here, "..", "terminal_sessions.json"), "utf8"));

// How long to wait for what the screen must show.
const DEADLINE_MS = 20000;
// Far beyond the program's escape timeout of 50 ms.
const PAUSE_MS = 400;

const MENU = SESSIONS.screens.menu;
const MENU_PROMPT = "scelta = ";
const NAME_PROMPT = "Inserisci il nome del passeggero : ";
const EMPTY_NOTICE = " Lista gia' vuota!!";
const PAUSE_PROMPT = "Premere un tasto per continuare . . . ";
const ENDED = /\[ese1 è terminato con stato (\d+)\. Premere Invio per avviarlo di nuovo\.\]$/;

const BROWSERS = ["chromium", "firefox"];

class Failure extends Error {}

// ------------------------------------------------------------------ keys

function keys(names) {
  return names.map((name) => ({ name, press: name.split("+") }));
}

function withModifiers(modifiers, names) {
  return modifiers.flatMap((modifier) => names.map((name) => (modifier ? modifier + "+" + name : name)));
}

const FUNCTION_KEYS = keys(
  withModifiers(["", "Shift", "Control"], Array.from({ length: 12 }, (_, i) => "F" + (i + 1))),
);
// xterm.js sends nothing for Shift+Insert and Ctrl+Insert (the browser's
// paste and copy) and keeps
// Shift+Page Up and Shift+Page Down for itself (they scroll), as xterm and
// urxvt do.
const KEPT_BY_THE_TERMINAL = new Set(["Shift+Insert", "Control+Insert", "Shift+PageUp", "Shift+PageDown"]);
const EDITING_KEYS = keys(
  withModifiers(["", "Shift", "Control"], ["Insert", "Delete", "Home", "End", "PageUp", "PageDown"]).filter(
    (name) => !KEPT_BY_THE_TERMINAL.has(name),
  ),
);
const ARROWS = keys(
  withModifiers(["", "Shift", "Control", "Alt", "Control+Shift"], ["ArrowUp", "ArrowDown", "ArrowRight", "ArrowLeft"]),
);
// The keypad's keys. Chromium presses them with Num Lock off, as its
// cursor and editing keys, and its 5 is Clear then, for which xterm.js
// sends nothing (as urxvt does for it); Firefox presses them with Num Lock
// on, as the digits and the point, and has no key for the keypad's Enter
// (WebDriver names none).
const KEYPAD_KEYS = keys(["7", "8", "9", "4", "6", "1", "2", "3", "0", "Decimal"].map((key) => "Numpad" + key));
const KEYPAD_5 = keys(["Numpad5"]);
const KEYPAD_OPERATORS = keys(["NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide"]);
const KEYPAD_ENTER = keys(["NumpadEnter"]);

// The keys of each group at the menu and inside a number, where a group
// leaves out what a number admits or what ends it, in each browser.
function menuGroups(browser) {
  const keypad =
    browser === "chromium"
      ? [...KEYPAD_KEYS, ...KEYPAD_OPERATORS, ...KEYPAD_ENTER]
      : [...KEYPAD_KEYS, ...KEYPAD_5, ...KEYPAD_OPERATORS];
  return { function_keys: FUNCTION_KEYS, editing_keys: EDITING_KEYS, arrows: ARROWS, keypad };
}
function numberGroups(browser) {
  const keypad = browser === "chromium" ? [...KEYPAD_KEYS, ...KEYPAD_OPERATORS] : KEYPAD_OPERATORS;
  return { function_keys: FUNCTION_KEYS, editing_keys: EDITING_KEYS, arrows: ARROWS, keypad };
}
// How the digits of a number and its Enter are typed: on the keypad for
// its group, as far as the browser has them there.
function numberKeys(browser, group) {
  if (group !== "keypad") return { one: keys(["1"])[0], two: keys(["2"])[0], enter: keys(["Enter"])[0] };
  if (browser === "chromium") return { one: keys(["1"])[0], two: keys(["2"])[0], enter: KEYPAD_ENTER[0] };
  return { one: keys(["Numpad1"])[0], two: keys(["Numpad2"])[0], enter: keys(["Enter"])[0] };
}

// The named keys of the sessions, as pressed.
const SESSION_KEYS = {
  Backspace: "Backspace",
  "Ctrl+U": "Control+u",
  "Ctrl+W": "Control+w",
  "Ctrl+D": "Control+d",
  "Ctrl+C": "Control+c",
};

// -------------------------------------------------------------- the site

// The file of the site for a path of its address, or null outside it.
function siteFile(root, name) {
  const file = path.join(root, name.endsWith("/") ? name + "index.html" : name);
  return file.startsWith(root + path.sep) ? file : null;
}

// ------------------------------------------------------------ the browser

function browserFound(browser) {
  const found = browserProgram(browser);
  if (!found) throw new Failure(`no ${browser} found`);
  return found;
}

// ------------------------------------------------------------ the page

// What the page's terminal shows, read in the page: the lines of its
// buffer since the last clear, without trailing spaces and without the
// empty lines below the cursor; the cursor; the clears, bells and typed
// data counted since watch().
function inPage() {
  window.ese1Watch = () => {
    const terminal = window.ese1.terminal;
    const seen = { clears: 0, bells: 0 };
    terminal.parser.registerCsiHandler({ final: "J" }, (params) => {
      if (params[0] === 2) seen.clears++;
      return false;
    });
    terminal.onBell(() => seen.bells++);
    window.ese1Seen = seen;
    // What the terminal has sent to the program: keys, pastes, replies.
    window.ese1Sent = "";
    terminal.onData((data) => {
      window.ese1Sent += data;
    });
  };
  window.ese1Screen = () => {
    const buffer = window.ese1.terminal.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i).translateToString(true).trimEnd());
    const cursorRow = buffer.baseY + buffer.cursorY;
    while (lines.length > cursorRow + 1 && lines[lines.length - 1] === "") lines.pop();
    // The last line written that shows, whole over the rows it wraps to.
    let last = lines.length - 1;
    while (last > 0 && lines[last] === "") last--;
    let lastWritten = lines[last];
    for (let i = last; i > 0 && buffer.getLine(i).isWrapped; i--) {
      lastWritten = buffer.getLine(i - 1).translateToString(false) + lastWritten;
    }
    return {
      lastWritten,
      lines,
      cursor: [buffer.cursorY, buffer.cursorX],
      cursorLine: cursorRow,
      columns: window.ese1.terminal.cols,
      rows: window.ese1.terminal.rows,
      top: buffer.baseY,
      clears: window.ese1Seen.clears,
      bells: window.ese1Seen.bells,
      status: window.ese1.status,
    };
  };
}

function lastLine(screen) {
  const shown = screen.lines.filter((line) => line !== "");
  return shown.length ? shown[shown.length - 1] : "";
}

// The screen for a message: its last 40 lines, each cut at 200 characters.
function describe(screen) {
  const cut = (line) => (line.length > 200 ? line.slice(0, 200) + ` ... (${line.length} characters)` : line);
  const shown = screen.lines.slice(-40).map((line) => "    |" + cut(line));
  if (screen.lines.length > 40) shown.unshift(`    (${screen.lines.length - 40} lines before)`);
  return shown.join("\n");
}

class Page {
  constructor(page) {
    this.page = page;
  }

  screen() {
    return this.page.evaluate(() => window.ese1Screen());
  }

  // Waits until wanted(screen) holds; returns that screen.
  async waitFor(wanted, what) {
    const deadline = Date.now() + DEADLINE_MS;
    for (;;) {
      const screen = await this.screen();
      if (wanted(screen)) return screen;
      if (Date.now() >= deadline) {
        throw new Failure(`the screen never showed ${what}; it shows (status ${screen.status}):\n${describe(screen)}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  waitForLastLine(text) {
    return this.waitFor((screen) => lastLine(screen).endsWith(text.trimEnd()), JSON.stringify(text));
  }

  waitForLines(lines, what) {
    return this.waitFor((screen) => JSON.stringify(screen.lines) === JSON.stringify(lines), what);
  }

  async press(key) {
    const parts = Array.isArray(key) ? key : key.split("+");
    const modifiers = parts.slice(0, -1);
    for (const modifier of modifiers) await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(parts[parts.length - 1]);
    for (const modifier of modifiers.reverse()) await this.page.keyboard.up(modifier);
  }

  type(text) {
    return this.page.keyboard.type(text);
  }

  // A paste: text put on the browser's clipboard, then Shift+Insert, the
  // browser's own paste (xterm.js leaves the key to it). Chromium takes
  // the paste from a key event only as an editing command of the event.
  async paste(text) {
    const written = await this.page.evaluate(async (text) => {
      try {
        await navigator.clipboard.writeText(text);
        return "";
      } catch (error) {
        return String(error);
      }
    }, text);
    if (written) throw new Failure("the clipboard could not be written: " + written);
    await this.page.keyboard.down("Shift");
    await this.page.keyboard.press("Insert", this.browser === "chromium" ? { commands: ["Paste"] } : {});
    await this.page.keyboard.up("Shift");
  }

  // Readies the page for the case, once its terminal is there.
  async watch() {
    await this.page.waitForFunction(() => window.ese1 && window.ese1.terminal, { timeout: DEADLINE_MS });
    await this.page.evaluate(inPage);
    await this.page.evaluate(() => window.ese1Watch());
  }

  // Loads the page again, and waits for the menu.
  async reload() {
    await this.page.reload();
    await this.watch();
    return this.waitForLines(MENU, "the menu after a reload");
  }

  // Waits for the end of the run: the page's message and its status.
  async ended(status) {
    const screen = await this.waitFor(
      (screen) => ENDED.test(screen.lastWritten) && screen.status !== null,
      "the end of the program",
    );
    const shown = Number(ENDED.exec(screen.lastWritten)[1]);
    if (screen.status !== status || shown !== status) {
      throw new Failure(`the program ended with status ${screen.status} (the page says ${shown}), expected ${status}`);
    }
    return screen;
  }
}

// Opens the page; once the menu shows, unless menuFirst is false.
async function openPage(browser, browserName, url, menuFirst = true) {
  if (browserName === "chromium") {
    // The clipboard, for a paste.
    await browser
      .defaultBrowserContext()
      .overridePermissions(new URL(url).origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
  }
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  // Every file the page asked for, and those it did not get.
  const requested = [];
  const missing = [];
  page.on("request", (request) => requested.push(request.url()));
  page.on("requestfailed", (request) => missing.push(request.url()));
  page.on("response", (response) => {
    if (response.status() >= 400) missing.push(`${response.url()} (${response.status()})`);
  });
  const driven = new Page(page);
  driven.errors = errors;
  driven.browser = browserName;
  driven.origin = new URL(url).origin;
  driven.requested = requested;
  driven.missing = missing;
  await page.goto(url);
  await driven.watch();
  if (menuFirst) await driven.waitForLines(MENU, "the menu");
  return driven;
}

// ------------------------------------------------------------ the cases

const cases = new Map();

// A case, in both browsers unless options.browsers names fewer. Other
// options: held, a path of the site whose file the server holds back until
// the case calls p.release(), the page opened without waiting for the
// menu; siteCopy, the site served from a copy of its own, at p.site, that
// the case may change.
function declare(name, run, options = {}) {
  cases.set(name, { run, browsers: BROWSERS, ...options });
}

declare("first_menu", async (p) => {
  const screen = await p.waitForLines(MENU, "the menu");
  if (JSON.stringify(screen.cursor) !== "[9,17]") throw new Failure(`the cursor at ${screen.cursor}`);
  const page = await p.page.evaluate(() => {
    const element = window.ese1.terminal.element.getBoundingClientRect();
    const cell = window.ese1.terminal.element.querySelector(".xterm-rows > div").getBoundingClientRect();
    return {
      focused: document.activeElement === window.ese1.terminal.textarea,
      right: window.innerWidth - element.right,
      bottom: window.innerHeight - element.bottom,
      cellWidth: element.width / window.ese1.terminal.cols,
      cellHeight: cell.height,
      columns: window.ese1.terminal.cols,
    };
  });
  if (!page.focused) throw new Failure("the terminal does not have the keyboard");
  // (A data: address, the page's empty icon, comes from no host.)
  const fromHosts = p.requested.filter((asked) => !asked.startsWith("data:"));
  const elsewhere = fromHosts.filter((asked) => new URL(asked).origin !== p.origin);
  const lost = p.missing;
  if (elsewhere.length) throw new Failure("the page loads from another host: " + elsewhere.join(", "));
  if (lost.length) throw new Failure("the page did not get " + lost.join(", "));
  // The padding of the page and less than one cell on each side.
  if (page.right > 4 + page.cellWidth + 1 || page.bottom > 4 + page.cellHeight + 1) {
    throw new Failure(`the terminal leaves ${page.right} px on the right and ${page.bottom} px below`);
  }
  if (screen.status !== null) throw new Failure(`status ${screen.status} while the program runs`);
  await p.type("e");
  await p.ended(0);
  const files = new Set(fromHosts.map((asked) => new URL(asked).pathname)).size;
  return `${files} files, all from the site; the menu at once, cursor after the prompt, the keyboard the terminal's, ${page.columns} columns filling the window; exit 0`;
});

for (const session of Object.keys(SESSIONS.sessions)) {
  declare(`session.${session}`, async (p) => {
    let screens = 0;
    for (const step of SESSIONS.sessions[session]) {
      if ("type" in step) {
        await p.type(step.type);
      } else if ("paste" in step) {
        await p.paste(step.paste);
      } else if ("key" in step) {
        await p.press(SESSION_KEYS[step.key]);
      } else if ("wait" in step) {
        await p.waitForLastLine(step.wait);
      } else if ("screen" in step) {
        await p.waitForLines(SESSIONS.screens[step.screen], "the screen " + step.screen);
        screens++;
      } else if ("bells" in step) {
        const { bells } = await p.screen();
        if (bells !== step.bells) throw new Failure(`${bells} bells, expected ${step.bells}`);
      } else if ("ends" in step) {
        await p.ended(step.ends);
        return `${screens} screens as on a terminal; status ${step.ends}`;
      }
    }
    throw new Failure(`the session ${session} has no end`);
  });
}

// Presses each key at the menu: one redraw, and nothing else.
for (const group of Object.keys(menuGroups("chromium"))) {
  declare(`keys_at_the_menu.${group}`, async (p) => {
    const groupKeys = menuGroups(p.browser)[group];
    for (const key of groupKeys) {
      const before = (await p.screen()).clears;
      await p.press(key.press);
      await p.waitFor(
        (screen) => screen.clears === before + 1 && JSON.stringify(screen.lines) === JSON.stringify(MENU),
        `the menu drawn again after ${key.name}`,
      );
      await p.type("d");
      const notice = await p.waitForLastLine(EMPTY_NOTICE).catch((error) => {
        error.message = `after ${key.name}: ${error.message}`;
        throw error;
      });
      if (notice.clears !== before + 1) {
        throw new Failure(`${key.name} drew the menu ${notice.clears - before} times`);
      }
      await p.type("x");
      await p.waitFor((screen) => screen.clears === before + 2, "the menu after the notice");
    }
    await p.type("e");
    await p.ended(0);
    return `${groupKeys.length} keys, each one redraw of the menu and nothing else; exit 0`;
  });
}

// The prompts of the numbers of one ticket, in order, and what is typed
// between them: a line (for the names and codes) or a key.
const TICKET = [
  { key: "a", wait: NAME_PROMPT },
  { line: "mario rossi", number: "prezzo : " },
  { number: "tasse : " },
  { wait: "areoporto di partenza (max 3 caratteri) : " },
  { line: "fco", number: "giorno : " },
  { number: "mese : " },
  { number: "anno : " },
  { number: "ora : " },
  { number: "minuti : " },
  { wait: "aeroporto di arrivo (max 3 caratteri) : " },
  { line: "lin", number: "giorno : " },
  { number: "mese : " },
  { number: "anno : " },
  { number: "ora : " },
  { number: "minuti : " },
  { wait: "dati inseriti!!" },
  { key: "x", wait: MENU_PROMPT },
];

// Walks tickets, stopping at each number prompt.
async function* numberPrompts(p) {
  for (;;) {
    for (const step of TICKET) {
      if (step.key) await p.type(step.key);
      if (step.line) await p.type(step.line + "\r");
      if (step.wait) await p.waitForLastLine(step.wait);
      if (step.number) {
        await p.waitForLastLine(step.number);
        yield step.number;
      }
    }
  }
}

// Presses each key between the digits of a number: refused, the number 12.
for (const group of Object.keys(numberGroups("chromium"))) {
  declare(`keys_in_a_number.${group}`, async (p) => {
    const groupKeys = numberGroups(p.browser)[group];
    const typing = numberKeys(p.browser, group);
    const prompts = numberPrompts(p);
    for (const key of groupKeys) {
      const prompt = (await prompts.next()).value;
      await p.press(typing.one.press);
      await p.waitForLastLine(prompt + "1");
      await p.press(key.press);
      await p.press(typing.two.press);
      const screen = await p.waitForLastLine(prompt + "12");
      if (lastLine(screen) !== prompt + "12") {
        throw new Failure(`after 1, ${key.name}, 2 the line shows ${JSON.stringify(lastLine(screen))}`);
      }
      await p.press(typing.enter.press);
      const after = await p.waitFor((screen) => lastLine(screen) !== prompt + "12", `the entry ended after ${key.name}`);
      if (after.lines.some((line) => line.includes("Numero non consentito"))) {
        throw new Failure(`12 was refused after ${key.name}`);
      }
    }
    await p.press("Control+c");
    await p.ended(130);
    return `${groupKeys.length} keys, each refused between 1 and 2, every number 12; Ctrl-C: status 130`;
  });
}

// A lone Escape at the menu is a key of its own, which ends with the piece
// it came in.
declare("lone_escape", async (p) => {
  const before = (await p.screen()).clears;
  const start = Date.now();
  await p.press("Escape");
  await p.waitFor((screen) => screen.clears === before + 1, "the menu drawn again after Escape");
  const waited = Date.now() - start;
  await p.type("d");
  const notice = await p.waitForLastLine(EMPTY_NOTICE);
  if (notice.clears !== before + 1) throw new Failure(`Escape drew the menu ${notice.clears - before} times`);
  await p.type("xe");
  await p.ended(0);
  return `one redraw ${waited} ms after Escape, then 'd' acted; exit 0`;
});

// In the page a key's bytes come in one piece, so a lone Escape ends with
// its piece: Escape typed in a name, then letters at once, is Escape (which
// empties the line) and then the letters, as with a pause between them.
declare("escape_then_letters_in_a_name", async (p) => {
  await p.type("a");
  await p.waitForLastLine(NAME_PROMPT);
  const shown = [];
  for (const pause of [0, 0, 0, 0, 0, PAUSE_MS]) {
    await p.type("Mar");
    await waitForLine(p, NAME_PROMPT + "Mar");
    await p.press("Escape");
    if (pause) await new Promise((resolve) => setTimeout(resolve, pause));
    await p.type("io");
    const screen = await p.waitFor((screen) => lastLine(screen).endsWith("o"), "the line after the letters");
    if (!endsWithLine(screen, NAME_PROMPT + "io")) {
      throw new Failure(`"Mar", Escape, ${pause} ms, "io": the line shows ${JSON.stringify(lastLine(screen))}`);
    }
    shown.push(pause);
    await p.press("Control+u");
    await waitForLine(p, NAME_PROMPT);
  }
  await p.press("Control+c");
  await p.ended(130);
  return `"Mar", Escape, "io": the line "io" each time, ${shown.filter((pause) => !pause).length} at once and one after ${PAUSE_MS} ms; status 130`;
});

declare("alt_bracket_then_digits_in_a_number", async (p) => {
  const prompts = numberPrompts(p);
  const prompt = (await prompts.next()).value;
  await p.type("1");
  await p.press("Alt+BracketLeft");
  await p.waitForLastLine(prompt + "1");
  // The keyboard's pause, longer than the escape timeout: the 2 after it
  // is a key of its own.
  await new Promise((resolve) => setTimeout(resolve, PAUSE_MS));
  await p.type("2");
  await p.waitForLastLine(prompt + "12");
  await p.press("Enter");
  await p.waitForLastLine("tasse : ");
  const { lines } = await p.screen();
  if (!lines.includes(prompt + "12")) throw new Failure(`the fare was not taken as 12:\n${lines.join("\n")}`);
  await p.press("Control+c");
  await p.ended(130);
  return `'1', Alt+[, ${PAUSE_MS} ms, '2': fare 12; Ctrl-C: status 130`;
});

// Nothing can stop a program in a page: Ctrl-Z, at the menu or inside a
// number, changes nothing, as for a program that nothing can stop.
declare("ctrl_z_changes_nothing", async (p) => {
  const before = (await p.screen()).clears;
  await p.press("Control+z");
  await p.type("d");
  const notice = await p.waitForLastLine(EMPTY_NOTICE);
  if (notice.clears !== before) throw new Failure(`Ctrl-Z drew the menu ${notice.clears - before} times`);
  await p.type("x");
  const prompts = numberPrompts(p);
  const prompt = (await prompts.next()).value;
  await p.type("1");
  await p.waitForLastLine(prompt + "1");
  await p.press("Control+z");
  await p.type("2");
  const screen = await p.waitForLastLine(prompt + "12");
  if (lastLine(screen) !== prompt + "12") throw new Failure(`the fare shows ${JSON.stringify(lastLine(screen))}`);
  await p.press("Enter");
  await p.waitForLastLine("tasse : ");
  await p.press("Control+c");
  await p.ended(130);
  return "Ctrl-Z at the menu: no redraw, 'd' acted; inside the fare: 1, Ctrl-Z, 2 is 12; Ctrl-C: status 130";
});

// Ctrl-Z inside a line, typed or in a paste, keeps what came before and
// after it: the name is "mario"; and at the pause, it is not the key that
// ends it.
const CTRL_Z_IN_A_NAME = {
  typed: async (p) => {
    await p.type("Mar");
    await waitForLine(p, NAME_PROMPT + "Mar");
    await p.press("Control+z");
    await p.type("io");
  },
  pasted: (p) => p.paste("Mar\x1aio"),
};
for (const [how, typeName] of Object.entries(CTRL_Z_IN_A_NAME)) {
  declare(`ctrl_z_in_a_name.${how}`, async (p) => {
    await p.type("a");
    await p.waitForLastLine(NAME_PROMPT);
    await typeName(p);
    await waitForLine(p, NAME_PROMPT + "Mario");
    await p.press("Enter");
    const listed = await listedName(p);
    if (listed !== "mario") throw new Failure(`the list shows the name ${JSON.stringify(listed)}`);
    await p.press("Control+c");
    await p.ended(130);
    return `"Mar", Ctrl-Z, "io" ${how}: the line showed "Mario", the list "${listed}"; Ctrl-C: status 130`;
  });
}

declare("ctrl_z_at_the_pause", async (p) => {
  await p.type("v");
  const paused = await p.waitForLastLine(PAUSE_PROMPT);
  await p.press("Control+z");
  await new Promise((resolve) => setTimeout(resolve, PAUSE_MS));
  const after = await p.screen();
  if (JSON.stringify(after.lines) !== JSON.stringify(paused.lines)) {
    throw new Failure(`Ctrl-Z at the pause changed the screen:\n${describe(after)}`);
  }
  await p.type("x");
  await p.waitForLines(MENU, "the menu after the pause");
  await p.type("e");
  await p.ended(0);
  return `Ctrl-Z at the pause: the screen unchanged after ${PAUSE_MS} ms; 'x' ended it; exit 0`;
});

// The page is dark throughout: its colour scheme, and no scrollbar (light
// in Firefox) beside the terminal, even with output to scroll back to.
declare("no_light_strip", async (p) => {
  await p.page.evaluate(() => new Promise((resolve) => window.ese1.terminal.write("\r\n".repeat(100), resolve)));
  await p.page
    .waitForFunction(
      () => {
        const viewport = window.ese1.terminal.element.querySelector(".xterm-viewport");
        return viewport.scrollHeight > viewport.clientHeight;
      },
      { timeout: DEADLINE_MS },
    )
    .catch(() => {});
  const page = await p.page.evaluate(() => {
    const viewport = window.ese1.terminal.element.querySelector(".xterm-viewport");
    return {
      scheme: getComputedStyle(document.documentElement).colorScheme,
      bar: viewport.offsetWidth - viewport.clientWidth,
      scrolls: viewport.scrollHeight > viewport.clientHeight,
    };
  });
  if (!page.scrolls) throw new Failure("nothing to scroll back to");
  const faults = [];
  if (page.scheme !== "dark") faults.push(`the colour scheme is ${JSON.stringify(page.scheme)}`);
  if (page.bar !== 0) faults.push(`a scrollbar ${page.bar} px wide beside the terminal`);
  if (faults.length) throw new Failure(faults.join("; "));
  await p.type("e");
  await p.ended(0);
  return "colour scheme dark, no scrollbar with 100 lines to scroll back; exit 0";
});

// ------------------------------------------------------------ offline

// Waits until the page's service worker is active and controls the page.
async function kept(p) {
  try {
    await p.page.waitForFunction(
      () => navigator.serviceWorker && navigator.serviceWorker.controller && navigator.serviceWorker.ready,
      { timeout: DEADLINE_MS },
    );
  } catch {
    throw new Failure("no service worker controls the page");
  }
}

// The network gone: the server closed, and in Chromium the DevTools
// protocol's offline mode on; and the browser's own cache off, so that
// what the page gets can come from the service worker alone.
async function networkGone(p) {
  p.server.close();
  p.server.closeAllConnections();
  await p.page.setCacheEnabled(false);
  if (p.browser === "chromium") await p.page.setOfflineMode(true);
}

// A ticket entered and listed, then Ctrl-C.
async function aSession(p) {
  await p.type("a");
  await p.waitForLastLine(NAME_PROMPT);
  await p.type("Mario Rossi\r");
  const listed = await listedName(p);
  if (listed !== "mario rossi") throw new Failure(`the list shows the name ${JSON.stringify(listed)}`);
  await p.press("Control+c");
  await p.ended(130);
}

// After one visit the page starts with the network gone, every file from
// the service worker, and a session works.
declare("offline_after_one_visit", async (p) => {
  await kept(p);
  await networkGone(p);
  const answered = [];
  p.page.on("response", (response) => answered.push(response));
  p.missing.length = 0;
  await p.reload();
  // (Firefox's driver does not tell where a response came from.)
  const notKept = answered.filter((response) => !response.fromServiceWorker()).map((response) => response.url());
  if (p.browser === "chromium" && notKept.length) {
    throw new Failure(`not from the service worker: ${notKept.join(", ")}`);
  }
  if (p.missing.length) throw new Failure(`offline, the page did not get ${p.missing.join(", ")}`);
  await aSession(p);
  const from = p.browser === "chromium" ? "from the service worker" : "with the server gone and the cache off";
  return `offline: ${answered.length} files ${from}, the menu, a ticket entered and listed; Ctrl-C: status 130`;
});

// After one visit the page starts from the kept files when the server
// takes each connection and never answers (a captive portal, a dead
// Wi-Fi): each file within the worker's 3 s, and a session works.
declare("offline_when_the_server_hangs", async (p) => {
  await kept(p);
  p.hang();
  await p.page.setCacheEnabled(false);
  const start = Date.now();
  await p.reload();
  const seconds = ((Date.now() - start) / 1000).toFixed(1);
  await aSession(p);
  return `the server answering nothing: the menu after ${seconds} s, from the kept files; a ticket entered and listed; Ctrl-C: status 130`;
});

// A new build on the server replaces the kept files at the next visit:
// that visit runs it, and so does one without the network after it.
declare(
  "new_build_at_the_next_visit",
  async (p) => {
    await kept(p);
    const index = path.join(p.site, "index.html");
    fs.writeFileSync(index, fs.readFileSync(index, "utf8").replace("</title>", " (nuova)</title>"));
    const page = path.join(p.site, "page.js");
    fs.writeFileSync(page, 'window.ese1Build = "nuova";\n' + fs.readFileSync(page, "utf8"));
    const built = () => p.page.evaluate(() => [document.title, window.ese1Build || null]);
    const wanted = JSON.stringify(["ese1 — biglietto aereo (nuova)", "nuova"]);
    await p.reload();
    const next = await built();
    if (JSON.stringify(next) !== wanted) throw new Failure(`the next visit runs ${JSON.stringify(next)}`);
    await networkGone(p);
    await p.reload();
    const offline = await built();
    if (JSON.stringify(offline) !== wanted) throw new Failure(`offline, the page runs ${JSON.stringify(offline)}`);
    await aSession(p);
    return `the next visit ran the new build, and so did one offline; a ticket entered and listed; status 130`;
  },
  { siteCopy: true },
);

// The build a visit runs, file by file: the page (its title), page.js,
// ese1.js and ese1.wasm (a custom section), each "old" or "new".
async function buildRun(p) {
  return p.page.evaluate(async () => {
    const wasm = await window.ese1Compiled;
    const marked = WebAssembly.Module.customSections(wasm, "ese1build").length > 0;
    return {
      "index.html": document.title.includes("(nuova)") ? "new" : "old",
      "page.js": window.ese1Build === "nuova" ? "new" : "old",
      "ese1.js": globalThis.ese1ModuleBuild === "nuova" ? "new" : "old",
      "ese1.wasm": marked ? "new" : "old",
    };
  });
}
const oneBuild = (run) => new Set(Object.values(run)).size === 1;
const shownRun = (run) => Object.entries(run).map(([file, build]) => `${file} ${build}`).join(", ");

// A new build of every file: a title, a mark in each script, and a custom
// section at the end of the program's module.
function writeNewBuild(site) {
  const edit = (name, change) => fs.writeFileSync(path.join(site, name), change(fs.readFileSync(path.join(site, name))));
  edit("index.html", (text) => String(text).replace("</title>", " (nuova)</title>"));
  edit("page.js", (text) => 'window.ese1Build = "nuova";\n' + text);
  edit("ese1.js", (text) => 'globalThis.ese1ModuleBuild = "nuova";\n' + text);
  const name = Buffer.from("ese1build");
  const payload = Buffer.concat([Buffer.from([name.length]), name, Buffer.from("nuova")]);
  edit("ese1.wasm", (bytes) => Buffer.concat([bytes, Buffer.from([0, payload.length]), payload]));
}

// A visit while the server hangs runs the kept build; the server then
// answers what it held late, all but the page itself, and from then on
// answers at once, with a new build. The visit right after, within the
// worker's 30 s, runs one build whole, whichever; the visit after it the
// new one.
declare(
  "one_build_after_a_hang",
  async (p) => {
    await kept(p);
    p.hang();
    await p.page.setCacheEnabled(false);
    await p.reload();
    const hung = await buildRun(p);
    if (!oneBuild(hung) || hung["index.html"] !== "old") throw new Failure(`the server hanging, the visit ran ${shownRun(hung)}`);
    writeNewBuild(p.site);
    const mark = p.answered.length;
    const late = p.answerLate(["/", "/index.html"]);
    // The server has answered the files of the page, late or asked anew.
    const files = ["/page.js", "/ese1.js", "/ese1.wasm"];
    const deadline = Date.now() + DEADLINE_MS;
    while (!files.every((file) => p.answered.slice(mark).includes(file))) {
      if (Date.now() > deadline) throw new Failure(`the server never answered ${files.join(", ")} late`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    // A worker that keeps a late file as it comes has it by then.
    await p.page
      .waitForFunction(
        async () => {
          for (const name of await caches.keys()) {
            const kept = await (await caches.open(name)).match("page.js", { ignoreSearch: true });
            if (kept && (await kept.text()).startsWith('window.ese1Build = "nuova"')) return true;
          }
          return false;
        },
        { timeout: 2000, polling: 50 },
      )
      .catch(() => {});
    await p.reload();
    const next = await buildRun(p);
    if (!oneBuild(next)) throw new Failure(`the visit right after the hang ran ${shownRun(next)}`);
    await p.reload();
    const after = await buildRun(p);
    if (!oneBuild(after) || after["page.js"] !== "new") throw new Failure(`the visit after that ran ${shownRun(after)}`);
    await aSession(p);
    return `hung: the old build whole; ${late.length} files answered late; the visit right after: the ${next["page.js"]} build whole; the one after: the new build whole; a ticket; status 130`;
  },
  { siteCopy: true },
);

// What a phone installs: the web app manifest, as Chromium reads it, with
// the page's name, a dark theme colour, PNG icons of 192 and 512 pixels
// and a maskable one, opaque to its corners; and in the page, iOS's touch
// icon, a description and the theme colour.
const ICON_SIZES = { any: [192, 512], maskable: [512] };
declare(
  "web_app_manifest",
  async (p) => {
    const cdp = await p.page.target().createCDPSession();
    const { url, errors, data } = await cdp.send("Page.getAppManifest");
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    await cdp.detach();
    if (installabilityErrors.length) {
      throw new Failure(`Chromium would not install the page: ${JSON.stringify(installabilityErrors)}`);
    }
    if (!url) throw new Failure("the page has no web app manifest");
    if (errors.length) throw new Failure(`the manifest has errors: ${JSON.stringify(errors)}`);
    const manifest = JSON.parse(data);
    if (manifest.name !== "ese1 — biglietto aereo" || manifest.theme_color !== "#000000") {
      throw new Failure(`the manifest: ${JSON.stringify(manifest)}`);
    }
    // Each icon as the page gets it: its status, type and pixels, and
    // whether any pixel is transparent.
    const icons = await p.page.evaluate(
      (icons) =>
        Promise.all(
          icons.map(async ({ src, purpose, type }) => {
            const response = await fetch(src);
            const image = await createImageBitmap(await response.blob()).catch(() => null);
            let transparent = null;
            if (image && type === "image/png") {
              const canvas = new OffscreenCanvas(image.width, image.height);
              const context = canvas.getContext("2d");
              context.drawImage(image, 0, 0);
              const pixels = context.getImageData(0, 0, image.width, image.height).data;
              transparent = pixels.some((value, at) => at % 4 === 3 && value < 255);
            }
            return { src, purpose: purpose || "any", type, status: response.status, served: response.headers.get("Content-Type"),
                     width: image?.width, height: image?.height, transparent };
          }),
        ),
      manifest.icons,
    );
    const faults = [];
    for (const icon of icons) {
      if (icon.status !== 200 || !icon.served?.startsWith("image/")) faults.push(`${icon.src}: ${icon.status} ${icon.served}`);
    }
    for (const [purpose, sizes] of Object.entries(ICON_SIZES)) {
      for (const size of sizes) {
        const found = icons.find((icon) => icon.type === "image/png" && icon.purpose.split(" ").includes(purpose) &&
                                           icon.width === size && icon.height === size);
        if (!found) faults.push(`no ${purpose} PNG icon of ${size} pixels`);
        else if (purpose === "maskable" && found.transparent) faults.push(`the maskable icon ${found.src} has transparent pixels`);
      }
    }
    const head = await p.page.evaluate(async () => {
      const touch = document.querySelector('link[rel="apple-touch-icon"]');
      const image = touch ? await createImageBitmap(await (await fetch(touch.href)).blob()).catch(() => null) : null;
      return {
        touch: image ? image.width : null,
        description: document.querySelector('meta[name="description"]')?.content || "",
        theme: document.querySelector('meta[name="theme-color"]')?.content || "",
      };
    });
    if (head.touch !== 180) faults.push(`the touch icon: ${head.touch === null ? "none" : head.touch + " pixels"}`);
    if (!head.description) faults.push("no description");
    if (head.theme !== "#000000") faults.push(`the theme colour ${JSON.stringify(head.theme)}`);
    if (faults.length) throw new Failure(faults.join("; "));
    await p.type("e");
    await p.ended(0);
    const pixels = (icon) => (icon.type === "image/png" ? `${icon.width}x${icon.height}` : "any size");
    const shown = icons.map((icon) => `${icon.src} ${pixels(icon)} ${icon.purpose}`).join(", ");
    return `installable: "${manifest.name}", theme ${manifest.theme_color}; icons ${shown}; touch icon 180; a description; exit 0`;
  },
  { browsers: ["chromium"] },
);

// ------------------------------------------------------------ read aloud

const REGION_LABEL = "Terminale di ese1, biglietti aerei";
const INPUT_LABEL = "Immissione nel terminale";
const spoken = (text) => text.replace(/\s+/g, " ").trim();

// What a screen reader finds in the page. In Chromium, its accessibility
// tree over the DevTools protocol: the text of every node it keeps, the
// text under the live regions, and the names of the regions and text
// boxes. In Firefox, whose tree puppeteer cannot reach, the same from the
// page: the rows of xterm.js's accessibility tree, kept only when nothing
// hides them (aria-hidden, display or visibility), and the live regions.
async function readAloud(p) {
  if (p.browser === "chromium") {
    const cdp = await p.page.target().createCDPSession();
    await cdp.send("Accessibility.enable");
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    await cdp.detach();
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const name = (node) => spoken(node.name?.value || "");
    const under = (node) => [name(node), ...(node.childIds || []).map((id) => under(byId.get(id) || {}))].join(" ");
    const kept = nodes.filter((node) => !node.ignored);
    const live = kept.filter((node) => (node.properties || []).some((property) => property.name === "live"));
    return {
      texts: kept.filter((node) => node.role?.value === "StaticText").map(name),
      live: live.map((node) => spoken(under(node))),
      regions: kept.filter((node) => node.role?.value === "region").map(name),
      inputs: kept.filter((node) => node.role?.value === "textbox").map(name),
    };
  }
  return p.page.evaluate(() => {
    const hidden = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const style = getComputedStyle(at);
        if (at.getAttribute("aria-hidden") === "true" || style.display === "none" || style.visibility === "hidden") {
          return true;
        }
      }
      return false;
    };
    const text = (element) => element.textContent.replace(/\s+/g, " ").trim();
    const rows = [...document.querySelectorAll(".xterm-accessibility-tree > *")].filter((row) => !hidden(row));
    return {
      texts: rows.map(text),
      live: [...document.querySelectorAll("[aria-live]")].filter((element) => !hidden(element)).map(text),
      regions: [...document.querySelectorAll("[role=region]")].map((element) => element.getAttribute("aria-label")),
      inputs: [...document.querySelectorAll("textarea")].map((element) => element.getAttribute("aria-label")),
    };
  });
}

// Waits until what a screen reader finds meets wanted; returns it.
async function waitToRead(p, wanted, what) {
  const deadline = Date.now() + DEADLINE_MS;
  for (;;) {
    const read = await readAloud(p);
    if (wanted(read)) return read;
    if (Date.now() >= deadline) throw new Failure(`a screen reader never found ${what}: ${JSON.stringify(read)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The menu, a prompt and a message are text for a screen reader, the
// first menu and the notice reach a live region, and the terminal has
// Italian labels.
declare("read_aloud", async (p) => {
  const menuLines = MENU.map(spoken).filter((line) => line !== "");
  const atMenu = await waitToRead(p, (read) => menuLines.every((line) => read.texts.includes(line)), "the menu");
  await waitToRead(
    p,
    (read) => read.live.some((text) => menuLines.every((line) => text.includes(line))),
    "the first menu in a live region, before any key",
  );
  if (!atMenu.regions.includes(REGION_LABEL)) throw new Failure(`the regions are ${JSON.stringify(atMenu.regions)}`);
  if (!atMenu.inputs.includes(INPUT_LABEL)) throw new Failure(`the text boxes are ${JSON.stringify(atMenu.inputs)}`);
  await p.type("d");
  await p.waitForLastLine(EMPTY_NOTICE);
  const notice = spoken(EMPTY_NOTICE);
  await waitToRead(
    p,
    (read) => read.texts.includes(notice) && read.live.some((text) => text.includes(notice)),
    `the notice ${JSON.stringify(notice)} as text and in a live region`,
  );
  await p.type("x");
  await p.waitForLines(MENU, "the menu after the notice");
  await p.type("a");
  await p.waitForLastLine(NAME_PROMPT);
  await waitToRead(p, (read) => read.texts.includes(spoken(NAME_PROMPT)), "the name prompt");
  await p.press("Control+c");
  await p.ended(130);
  return `the menu's ${menuLines.length} lines (also live, at once), the notice (also live) and the name prompt read; labels "${REGION_LABEL}", "${INPUT_LABEL}"`;
});

// With the screen reader's mode on, the keys that the terminal sends to
// the program and that change no text keep the browser's own action off
// (F5 would reload the page, F6 and Tab take the keyboard away, Page Up
// scroll), and the terminal keeps the keyboard.
declare("keys_kept_from_the_browser", async (p) => {
  await p.page.waitForFunction(() => window.ese1.terminal.options.screenReaderMode, { timeout: DEADLINE_MS });
  await p.page.evaluate(() => {
    window.ese1Defaults = [];
    // Each key as it comes, whatever stops it on its way; whether its
    // action was cancelled, once it has been dispatched.
    window.addEventListener(
      "keydown",
      (event) => setTimeout(() => window.ese1Defaults.push([event.key, event.defaultPrevented])),
      true,
    );
  });
  const pressed = ["F5", "F6", "Tab", "PageUp", "ArrowUp", "Escape"];
  for (const key of pressed) await p.press(key);
  // (A reload, F5's action, would leave nothing of them.)
  await p.page
    .waitForFunction(
      (count) => window.ese1Defaults && window.ese1Defaults.length >= count,
      { timeout: DEADLINE_MS },
      pressed.length,
    )
    .catch(() => {});
  const seen = await p.page.evaluate(() => window.ese1Defaults || []);
  const left = seen.filter(([, prevented]) => !prevented).map(([key]) => key);
  if (seen.length !== pressed.length || left.length) {
    throw new Failure(`the browser's own action left to ${JSON.stringify(left)} (keys seen: ${JSON.stringify(seen)})`);
  }
  const focused = await p.page.evaluate(() => document.activeElement === window.ese1.terminal.textarea);
  if (!focused) throw new Failure("the terminal lost the keyboard");
  await p.type("e");
  await p.ended(0);
  return `${pressed.join(", ")}: the browser's action cancelled for each, the terminal kept the keyboard; exit 0`;
});

// Without JavaScript the page says what it needs.
declare(
  "without_javascript",
  async (p) => {
    const page = await p.page.browser().newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(p.origin + "/");
    const read = await readAloud({ browser: p.browser, page });
    const said = read.texts.find((text) => text.includes("attivare JavaScript"));
    if (!said) throw new Failure(`without JavaScript the page reads ${JSON.stringify(read.texts)}`);
    await page.close();
    await p.type("e");
    await p.ended(0);
    return `without JavaScript: "${said}"`;
  },
  { browsers: ["chromium"] },
);

// Whether the screen ends with text, written from the left of a row and
// wrapped at the window's width, with the cursor just after it and nothing
// below.
function endsWithLine(screen, text) {
  const { lines, columns, cursorLine } = screen;
  if (lines.length !== cursorLine + 1 || screen.cursor[1] !== text.length % columns) return false;
  const rows = Math.floor(text.length / columns) + 1;
  const first = cursorLine - rows + 1;
  if (first < 0) return false;
  const shown = lines.slice(first, -1).map((line) => line.padEnd(columns)).join("") + lines[cursorLine];
  return shown === text.trimEnd();
}

function waitForLine(p, text) {
  return p.waitFor((screen) => endsWithLine(screen, text), `${JSON.stringify(text)} at the cursor, nothing below`);
}

// The rest of a ticket, from its fare on, then the list: the name that the
// list shows for the ticket.
async function listedName(p) {
  await p.waitForLastLine("prezzo : ");
  await p.type("100\r20\r");
  const legs = [
    ["areoporto di partenza (max 3 caratteri) : ", "FCO\r", "1\r2\r2027\r9\r5\r"],
    ["aeroporto di arrivo (max 3 caratteri) : ", "LIN\r", "10\r2\r2027\r18\r30\r"],
  ];
  for (const [prompt, airport, date] of legs) {
    await p.waitForLastLine(prompt);
    await p.type(airport);
    await p.waitForLastLine("giorno : ");
    await p.type(date);
  }
  await p.waitForLastLine("dati inseriti!!");
  await p.type(" ");
  await p.waitForLines(MENU, "the menu after the ticket");
  await p.type("v");
  const listed = await p.waitFor(
    (screen) => screen.lines.some((line) => line.startsWith("nome passeggero : ")),
    "the list",
  );
  return listed.lines.find((line) => line.startsWith("nome passeggero : ")).slice("nome passeggero : ".length);
}

// The name's line shows NAME alone; Enter, the rest of the ticket and the
// list, whose name is NAME in lower case; then Ctrl-C ends the program with
// status 130. The name the list shows.
async function nameListedThenEnded(p, line = NAME_PROMPT + NAME) {
  await waitForLine(p, line);
  await p.press("Enter");
  const listed = await listedName(p);
  if (listed !== NAME.toLowerCase()) throw new Failure(`the list shows the name ${JSON.stringify(listed)}`);
  await p.press("Control+c");
  await p.ended(130);
  return listed;
}

// The window made narrower, at the menu: the terminal has fewer columns.
async function narrower(p, width) {
  const before = (await p.screen()).columns;
  await p.page.setViewport({ width, height: 600 });
  const screen = await p.waitFor((screen) => screen.columns < before, `fewer columns than ${before}`);
  return screen.columns;
}

// A phone's keyboard types, as Chromium's DevTools protocol gives it: each
// way the text of a key or a word reaches the page, in the screen
// reader's mode (the page's) and without it. At the menu "a", then a name
// and a fare, each shown by the program's echo exactly once, then Ctrl-C.
const PHONE_TYPING = {
  // Android's keyboards: key 229 ("Unidentified"), then the text inserted,
  // then the key's release.
  key_229: async (cdp, text) => {
    for (const character of text) {
      const key = { windowsVirtualKeyCode: 229, key: "Unidentified", code: "" };
      await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...key });
      await cdp.send("Input.insertText", { text: character });
      await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
    }
  },
  // A suggestion, voice typing: text with no key event at all.
  inserted: async (cdp, text) => {
    for (const word of text.split(/(?= )/)) await cdp.send("Input.insertText", { text: word });
  },
  // An input method: each word grows, then is committed; the next word
  // begins once the committed one shows, as a person's does.
  composed: async (cdp, text, shown) => {
    let committed = "";
    for (const word of text.split(/(?= )/)) {
      for (let end = 1; end <= word.length; end++) {
        await cdp.send("Input.imeSetComposition", { text: word.slice(0, end), selectionStart: end, selectionEnd: end });
      }
      await cdp.send("Input.insertText", { text: word });
      committed += word;
      await shown(committed);
    }
  },
};
for (const [way, type] of Object.entries(PHONE_TYPING)) {
  for (const [mode, screenReader] of [["read_aloud", true], ["plain", false]]) {
    declare(
      `phone_typing.${way}.${mode}`,
      async (p) => {
        await p.page.evaluate((on) => (window.ese1.terminal.options.screenReaderMode = on), screenReader);
        const cdp = await p.page.target().createCDPSession();
        const echoed = (prompt) => (text) => waitForLine(p, prompt + text);
        await type(cdp, "a", () => p.waitForLastLine(NAME_PROMPT));
        await p.waitForLastLine(NAME_PROMPT);
        await type(cdp, "mario rossi", echoed(NAME_PROMPT));
        await waitForLine(p, NAME_PROMPT + "mario rossi");
        await p.press("Enter");
        await p.waitForLastLine("prezzo : ");
        await type(cdp, "100", echoed("prezzo : "));
        await waitForLine(p, "prezzo : 100");
        await p.press("Enter");
        await p.waitForLastLine("tasse : ");
        await cdp.detach();
        // Each shown once, and nothing after them: no late double.
        await new Promise((resolve) => setTimeout(resolve, PAUSE_MS));
        const screen = await p.screen();
        const wanted = [NAME_PROMPT + "mario rossi", "prezzo : 100"];
        for (const line of wanted) {
          if (!screen.lines.includes(line)) throw new Failure(`the screen lost ${JSON.stringify(line)}:\n${describe(screen)}`);
        }
        if (lastLine(screen) !== "tasse :") throw new Failure(`after the fare the screen shows:\n${describe(screen)}`);
        await p.press("Control+c");
        await p.ended(130);
        return `${way}, screen reader's mode ${screenReader ? "on" : "off"}: "a", "mario rossi" and 100 each shown once; status 130`;
      },
      { browsers: ["chromium"] },
    );
  }
}

// Words composed and committed as Gboard sends them, with what follows a
// commit sent at once, not waiting for the page: each letter's key 229
// and the word growing, its commit, then a space (key 229 and its text)
// or Enter. Each sequence is typed at the name prompt several times, in
// one run of the page, plain and with the processor slowed four times;
// every time the name's line must show the words whole and in order.
const COMPOSED_THEN_AT_ONCE = {
  word_then_enter: { words: ["FCO"], name: "FCO" },
  words_space_words: { words: ["Mario", " ", "Rossi"], name: "Mario Rossi" },
  words_space_words_slowed: { words: ["Mario", " ", "Rossi"], name: "Mario Rossi", throttled: 4 },
};
const COMPOSED_TRIES = 5;
const NAME_REFUSED = [" Dimenisone non consentita. Ripeti!!", " Ci sono caratteri non consentiti.Ripeti!!"];
function gboardSends(words) {
  const key229 = { windowsVirtualKeyCode: 229, key: "Unidentified", code: "" };
  const sent = [];
  for (const word of words) {
    if (word === " ") {
      sent.push(["Input.dispatchKeyEvent", { type: "rawKeyDown", ...key229 }]);
      sent.push(["Input.insertText", { text: " " }]);
      sent.push(["Input.dispatchKeyEvent", { type: "keyUp", ...key229 }]);
      continue;
    }
    for (let end = 1; end <= word.length; end++) {
      sent.push(["Input.dispatchKeyEvent", { type: "rawKeyDown", ...key229 }]);
      sent.push(["Input.imeSetComposition", { text: word.slice(0, end), selectionStart: end, selectionEnd: end }]);
      sent.push(["Input.dispatchKeyEvent", { type: "keyUp", ...key229 }]);
    }
    sent.push(["Input.insertText", { text: word }]);
  }
  const enter = { windowsVirtualKeyCode: 13, key: "Enter", code: "Enter" };
  sent.push(["Input.dispatchKeyEvent", { type: "rawKeyDown", ...enter }]);
  sent.push(["Input.dispatchKeyEvent", { type: "char", text: "\r", ...enter }]);
  sent.push(["Input.dispatchKeyEvent", { type: "keyUp", ...enter }]);
  return sent;
}
for (const [name, { words, name: wanted, throttled }] of Object.entries(COMPOSED_THEN_AT_ONCE)) {
  declare(
    `composed_then_at_once.${name}`,
    async (p) => {
      const cdp = await p.page.target().createCDPSession();
      if (throttled) await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttled });
      const wrong = [];
      for (let attempt = 0; attempt < COMPOSED_TRIES; attempt++) {
        await p.type("a");
        await p.waitForLastLine(NAME_PROMPT);
        // All at once: each message is dispatched in turn, none awaited.
        await Promise.all(gboardSends(words).map(([method, parameters]) => cdp.send(method, parameters)));
        const screen = await p.waitFor(
          (screen) => lastLine(screen).startsWith("prezzo :") || screen.lines.some((line) => NAME_REFUSED.includes(line)),
          "the fare's prompt, or the name refused",
        );
        const line = screen.lines.findLast((line) => line.startsWith(NAME_PROMPT.trimEnd()));
        if (line !== NAME_PROMPT + wanted || !lastLine(screen).startsWith("prezzo :")) wrong.push(JSON.stringify(line));
        await p.press("Control+c");
        await p.ended(130);
        await p.press("Enter");
        await p.waitForLines(MENU, "the menu of a new run");
      }
      await cdp.detach();
      if (wrong.length) {
        throw new Failure(`${wrong.length} of ${COMPOSED_TRIES} tries lost or reordered ${JSON.stringify(wanted)}: ${wrong.join(", ")}`);
      }
      await p.type("e");
      await p.ended(0);
      return `${COMPOSED_TRIES} tries${throttled ? `, at ${throttled}x throttling` : ""}: the name line "${wanted}" each time; exit 0`;
    },
    { browsers: ["chromium"] },
  );
}

// Text inserted in the text box with no key event and no beforeinput
// that can be cancelled, as assistive and automation tools insert it
// (document.execCommand), reaches the program once, in the screen
// reader's mode (the page's) and without it.
for (const [mode, screenReader] of [["read_aloud", true], ["plain", false]]) {
  declare(`text_inserted_by_a_tool.${mode}`, async (p) => {
    await p.page.evaluate((on) => (window.ese1.terminal.options.screenReaderMode = on), screenReader);
    await p.type("a");
    await p.waitForLastLine(NAME_PROMPT);
    const inserted = [];
    for (const text of ["è", "Mario", " Rossi"]) {
      await p.page.evaluate((text) => {
        window.ese1.terminal.textarea.focus();
        document.execCommand("insertText", false, text);
      }, text);
      inserted.push(text);
      await waitForLine(p, NAME_PROMPT + inserted.join(""));
    }
    await new Promise((resolve) => setTimeout(resolve, PAUSE_MS));
    const screen = await p.screen();
    if (!endsWithLine(screen, NAME_PROMPT + inserted.join(""))) {
      throw new Failure(`after the insertions the line shows ${JSON.stringify(lastLine(screen))}`);
    }
    await p.press("Home");
    await p.press("Delete");
    await p.press("End");
    const listed = await nameListedThenEnded(p);
    return `screen reader's mode ${screenReader ? "on" : "off"}: "è", "Mario", " Rossi" inserted each shown once; the list "${listed}"; status 130`;
  });
}

// The phone's keyboard fits each prompt: the text box's inputmode and
// enterkeyhint, as the program tells the page what it reads; and at a
// decimal prompt alone the keypad's comma is the point the entry takes.
const KEYBOARDS = [
  { at: MENU_PROMPT, type: "a", keyboard: ["text", "enter"] },
  { at: NAME_PROMPT, type: "Mario Rossi\r", keyboard: ["text", "next"] },
  { at: "prezzo : ", type: "1,5", shows: "prezzo : 1.5", then: "\r", keyboard: ["decimal", "next"] },
  { at: "tasse : ", type: "20\r", keyboard: ["decimal", "next"] },
  { at: "areoporto di partenza (max 3 caratteri) : ", type: "FCO\r", keyboard: ["text", "next"] },
  { at: "giorno : ", type: "1,2", shows: "giorno : 12", keyboard: ["numeric", "next"] },
];
declare("keyboard_fits_the_prompt", async (p) => {
  const seen = [];
  for (const { at, type, shows, then, keyboard } of KEYBOARDS) {
    await p.waitForLastLine(at);
    const wanted = JSON.stringify(keyboard);
    try {
      await p.page.waitForFunction(
        (wanted) => {
          const box = window.ese1.terminal.textarea;
          return JSON.stringify([box.getAttribute("inputmode"), box.getAttribute("enterkeyhint")]) === wanted;
        },
        { timeout: DEADLINE_MS },
        wanted,
      );
    } catch {
      const found = await p.page.evaluate(() => {
        const box = window.ese1.terminal.textarea;
        return [box.getAttribute("inputmode"), box.getAttribute("enterkeyhint")];
      });
      throw new Failure(`at ${JSON.stringify(at)} the keyboard is ${JSON.stringify(found)}, not ${wanted}`);
    }
    seen.push(`${at.trim()} ${keyboard.join("/")}`);
    await p.type(type);
    if (shows) await waitForLine(p, shows);
    if (then) await p.type(then);
  }
  await p.press("Control+c");
  await p.ended(130);
  return `${seen.join("; ")}; "1,5" at the fare is 1.5, "1,2" at the day 12; status 130`;
});

// A comma at a decimal read is its point, whenever it came: in a paste
// typed ahead at the menu, before the fare's prompt and its keyboard; in
// a name and in an airport's code, even one pasted at a decimal prompt,
// it stays a comma (and the code is refused for it).
const AIRPORT_PROMPT = "areoporto di partenza (max 3 caratteri) : ";
declare("comma_at_a_decimal_read", async (p) => {
  await p.paste("aMa,rio");
  await waitForLine(p, NAME_PROMPT + "Ma,rio");
  await p.press("Control+u");
  await p.paste("Mario\r12,5\r");
  const fare = await p.waitForLastLine("tasse : ");
  if (!fare.lines.includes("prezzo : 12.5")) throw new Failure(`the fare was not 12.5:\n${describe(fare)}`);
  await p.paste("2,5\rF,O");
  const code = await waitForLine(p, AIRPORT_PROMPT + "F,O");
  if (!code.lines.includes("tasse : 2.5")) throw new Failure(`the taxes were not 2.5:\n${describe(code)}`);
  await p.press("Control+c");
  await p.ended(130);
  return `pasted at the menu, "12,5" was the fare 12.5; "2,5" the taxes 2.5; "Ma,rio" and "F,O" kept their commas; status 130`;
});

// A phone held upright, then turned: the page makes its font smaller, but
// never below 12 px, until the widest row the program writes (50 columns)
// fits the width, as it does on the common phones of 360 px and wider,
// and keeps its own size where that fits already.
// Chromium as a phone (its screen, touch and a mobile viewport), Firefox
// as a window of the phone's size.
const WIDEST_ROW = 50;
const SMALLEST_FONT = 12;
declare("fits_a_phone", async (p) => {
  const ownSize = await p.page.evaluate(() => window.ese1.terminal.options.fontSize);
  // (puppeteer's setViewport would load a page again made mobile.)
  const cdp = p.browser === "chromium" ? await p.page.target().createCDPSession() : null;
  await cdp?.send("Emulation.setTouchEmulationEnabled", { enabled: true });
  const fitted = async (width, height, fits, what) => {
    if (cdp) await cdp.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 3, mobile: true });
    else await p.page.setViewport({ width, height });
    try {
      await p.page.waitForFunction(
        (width) => innerWidth === width && document.getElementById("terminal").offsetWidth > 0,
        { timeout: DEADLINE_MS },
        width,
      );
      return await p.page.waitForFunction(
        (fits, smallest, widest, own) => {
          const { cols, options } = window.ese1.terminal;
          const size = options.fontSize;
          const ok = { upright: cols >= widest && size >= smallest && size < own, smallest: size === smallest && cols < widest, own: size === own }[fits];
          return ok && [cols, size];
        },
        { timeout: DEADLINE_MS },
        fits, SMALLEST_FONT, WIDEST_ROW, ownSize,
      ).then((handle) => handle.jsonValue());
    } catch {
      const [cols, size] = await p.page.evaluate(() => [window.ese1.terminal.cols, window.ese1.terminal.options.fontSize]);
      throw new Failure(`${width}x${height}: ${cols} columns at ${size} px, not ${what}`);
    }
  };
  const upright = await fitted(412, 915, "upright", `${WIDEST_ROW} columns or more at a smaller font, ${SMALLEST_FONT} px or more`);
  const common = await fitted(360, 800, "upright", `${WIDEST_ROW} columns or more at a smaller font, ${SMALLEST_FONT} px or more`);
  const narrow = await fitted(320, 700, "smallest", `${SMALLEST_FONT} px, the smallest, with fewer than ${WIDEST_ROW} columns`);
  const turned = await fitted(915, 412, "own", `the page's own ${ownSize} px`);
  await cdp?.detach();
  await p.waitForLines(MENU, "the menu after the turns");
  await p.type("e");
  await p.ended(0);
  const at = ([cols, size]) => `${cols} columns at ${size} px`;
  return `412 wide: ${at(upright)}; 360: ${at(common)}; 320: ${at(narrow)}; turned, 915: ${at(turned)}; the menu kept; exit 0`;
});

// A page opened in a phone's window, or a wider one, is fitted from its
// start at the size that the page reaches by trying every size down from
// its own, as it did at each start, however it finds it now: the same
// loop is run on the terminal again, from 80 columns, as at the start, and
// must end at the size and the columns the page opened with. 420 pixels is
// a width where the whole of the box would take a size that the room kept
// for a scroll bar does not.
declare("opens_fitted", async (p) => {
  const seen = [];
  for (const [width, height] of [[360, 800], [412, 915], [420, 915], [915, 412]]) {
    const page = await p.page.browser().newPage();
    try {
      if (p.browser === "chromium") {
        const cdp = await page.target().createCDPSession();
        await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true });
        await cdp.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 3, mobile: true });
      } else {
        await page.setViewport({ width, height });
      }
      await page.goto(p.origin + "/");
      await page.waitForFunction((prompt) => {
        const buffer = window.ese1?.terminal.buffer.active;
        return buffer?.getLine(buffer.baseY + buffer.cursorY)?.translateToString(true).endsWith(prompt);
      }, { timeout: DEADLINE_MS }, MENU_PROMPT).catch(() => {
        throw new Failure(`${width}x${height}: no menu prompt at the cursor`);
      });
      const fitted = await page.evaluate(
        (smallest, widest) => {
          const { Terminal } = window;
          const term = window.ese1.terminal;
          const opened = { size: term.options.fontSize, cols: term.cols };
          const fit = new window.FitAddon.FitAddon();
          term.loadAddon(fit);
          term.resize(80, 24);
          let size = new Terminal().options.fontSize;
          term.options.fontSize = size;
          while (size > smallest && (fit.proposeDimensions()?.cols ?? widest) < widest) {
            size -= 1;
            term.options.fontSize = size;
          }
          fit.fit();
          return { opened, tried: { size, cols: term.cols } };
        },
        SMALLEST_FONT, WIDEST_ROW,
      ).catch((error) => {
        throw new Failure(`${width}x${height}: ${error.message}`);
      });
      const { opened, tried } = fitted;
      if (opened.size !== tried.size || opened.cols !== tried.cols) {
        throw new Failure(`${width}x${height}: opened at ${opened.size} px, ${opened.cols} columns; ` +
                          `tried down from the page's own size: ${tried.size} px, ${tried.cols} columns`);
      }
      seen.push(`${width}: ${opened.size} px, ${opened.cols} columns`);
    } finally {
      await page.close();
    }
  }
  await p.type("e");
  await p.ended(0);
  return seen.join("; ");
});

// A name erased into "Mario Rossi" as it is typed: what each case presses
// at the name prompt, given the terminal's width. Before the last erases,
// a step waits for the line shown so far, so that the name can only show
// as it should once every key has been taken.
const NAME = "Mario Rossi";
// Enough x's after the name for the line to wrap twice, ten characters
// into its third row: the erases that take the line back to the name cross
// both wraps. The screen is checked once the line ends just short of the
// second row's end as well: there an editor that took the window for
// another width leaves an x behind and the cursor a row too low, which the
// clearing of its later erases would hide by the end.
const xsOverTwoWraps = (columns) => 2 * columns + 10 - (NAME_PROMPT.length + NAME.length);
const BACK_OVER_THE_SECOND_WRAP = 11;
const wrappedAndErased = (columns) => {
  const xs = xsOverTwoWraps(columns);
  return [
    { type: NAME + "x".repeat(xs) },
    { shows: NAME_PROMPT + NAME + "x".repeat(xs) },
    { press: "Backspace", times: BACK_OVER_THE_SECOND_WRAP },
    { shows: NAME_PROMPT + NAME + "x".repeat(xs - BACK_OVER_THE_SECOND_WRAP) },
    { press: "Backspace", times: xs - BACK_OVER_THE_SECOND_WRAP },
  ];
};
const ERASED_NAMES = {
  // Ctrl-H is Backspace's other byte, 0x08, which erases whatever the
  // terminal's erase character is.
  ctrl_h: { steps: () => [{ type: "Mario Rx" }, { shows: NAME_PROMPT + "Mario Rx" }, { press: "Control+h" }, { type: "ossi" }] },
  across_the_wrap: { steps: wrappedAndErased },
  // The width of a window made narrower while the program runs.
  across_the_wrap_after_a_resize: { width: 560, steps: wrappedAndErased },
};

for (const [name, erased] of Object.entries(ERASED_NAMES)) {
  declare(`name_erased.${name}`, async (p) => {
    const columns = erased.width ? await narrower(p, erased.width) : (await p.screen()).columns;
    await p.type("a");
    await p.waitForLastLine(NAME_PROMPT);
    for (const step of erased.steps(columns)) {
      if (step.type) await p.type(step.type);
      if (step.shows) await waitForLine(p, step.shows);
      for (let i = 0; step.press && i < (step.times || 1); i++) await p.press(step.press);
    }
    const listed = await nameListedThenEnded(p);
    return `${columns} columns: the line showed "${NAME}" and nothing else, the list "${listed}"; Ctrl-C: status 130`;
  });
}

// The keys that move and edit in a line, pressed as real keys: each
// scenario makes "Mario Rossi" only where its keys act as they should.
const LINE_KEYS = {
  left_then_typed: [{ type: "Maro Rossi" }, { press: "ArrowLeft", times: 7 }, { type: "i" }],
  home_then_delete: [{ type: "xMario Rossi" }, { press: "Home" }, { press: "Delete" }],
  end_after_home: [{ type: "Mario Ross" }, { press: "Home" }, { press: "End" }, { type: "i" }],
  ctrl_left_by_word: [{ type: "Mario ossi" }, { press: "Control+ArrowLeft" }, { type: "R" }],
  insert_for_overwrite: [
    { type: "Mxrio Rossi" },
    { press: "Home" },
    { press: "ArrowRight" },
    { press: "Insert" },
    { type: "a" },
  ],
  escape_clears_the_line: [{ type: "Luigi" }, { shows: NAME_PROMPT + "Luigi" }, { press: "Escape" }, { shows: NAME_PROMPT }, { type: NAME }],
  up_mends_a_refused_line: [
    { type: "Mario-Rossi\r" },
    { shows: "" },
    { press: "ArrowUp" },
    { shows: "Mario-Rossi" },
    { press: "ArrowLeft", times: 5 },
    { press: "Backspace" },
    { type: " " },
    { line: NAME },
  ],
};

for (const [name, steps] of Object.entries(LINE_KEYS)) {
  declare(`line_keys.${name}`, async (p) => {
    await p.type("a");
    await p.waitForLastLine(NAME_PROMPT);
    let line = NAME_PROMPT + NAME;
    for (const step of steps) {
      if (step.type) await p.type(step.type);
      if (step.shows !== undefined) await waitForLine(p, step.shows);
      if (step.line) line = step.line;
      for (let i = 0; step.press && i < (step.times || 1); i++) await p.press(step.press);
    }
    // The cursor at the end, where the line shown is checked.
    await p.press("End");
    const listed = await nameListedThenEnded(p, line);
    return `the line showed ${JSON.stringify(line)}, the list "${listed}"; Ctrl-C: status 130`;
  });
}

// A name a row taller than the window, pasted: Home scrolls the screen back
// to the prompt's row, the cursor after the prompt; End scrolls it to the
// line's last row; ^U leaves the prompt's row alone at the top.
declare("line_keys.home_and_end_in_a_line_taller_than_the_window", async (p) => {
  await p.type("a");
  await p.waitForLastLine(NAME_PROMPT);
  const { columns, rows } = await p.screen();
  const line = NAME_PROMPT + Array.from({ length: columns * rows }, (_, i) => String.fromCharCode(97 + (i % 26))).join("");
  await p.paste(line.slice(NAME_PROMPT.length));
  await waitForLine(p, line);
  const rowOf = (screen, row) => screen.lines[screen.top + row] || "";
  await p.press("Home");
  await p.waitFor(
    (screen) => screen.cursor.join() === `0,${NAME_PROMPT.length}` && rowOf(screen, 0) === line.slice(0, columns),
    "the prompt's row at the top, the cursor after the prompt",
  );
  await p.press("End");
  const last = Math.floor(line.length / columns);
  await p.waitFor(
    (screen) =>
      screen.cursor.join() === `${rows - 1},${line.length % columns}` &&
      rowOf(screen, rows - 1) === line.slice(last * columns) &&
      rowOf(screen, 0) === line.slice((last - rows + 1) * columns, (last - rows + 2) * columns),
    "the line's last rows, the cursor after them",
  );
  await p.press("Control+u");
  await p.waitFor(
    (screen) => screen.cursor.join() === `0,${NAME_PROMPT.length}` && rowOf(screen, 0) === NAME_PROMPT.trimEnd(),
    "the prompt's row alone at the top",
  );
  await p.type(NAME);
  const listed = await nameListedThenEnded(p);
  return `${columns} by ${rows}: Home, End and ^U showed the rows around the cursor, the list "${listed}"; Ctrl-C: status 130`;
});

// A window made shorter, then taller again, its columns the same (a
// phone's keyboard opening and closing), while a line taller than the
// window is edited: at each height Home shows the prompt's row at the top
// and End the line's last rows at the bottom, as the window's rows are now.
declare("line_keys.home_and_end_after_the_rows_change", async (p) => {
  await p.type("a");
  await p.waitForLastLine(NAME_PROMPT);
  const { columns, rows } = await p.screen();
  const line = NAME_PROMPT + Array.from({ length: columns * rows }, (_, i) => String.fromCharCode(97 + (i % 26))).join("");
  await p.paste(line.slice(NAME_PROMPT.length));
  await waitForLine(p, line);
  const rowOf = (screen, row) => screen.lines[screen.top + row] || "";
  const last = Math.floor(line.length / columns);
  const { width, height } = await p.page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
  const seen = [];
  for (const tall of [Math.round(height * 0.55), height]) {
    await p.page.setViewport({ width, height: tall });
    const resized = await p.waitFor(
      (screen) => screen.rows !== (seen.length ? seen[seen.length - 1] : rows) || screen.columns !== columns,
      `the rows of a window ${tall} px tall`,
    );
    if (resized.columns !== columns) throw new Failure(`${tall} px tall: ${resized.columns} columns, not ${columns}`);
    const now = resized.rows;
    seen.push(now);
    await p.press("Home");
    await p.waitFor(
      (screen) => screen.cursor.join() === `0,${NAME_PROMPT.length}` && rowOf(screen, 0) === line.slice(0, columns),
      `${now} rows: the prompt's row at the top, the cursor after the prompt`,
    );
    await p.press("End");
    await p.waitFor(
      (screen) =>
        screen.cursor.join() === `${now - 1},${line.length % columns}` &&
        rowOf(screen, now - 1) === line.slice(last * columns) &&
        rowOf(screen, 0) === line.slice((last - now + 1) * columns, (last - now + 2) * columns),
      `${now} rows: the line's last rows, the cursor after them`,
    );
  }
  await p.press("Control+u");
  await p.type(NAME);
  const listed = await nameListedThenEnded(p);
  return `${columns} columns, ${rows} rows, then ${seen.join(" and ")}: Home and End showed the rows around the cursor at each; the list "${listed}"; Ctrl-C: status 130`;
});

// What a terminal sends by itself inside a name, between "Mario " and
// "Rossi": a reply to a query (written to the terminal as if the program
// had asked), or the markers around a paste once the program's writes
// have turned bracketed paste on. What the terminal must have sent, so
// that the case cannot pass with nothing sent.
const NOT_IN_A_NAME = {
  device_attributes_reply: { write: "\x1b[c", sent: /^\x1b\[\?[\d;]+c$/ },
  cursor_position_reply: { write: "\x1b[6n", sent: /^\x1b\[\d+;\d+R$/ },
  mode_reply: { write: "\x1b[?2004$p", sent: /^\x1b\[\?2004;\d\$y$/ },
  setting_reply: { write: "\x1bP$qm\x1b\\", sent: /^\x1bP1\$r[\d;]*m\x1b\\$/ },
  bracketed_paste_markers: { write: "\x1b[?2004h", paste: "Rossi", sent: /^\x1b\[200~Rossi\x1b\[201~$/ },
};

for (const [name, what] of Object.entries(NOT_IN_A_NAME)) {
  declare(`not_in_a_name.${name}`, async (p) => {
    await p.type("a");
    await p.waitForLastLine(NAME_PROMPT);
    await p.type("Mario ");
    await waitForLine(p, NAME_PROMPT + "Mario ");
    const mark = await p.page.evaluate(() => window.ese1Sent.length);
    await p.page.evaluate((query) => new Promise((resolve) => window.ese1.terminal.write(query, resolve)), what.write);
    if (what.paste) await p.paste(what.paste);
    const sent = await p.page.evaluate((mark) => window.ese1Sent.slice(mark), mark);
    if (!what.sent.test(sent)) throw new Failure(`the terminal sent ${JSON.stringify(sent)}`);
    if (!what.paste) await p.type("Rossi");
    const listed = await nameListedThenEnded(p);
    return `${JSON.stringify(sent)} sent inside the name: the line showed "${NAME}", the list "${listed}"; status 130`;
  });
}

// A paste at the name prompt shows as the same keys typed one by one do:
// each echoed once, by the program.
declare("paste_at_the_name_prompt", async (p) => {
  const keys = "Mario Rossi\r100\r20\r";
  const shown = {};
  for (const way of ["typed", "pasted"]) {
    await p.type("a");
    await p.waitForLastLine(NAME_PROMPT);
    if (way === "typed") await p.type(keys);
    else await p.paste(keys);
    const { lines } = await p.waitForLastLine("areoporto di partenza (max 3 caratteri) : ");
    shown[way] = lines.slice(lines.findLastIndex((line) => line.startsWith(NAME_PROMPT.trimEnd())));
    await p.press("Control+c");
    await p.ended(130);
    await p.press("Enter");
    await p.waitForLines(MENU, "the menu of a new run");
  }
  for (const line of [NAME_PROMPT + "Mario Rossi", "prezzo : 100", "tasse : 20"]) {
    if (shown.typed.filter((shownLine) => shownLine === line).length !== 1) {
      throw new Failure(`typed, the screen does not show ${JSON.stringify(line)} once:\n${shown.typed.join("\n")}`);
    }
  }
  if (JSON.stringify(shown.pasted) !== JSON.stringify(shown.typed)) {
    throw new Failure(`pasted, the screen shows\n${shown.pasted.join("\n")}\ntyped, it shows\n${shown.typed.join("\n")}`);
  }
  return `pasted as typed: ${shown.typed.length} lines from the name prompt to the next one, each echo once`;
});

// Ctrl-D inside a name does nothing; at its start, the input has ended and
// so has the program, with status 1.
declare("ctrl_d_at_the_start_of_a_name", async (p) => {
  await p.type("a");
  await p.waitForLastLine(NAME_PROMPT);
  await p.type("Mario");
  await waitForLine(p, NAME_PROMPT + "Mario");
  await p.press("Control+d");
  // The name is still being read: Ctrl-U erases it.
  await p.press("Control+u");
  await waitForLine(p, NAME_PROMPT);
  await p.press("Control+d");
  const screen = await p.ended(1);
  if (screen.lines.some((line) => line.includes("costo biglietto"))) {
    throw new Failure(`the ticket went on after the name:\n${describe(screen)}`);
  }
  return "Ctrl-D after 'Mario' did nothing, Ctrl-U erased it, Ctrl-D at the start: status 1, no fare asked";
});

// A paste of any size reaches the program whole: a name of a megabyte is
// echoed, then refused for its length (as an empty one would be: the echo
// shows that it came), and of a megabyte of digits pasted in the fare,
// the digits up to the field's limit (eight) are taken, the rest refused.
const NAME_TOO_LONG = " Dimenisone non consentita. Ripeti!!";
const LARGE_PASTES = {
  name: {
    at: NAME_PROMPT,
    paste: "m".repeat(1 << 20),
    then: async (p) => {
      const echoed = await p.waitFor(
        (screen) => screen.lines.filter((line) => /^m+$/.test(line)).length >= 20,
        "the name echoed over 20 rows",
      );
      await p.press("Enter");
      await p.waitFor((screen) => screen.lines.includes(NAME_TOO_LONG), "the length message");
      // The name is asked for again.
      await p.type("mario\r");
      await p.waitForLastLine("prezzo : ");
      const rows = echoed.lines.filter((line) => /^m+$/.test(line)).length;
      return `1 MB at the name prompt: echoed (${rows} rows kept), the length message, then a name taken`;
    },
  },
  fare: {
    at: "prezzo : ",
    before: "mario rossi\r",
    paste: "1".repeat(1 << 20),
    then: async (p) => {
      const screen = await waitForLine(p, "prezzo : 11111111");
      await p.press("Enter");
      await p.waitFor((after) => after.lines.length > screen.lines.length, "the fare's entry ended");
      return "1 MB of digits in the fare: 8 digits taken, the rest refused";
    },
  },
  // More than the program reads at once (64 KiB), then another name, in
  // one paste: what comes after the first read's bytes counts too.
  name_then_another: {
    at: NAME_PROMPT,
    paste: "m".repeat(100000) + "\rUgo\r",
    then: async (p) => {
      const screen = await p.waitForLastLine("prezzo : ");
      const refused = screen.lines.indexOf(NAME_TOO_LONG);
      if (refused < 0 || screen.lines[refused + 1] !== "Ugo") {
        throw new Failure(`the length message and then Ugo were not shown:\n${describe(screen)}`);
      }
      return "100 KB, Enter, Ugo, Enter in one paste: the length message, then Ugo taken";
    },
  },
};
for (const [name, large] of Object.entries(LARGE_PASTES)) {
  declare(`large_paste.${name}`, async (p) => {
    await p.type("a");
    await p.waitForLastLine(NAME_PROMPT);
    if (large.before) await p.type(large.before);
    await p.waitForLastLine(large.at);
    await p.paste(large.paste);
    const shown = await large.then(p);
    await p.press("Control+c");
    await p.ended(130);
    return `${shown}; Ctrl-C: status 130`;
  });
}

// Keys typed while the program loads wait for it as typed, as type-ahead
// does on a terminal: with ese1.wasm held back, "v" typed at the terminal
// shows the list as soon as the program runs, with no key after it.
declare(
  "typed_while_loading",
  async (p) => {
    await p.type("v");
    // The key has reached the page, and waits there.
    await p.page.waitForFunction(() => window.ese1Sent === "v", { timeout: DEADLINE_MS });
    p.release();
    const listed = await p.waitForLastLine(PAUSE_PROMPT);
    if (listed.lines.filter((line) => line.includes("Lista vuota!!!")).length !== 1) {
      throw new Failure(`"v" did not show the empty list once:\n${describe(listed)}`);
    }
    await p.type("d");
    await p.waitForLines(MENU, "the menu after the pause key");
    await p.type("e");
    await p.ended(0);
    return `"v" typed before the program ran: the empty list at once, once; "d" its pause key; exit 0`;
  },
  { held: "/ese1.wasm" },
);

declare("end_and_start_again", async (p) => {
  const endings = [
    ["e", "e", 0],
    ["Ctrl-C", "Control+c", 130],
    ["Ctrl-\\", "Control+Backslash", 131],
  ];
  const shown = [];
  for (const [name, key, status] of endings) {
    await p.press(key);
    await p.ended(status);
    // Keys before Enter start nothing.
    await p.type("a");
    await p.press("Enter");
    await p.waitForLines(MENU, "the menu of a new run");
    const screen = await p.screen();
    if (screen.status !== null) throw new Failure(`status ${screen.status} once the program runs again`);
    shown.push(`${name}: status ${status}`);
  }
  // The new run reads keys as the first did.
  await p.type("d");
  await p.waitForLastLine(EMPTY_NOTICE);
  await p.type("xe");
  await p.ended(0);
  return shown.join(", ") + "; each time Enter started the program again at the menu";
});

// ------------------------------------------------------------ the runner

function names() {
  return BROWSERS.flatMap((browser) =>
    [...cases.entries()].filter(([, c]) => c.browsers.includes(browser)).map(([name]) => `${browser}.${name}`),
  );
}

// Runs a case; resolves to its verdict, { shown } or { error }, and what
// went wrong in its clean-up, a list (empty when nothing did). A clean-up
// that fails never hides the case's own verdict.
async function runCase(puppeteer, site, name) {
  const dot = name.indexOf(".");
  const browserName = name.slice(0, dot);
  const declared = cases.get(name.slice(dot + 1));
  if (!declared || !declared.browsers.includes(browserName)) throw new Error(`unknown case ${name}`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ese1-browser-"));
  let release = () => {};
  let server = null;
  let browser = null;
  let page = null;
  let verdict;
  try {
    if (declared.siteCopy) {
      const copy = path.join(profile, "site");
      fs.cpSync(site, copy, { recursive: true });
      site = copy;
    }
    const released = new Promise((resolve) => (release = resolve));
    // p.hang(): every request from then on is held until the case ends, or
    // until p.answerLate(kept): then the requests held are answered, but
    // those for the paths of kept, which stay held, and new ones at once.
    let hanging = false;
    const hung = [];
    const held = (asked) => {
      if (!hanging) return asked === declared.held ? released : null;
      return new Promise((resolve) => {
        hung.push({ asked, resolve });
        released.then(resolve);
      });
    };
    // The paths the server has answered, in order.
    const answered = [];
    const served = await serve((name) => siteFile(site, name), held, (name) => answered.push(name));
    server = served.server;
    const url = served.url + "/";
    browser = await launch(puppeteer, browserName, browserFound(browserName), profile);
    page = await openPage(browser, browserName, url, !declared.held);
    page.release = release;
    page.hang = () => (hanging = true);
    page.answered = answered;
    page.answerLate = (kept) => {
      hanging = false;
      const answered = hung.filter(({ asked }) => !kept.includes(asked));
      for (const { resolve } of answered) resolve();
      return answered.map(({ asked }) => asked);
    };
    page.server = server;
    page.site = site;
    const shown = await declared.run(page);
    if (page.errors.length) throw new Failure("the page reported errors: " + page.errors.join("; "));
    verdict = { shown };
  } catch (error) {
    if (page) {
      try {
        error.message += `\n  the screen, whole:\n${describe(await page.screen())}`;
      } catch {
        // the page is gone
      }
    }
    verdict = { error };
  }
  // Each step of the clean-up is tried whatever the one before it did.
  const cleanUp = [];
  const step = async (what, action) => {
    try {
      await action();
    } catch (error) {
      cleanUp.push(`${what}: ${error instanceof Error ? error.message : error}`);
    }
  };
  release();
  if (browser) await step("closing the browser", () => closeBrowser(browser));
  if (server) {
    await step("closing the server", () => {
      server.close();
      server.closeAllConnections();
    });
  }
  await step(`removing the profile ${profile}`, () => removeProfile(profile));
  return { ...verdict, cleanUp };
}

async function main(argv) {
  if (argv.length === 1 && argv[0] === "--list") {
    for (const name of names()) console.log(name);
    return 0;
  }
  if (argv.length < 3) {
    console.error("usage: browser_test.mjs --list | browser_test.mjs SITE NODE_MODULES CASE...");
    return 2;
  }
  const [site, modules, ...wanted] = argv;
  const puppeteer = createRequire(path.join(path.resolve(modules), "index.js"))("puppeteer-core");
  let passed = 0;
  let failed = 0;
  let cleanUpsFailed = 0;
  for (const name of wanted) {
    const began = Date.now();
    let outcome;
    try {
      outcome = await runCase(puppeteer, path.resolve(site), name);
    } catch (error) {
      outcome = { error, cleanUp: [] };
    }
    const cleanUp = outcome.cleanUp.join("; ");
    if (outcome.error) {
      failed++;
      const { error } = outcome;
      console.log(`FAIL ${name.padEnd(45)} ${error instanceof Failure ? error.message : error.stack}`);
      if (cleanUp) console.log(`  and its clean-up failed: ${cleanUp}`);
    } else {
      passed++;
      console.log(`PASS ${name.padEnd(45)} ${((Date.now() - began) / 1000).toFixed(2)} s  ${outcome.shown}`);
      // The case passed, but what it leaves behind (a browser still
      // running, its profile) may disturb the cases after it.
      if (cleanUp) {
        cleanUpsFailed++;
        console.log(`FAIL ${(name + " (clean-up)").padEnd(45)} ${cleanUp}`);
      }
    }
  }
  if (wanted.length > 1) {
    console.log(`${passed} passed, ${failed} failed` + (cleanUpsFailed ? `, ${cleanUpsFailed} clean-ups failed` : ""));
  }
  return failed || cleanUpsFailed ? 1 : 0;
}

process.exitCode = await main(process.argv.slice(2));
