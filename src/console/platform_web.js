// The bridge between the console's web platform (platform_web.cpp) and the
// page's terminal: the slave end of an xterm-pty pseudo-terminal, which the
// page gives the program as Module.pty, and the keyboard of each read
// (Module.reading). Linked in with --js-library.
//
// It listens to the terminal from the moment the program's module is made,
// so that nothing typed before the program runs is lost: each batch of
// bytes the line discipline passes up is kept in order, with Ctrl-C and
// Ctrl-\ in their places (reported as SIGINT and SIGQUIT). An empty batch
// (passed up after a key the line discipline kept) means nothing: the page
// opens the terminal out of canonical mode, where Ctrl-D is a byte like
// any other. A read that finds nothing waiting yields to the page
// (Asyncify) until bytes come or its timeout expires, and goes on once the
// event that brought them is over (a microtask), so that a paste arrives
// whole. A batch is what the terminal sent at once, a key's bytes or a
// paste (xterm.js sends each in one data event, which the line discipline
// passes up whole), and a read takes bytes of one batch alone, so that it
// can tell the program where a key's bytes end.
mergeInto(LibraryManager.library, {
  $ese1Terminal: {
    pty: null,
    // Uint8Arrays of bytes, and the names of the signals raised.
    batches: [],
    // The read waiting, if any: takes what came, if anything.
    waiter: null,

    attach: function(pty) {
      if (!pty) return;
      ese1Terminal.pty = pty;
      // Bytes the page's terminal passed up before the program's module
      // was made are the program's too.
      ese1Terminal.take(pty.read());
      pty.onReadable(function() {
        ese1Terminal.take(pty.read());
      });
      pty.onSignal(function(signal) {
        if (signal !== 'SIGINT' && signal !== 'SIGQUIT') return;
        ese1Terminal.batches.push(signal);
        ese1Terminal.wake();
      });
    },

    take: function(bytes) {
      if (bytes.length === 0) return;
      ese1Terminal.batches.push(Uint8Array.from(bytes));
      ese1Terminal.wake();
    },

    wake: function() {
      queueMicrotask(function() {
        if (ese1Terminal.waiter) ese1Terminal.waiter();
      });
    },

    // Copies what the first batch holds, at most size bytes, to buffer:
    // their count, or minus the number signals gives the signal that is
    // the first batch instead; null when nothing waits. *pieceEnded is 1
    // when the bytes copied end their batch.
    give: function(buffer, size, signals, pieceEnded) {
      var batches = ese1Terminal.batches;
      if (batches.length === 0) return null;
      var first = batches[0];
      if (typeof first === 'string') {
        batches.shift();
        return -signals[first];
      }
      var count = Math.min(size, first.length);
      HEAPU8.set(first.subarray(0, count), buffer);
      HEAP32[pieceEnded >> 2] = count === first.length ? 1 : 0;
      if (count === first.length) batches.shift();
      else batches[0] = first.subarray(count);
      return count;
    },
  },
  $ese1Terminal__postset: 'ese1Terminal.attach(Module["pty"]);',

  ese1TerminalAttached__deps: ['$ese1Terminal'],
  ese1TerminalAttached: function() {
    return ese1Terminal.pty ? 1 : 0;
  },

  // The local flags as a 32-bit word, and count control characters.
  ese1TerminalGetSettings__deps: ['$ese1Terminal'],
  ese1TerminalGetSettings: function(localFlags, controls, count) {
    var termios = ese1Terminal.pty.ioctl('TCGETS');
    HEAPU32[localFlags >> 2] = termios.lflag;
    for (var i = 0; i < count; i++) HEAPU8[controls + i] = termios.cc[i] || 0;
  },

  ese1TerminalRead__deps: ['$ese1Terminal', '$Asyncify'],
  ese1TerminalRead: function(buffer, size, timeoutMs, interrupt, quit, pieceEnded) {
    var signals = { SIGINT: interrupt, SIGQUIT: quit };
    return Asyncify.handleSleep(function(wakeUp) {
      var given = ese1Terminal.give(buffer, size, signals, pieceEnded);
      if (given !== null) {
        // At once, without yielding to the page.
        wakeUp(given);
        return;
      }
      var timer = null;
      ese1Terminal.waiter = function() {
        var given = ese1Terminal.give(buffer, size, signals, pieceEnded);
        if (given === null) return;
        ese1Terminal.waiter = null;
        if (timer !== null) clearTimeout(timer);
        wakeUp(given);
      };
      if (timeoutMs >= 0) {
        timer = setTimeout(function() {
          ese1Terminal.waiter = null;
          // No byte came in time.
          wakeUp(0);
        }, timeoutMs);
      }
    });
  },

  // TIOCGWINSZ answers [columns, rows].
  ese1TerminalColumns__deps: ['$ese1Terminal'],
  ese1TerminalColumns: function() {
    return ese1Terminal.pty.ioctl('TIOCGWINSZ')[0];
  },
  ese1TerminalRows__deps: ['$ese1Terminal'],
  ese1TerminalRows: function() {
    return ese1Terminal.pty.ioctl('TIOCGWINSZ')[1];
  },

  // The page's Module.reading, if it gave one, learns the keyboard of each
  // read to come.
  ese1TerminalReading: function(inputMode, enterKeyHint) {
    if (Module['reading']) Module['reading'](UTF8ToString(inputMode), UTF8ToString(enterKeyHint));
  },

  ese1TerminalWrite__deps: ['$ese1Terminal'],
  ese1TerminalWrite: function(data, size) {
    ese1Terminal.pty.write(Array.from(HEAPU8.subarray(data, data + size)));
  },
});
