// Kestrow's side of the host: put before Emscripten's code in kestrow.js. The host (the
// worker below, the Node runner, a test) sets Module.kestrowWrite to take the engine's bytes,
// waits for Module.kestrowReady, starts the engine and hands it lines.
Module.kestrowReady = new Promise(function (resolve) {
  Module.onRuntimeInitialized = resolve;
});
Module.kestrowWrite = Module.kestrowWrite || function () {};

(function () {
  var encoder = new TextEncoder();
  var stopped = false;

  // The banner and the prompt; false when the engine could not start.
  Module.kestrowStart = function (options) {
    options = options || {};
    stopped = !_kestrow_start(options.thinking ? 1 : 0, options.terminal ? 1 : 0);
    return !stopped;
  };
  // One line, a string or its bytes, without its newline; `newline` false for the last bytes of
  // an input that ends without one. False once the engine has stopped.
  Module.kestrowLine = function (line, newline) {
    if (stopped) {
      return false;
    }
    var bytes = typeof line === 'string' ? encoder.encode(line) : line;
    var room = _kestrow_line_room(bytes.length);
    if (!room) {
      _kestrow_line_lost();
      return true;
    }
    HEAPU8.set(bytes, room);
    stopped = !_kestrow_line(bytes.length, newline === false ? 0 : 1);
    return !stopped;
  };
  // The end of the input: the exit status.
  Module.kestrowEnd = function () {
    stopped = true;
    return _kestrow_end();
  };
  Module.kestrowStatus = function () {
    return _kestrow_status();
  };
  Module.kestrowVersion = function () {
    _kestrow_version();
  };

  // Started as a web worker, new Worker("kestrow.js"): each message is a line (or several,
  // split at their newlines) of UCI or XBoard commands, and each line the engine writes comes
  // back as one message, without its newline.
  var inWorker = typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope;
  if (!inWorker) {
    return;
  }
  var decoder = new TextDecoder();
  var held = [];
  var heldLength = 0;
  Module.kestrowWrite = function (bytes) {
    var start = 0;
    for (var at = 0; at < bytes.length; ++at) {
      if (bytes[at] !== 10) {
        continue;
      }
      var line = bytes.subarray(start, at);
      if (heldLength > 0) {
        held.push(line.slice());
        line = new Uint8Array(heldLength + line.length);
        var offset = 0;
        held.forEach(function (piece) {
          line.set(piece, offset);
          offset += piece.length;
        });
        held = [];
        heldLength = 0;
      }
      postMessage(decoder.decode(line));
      start = at + 1;
    }
    if (start < bytes.length) {
      held.push(bytes.slice(start));
      heldLength += bytes.length - start;
    }
  };
  // A failure of the module itself reaches the page as the worker's error event.
  Module.onAbort = function (what) {
    setTimeout(function () {
      throw new Error('Kestrow stopped: ' + what);
    });
  };
  var waiting = [];
  var ready = false;
  var feed = function (text) {
    Module.kestrowLine(text);
  };
  self.onmessage = function (event) {
    var text = String(event.data);
    if (text.endsWith('\n')) {
      text = text.slice(0, -1);
    }
    text.split('\n').forEach(ready ? feed : function (line) {
      waiting.push(line);
    });
  };
  Module.kestrowReady.then(function () {
    Module.kestrowStart();
    ready = true;
    waiting.forEach(feed);
    waiting = [];
  });
})();
