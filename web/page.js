// Runs ese1 in the page: xterm.js draws the terminal, xterm-pty puts a
// pseudo-terminal with its line discipline between it and the program,
// and the program (ese1.js and ese1.wasm, built with Emscripten) talks to
// the pseudo-terminal's slave end through its console's web platform.
//
// Each run has a pseudo-terminal of its own, as a new terminal session
// would, and nothing typed after the run is left for the next one. It
// opens in the program's mode (programMode), the one place that mode is
// written, so that keys typed while the program loads wait for it as
// typed, as type-ahead waits on a terminal, rather than in the line
// discipline's line buffer until a newline. When the program ends, the
// page says so with its exit status, and Enter starts it again; the
// compiled program is kept, so a new run only instantiates it.
//
// For tests and for pages that embed this one: window.ese1.terminal is the
// xterm.js Terminal, and window.ese1.status the exit status of the run
// that ended, a number, or null while the program runs.
import { Flags, openpty } from "./xterm-pty.mjs";
import createEse1 from "./ese1.js";

const { Terminal } = window;
const { FitAddon } = window.FitAddon;

// 128 plus SIGABRT's number: what a shell shows for a program that aborted.
const abortedStatus = 134;

// The program's one mode, which the program only reads: no line mode and
// no echo (the program echoes and edits the lines itself), no mapping of
// carriage returns and newlines on input, output processing on, so that
// "\n" starts a new row at its left, and a signal key that flushes nothing
// (Ctrl-Z, which stops nothing in a page, must not throw away what was
// pasted with it).
function programMode(pty) {
  const found = pty.ioctl("TCGETS");
  const cc = found.cc.slice();
  cc[Flags.VMIN] = 1;
  cc[Flags.VTIME] = 0;
  pty.ioctl("TCSETS", {
    iflag: found.iflag & ~(Flags.ICRNL | Flags.INLCR | Flags.IGNCR),
    oflag: found.oflag | Flags.OPOST | Flags.ONLCR,
    cflag: found.cflag,
    lflag: (found.lflag & ~(Flags.ICANON | Flags.ECHO)) | Flags.NOFLSH,
    cc,
  });
}

// With the screen reader's mode on from the start: xterm.js keeps the rows
// as text for a screen reader, and output reaches it through a live
// region, the first menu too.
const terminal = new Terminal({ cursorBlink: true, scrollback: 1000, screenReaderMode: true });
const fit = new FitAddon();
terminal.loadAddon(fit);
const box = document.getElementById("terminal");

// The widest row the program writes (the name prompt and a name of 15
// letters), and the smallest font the page takes to fit it: a phone held
// upright gets a smaller font rather than prompts and times cut in two.
const widestRow = 50;
const smallestFontSize = 12;
const fontSize = terminal.options.fontSize;

// Each size tried on the terminal makes it measure and lay out its whole
// screen again, which on a phone took longer than opening it. So the
// first size tried is reckoned without the terminal: the largest at which
// the widest row could fit in the box, with a cell as xterm.js measures it
// (the width of "W" in its font on a canvas), less what its rounding of
// the row's width to whole pixels may take off a cell, and the whole of
// the box, as if no room were kept for a scroll bar. That size is never
// smaller than the one that fits, which the terminal then finds, one size
// smaller at a time, as before. Where the browser cannot measure a font so
// (xterm.js then measures in the page), the page's own size comes first.
const measuring = (() => {
  try {
    const context = new OffscreenCanvas(1, 1).getContext("2d");
    const metrics = context.measureText("W");
    return "fontBoundingBoxAscent" in metrics && "fontBoundingBoxDescent" in metrics ? context : null;
  } catch {
    return null;
  }
})();
function firstSizeToTry() {
  const width = parseInt(getComputedStyle(box).width, 10);
  if (!measuring || !(width > 0)) return fontSize;
  const rounding = 0.5 / terminal.cols + 0.01;
  for (let size = fontSize; size > smallestFontSize; size -= 1) {
    measuring.font = `${size}px ${terminal.options.fontFamily}`;
    const cell = measuring.measureText("W").width - rounding;
    if (!(cell > 0) || Math.floor(width / cell) >= widestRow) return size;
  }
  return smallestFontSize;
}
function fitScreen() {
  let size = firstSizeToTry();
  terminal.options.fontSize = size;
  while (size > smallestFontSize && (fit.proposeDimensions()?.cols ?? widestRow) < widestRow) {
    size -= 1;
    terminal.options.fontSize = size;
  }
  fit.fit();
}

// Opened at the size to try first, which fitScreen then confirms.
terminal.options.fontSize = firstSizeToTry();
terminal.open(box);
// The keyboard's field, in the page's language (xterm.js: "Terminal input").
terminal.textarea.setAttribute("aria-label", "Immissione nel terminale");

fitScreen();
window.addEventListener("resize", fitScreen);
terminal.focus();

window.ese1 = { terminal, status: null };

// Whatever a phone's keyboard types reaches the program once. xterm.js
// takes a key's text from its key press, and reads a key that a phone
// gives as key 229 back from its text box, where the text has gone or
// not yet come (digits were lost and doubled); in the screen reader's mode
// it drops text that comes with no key event at all (a suggestion, voice
// typing, an input method's word, a tool's insertion). The page takes all
// of these from the text box's beforeinput, which says what it inserts,
// or, where none came, from its input, once, sends them to the program,
// and keeps key 229 from xterm.js. A composition, a word growing and then
// committed, is shown by xterm.js, and sent by the page at its commit
// (below); the key presses that give their text themselves stay
// xterm.js's. The text box gets no autocorrection,
// capitals or spelling marks: what is typed goes to the program as typed.
const textBox = terminal.textarea;
textBox.setAttribute("autocorrect", "off");
textBox.setAttribute("autocapitalize", "off");
textBox.setAttribute("autocomplete", "off");
textBox.spellcheck = false;
let sentByTheKey = false;
let composing = false;
window.addEventListener(
  "keydown",
  (event) => {
    if (event.target !== textBox) return;
    sentByTheKey = false;
    if (event.keyCode === 229) event.stopImmediatePropagation();
  },
  true,
);
textBox.addEventListener("keypress", () => (sentByTheKey = true), true);
textBox.addEventListener("keyup", () => (sentByTheKey = false), true);
textBox.addEventListener("compositionstart", () => (composing = true));
// A word committed goes to the program at once, at its compositionend,
// before whatever follows it: a phone's keyboard sends Enter or a space
// right after the commit. xterm.js would send the word later, from what
// its text box holds then (a timer), or at the next key, cut short, so
// that the key came first, letters were lost, or the first letters of
// the next word were sent with it. Its composition view stays (the word
// shown while it grows); once its own compositionend has run, the page
// calls off the send it has left for later, with the one field of
// xterm.js's composition (of the lockfile's version) that says it is due.
const composition = terminal._core?._compositionHelper;
if (!composition || !("_isSendingComposition" in composition)) {
  console.error("ese1: xterm.js's composition is not the one the page knows: a composed word may be sent twice");
}
window.addEventListener(
  "compositionend",
  (event) => {
    if (event.target !== textBox) return;
    composing = false;
    if (event.data) terminal.input(event.data, true);
  },
  true,
);
textBox.addEventListener("compositionend", () => {
  if (composition) composition._isSendingComposition = false;
});
// The phone's keyboard fits what the program reads (it tells the page
// through the bridge): letters for a choice and for a text, digits for an
// integer, digits and a separator for a decimal number, whose comma (an
// Italian keypad has no point) the program takes as the point.
function keyboardFor(inputMode, enterKeyHint) {
  textBox.setAttribute("inputmode", inputMode);
  textBox.setAttribute("enterkeyhint", enterKeyHint);
}

// Text inserted as typed, that neither a key press nor a composition gave.
const typedText = (event) =>
  event.target === textBox &&
  event.inputType === "insertText" &&
  event.data &&
  !event.isComposing &&
  !composing &&
  !sentByTheKey;
textBox.addEventListener("beforeinput", (event) => {
  if (!typedText(event)) return;
  event.preventDefault();
  terminal.input(event.data, true);
});
// Text inserted with no beforeinput to cancel, or none at all, as an
// assistive or automation tool inserts it (execCommand): only its input
// says what came, and xterm.js drops that in the screen reader's mode.
// The page sends it, and keeps the event from xterm.js, which would send
// it a second time out of that mode.
window.addEventListener(
  "input",
  (event) => {
    if (!typedText(event)) return;
    event.stopImmediatePropagation();
    terminal.input(event.data, true);
  },
  true,
);

// The program, compiled once, from the start of the page on (index.html;
// where a server does not call it application/wasm, from its bytes).
const compiled = window.ese1Compiled;

// The status of a run that ended by exit() rather than by returning from
// main, or that failed.
function statusOf(error) {
  if (error && error.name === "ExitStatus") return error.status;
  console.error(error);
  return abortedStatus;
}

// The terminal as the master end of a run's pseudo-terminal sees it: all
// of its output reaches the terminal, but keys only while the run goes on,
// so that the pseudo-terminal of a run that has ended neither echoes nor
// keeps what is typed at the page afterwards. The pseudo-terminal learns
// the terminal's size at once, as a terminal emulator sets the size of the
// one it opens, and every new size after: the program asks it for the
// window's width (xterm-pty's own is 80 columns until a resize).
function terminalFor(run) {
  const whileGoing = (listener) => (data) => {
    if (run.going) listener(data);
  };
  return {
    write: (data, done) => terminal.write(data, done),
    onData: (listener) => terminal.onData(whileGoing(listener)),
    onBinary: (listener) => terminal.onBinary(whileGoing(listener)),
    onResize: (listener) => {
      listener({ cols: terminal.cols, rows: terminal.rows });
      return terminal.onResize(listener);
    },
  };
}

// One run of the program on a new pseudo-terminal. Resolves once it has
// ended, to its exit status and the pseudo-terminal, whose output may
// still be on its way to the terminal.
async function run() {
  const { master, slave } = openpty();
  programMode(slave);
  const going = { going: true };
  master.activate(terminalFor(going));
  const module = await createEse1({
    pty: slave,
    reading: keyboardFor,
    instantiateWasm(imports, receive) {
      compiled
        .then((wasm) => WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm)))
        .catch((error) => console.error(error));
      return {};
    },
  });
  let status;
  try {
    const running = module.ccall("main", "number", [], [], { async: true });
    // The first menu is written by now.
    keepForOffline();
    status = await running;
  } catch (error) {
    status = statusOf(error);
  }
  going.going = false;
  return { status, master, slave };
}

// In the screen reader's mode xterm.js leaves the browser's own action to
// the keys that it sends to the program, so that the screen reader hears
// its text box change: the page cancels it for the keys that change no
// text there, or F5 would reload the page and lose the session, F6 take
// the keyboard away from the terminal, Tab move it on and Page Up scroll
// the page.
const changesTheTextBox = (key) => key.length === 1 || key === "Backspace" || key === "Enter";
terminal.onKey(({ domEvent }) => {
  if (!changesTheTextBox(domEvent.key)) domEvent.preventDefault();
});

// Once the program has written its first menu, when the page is idle, so
// as not to delay the menu: a service worker (sw.js) keeps the site's
// files for a visit without the network. Where the page is not served
// from a secure origin (https, or this machine) there is none, and the
// page runs as before.
let keeping = false;
function keepForOffline() {
  if (keeping || !("serviceWorker" in navigator)) return;
  keeping = true;
  const register = () =>
    navigator.serviceWorker
      .register("sw.js")
      .catch((error) => console.warn("ese1: the site's files are not kept for offline use:", error));
  if (window.requestIdleCallback) window.requestIdleCallback(register, { timeout: 2000 });
  else setTimeout(register, 500);
}

// Waits for Enter, typed at the terminal.
function enterTyped() {
  return new Promise((resolve) => {
    const typed = terminal.onData((data) => {
      if (!data.includes("\r")) return;
      typed.dispose();
      resolve();
    });
  });
}

let ended = null;
for (;;) {
  // By now the output of the run before has long reached the terminal.
  ended?.master.dispose();
  window.ese1.status = null;
  ended = await run();
  window.ese1.status = ended.status;
  // Through the pseudo-terminal, after everything the program wrote.
  ended.slave.write(`\n\n[ese1 è terminato con stato ${ended.status}. Premere Invio per avviarlo di nuovo.]\n`);
  await enterTyped();
}
