#!/usr/bin/env node
// Kestrow's WebAssembly build on standard input and output, as the native kestrow runs: the
// same arguments, the same bytes out for the same bytes in, the same exit status. Tools that
// drive the native engine drive this one.
'use strict';
const path = require('path');

const engine = require(path.join(__dirname, 'site', 'kestrow.js'));
const argumentsGiven = process.argv.slice(2);

engine.kestrowWrite = (bytes) => {
  process.stdout.write(Buffer.from(bytes));
};
// A reader that has gone ends the engine as the end of its input does.
process.stdout.on('error', () => process.exit(0));

const finish = (status) => {
  process.stdin.pause();
  process.exit(status);
};

engine.kestrowReady.then(() => {
  if (argumentsGiven.includes('--version')) {
    engine.kestrowVersion();
    finish(0);
    return;
  }
  const started = engine.kestrowStart({
    thinking: argumentsGiven.includes('--thinking'),
    terminal: Boolean(process.stdin.isTTY && process.stdout.isTTY),
  });
  if (!started) {
    finish(engine.kestrowStatus());
    return;
  }
  // Bytes of a line whose newline has not come yet.
  let held = [];
  let stopped = false;
  process.stdin.on('data', (chunk) => {
    let start = 0;
    while (!stopped) {
      const newline = chunk.indexOf(10, start);
      if (newline < 0) {
        break;
      }
      held.push(chunk.subarray(start, newline));
      const line = Buffer.concat(held);
      held = [];
      start = newline + 1;
      if (!engine.kestrowLine(line, true)) {
        stopped = true;
        finish(engine.kestrowStatus());
      }
    }
    if (!stopped && start < chunk.length) {
      held.push(chunk.subarray(start));
    }
  });
  process.stdin.on('end', () => {
    if (stopped) {
      return;
    }
    if (held.length > 0 && !engine.kestrowLine(Buffer.concat(held), false)) {
      finish(engine.kestrowStatus());
      return;
    }
    finish(engine.kestrowEnd());
  });
});
