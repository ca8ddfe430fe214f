#!/usr/bin/env node
// Figures of the web build, for the report of a change, never a test:
// - the engine's files as a server sends them compressed: gzip -9 of kestrow.js and kestrow.wasm;
// - time to ready in headless Chromium: new Worker("kestrow.js") to its first line, and to
//   "uciok" for "uci" posted at once, a first (cold) worker and the median of later ones;
// - per-reply time over a whole game: the game Kestrow plays against itself at depth 3 (from
//   the native engine), each position searched by the worker and by the native engine in
//   turn, "go" to "bestmove" each, the best of ROUNDS; the ratio of the totals and the median
//   ratio per reply.
// usage: NODE_PATH=build/web/npm/node_modules node web/benchmark.js build/web/site NATIVE_KESTROW [ROUNDS]
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {spawn} = require('child_process');
const {loadPuppeteer, serve, launch} = require('../tests/web/browser.js');

const [site, nativeEngine, roundsText] = process.argv.slice(2);
const ROUNDS = Number(roundsText || 3);
const DEPTH = 3;
const MAX_PLIES = 300;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The native engine as a child process: a line in, the lines out until one begins with `word`.
class NativeEngine {
  constructor(program) {
    this.process = spawn(program, [], {stdio: ['pipe', 'pipe', 'inherit']});
    this.buffer = '';
    this.waiting = null;
    this.process.stdout.setEncoding('utf8');
    this.process.stdout.on('data', (text) => {
      this.buffer += text;
      this.deliver();
    });
  }

  deliver() {
    if (!this.waiting) {
      return;
    }
    const lines = this.buffer.split('\n');
    const at = lines.findIndex((line, index) => index < lines.length - 1 && line.split(' ')[0] === this.waiting.word);
    if (at < 0) {
      return;
    }
    const done = this.waiting;
    this.waiting = null;
    this.buffer = lines.slice(at + 1).join('\n');
    done.resolve(lines.slice(0, at + 1));
  }

  ask(lines, word) {
    return new Promise((resolve) => {
      this.waiting = {word, resolve};
      this.process.stdin.write(lines.map((line) => `${line}\n`).join(''));
      this.deliver();
    });
  }

  // Milliseconds from sending "go" to reading its bestmove, and the move.
  async timedSearch(position) {
    await this.ask([position, 'isready'], 'readyok');
    const start = process.hrtime.bigint();
    const lines = await this.ask([`go depth ${DEPTH}`], 'bestmove');
    const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
    return {elapsed, best: lines[lines.length - 1].split(' ')[1]};
  }

  close() {
    this.process.stdin.end('quit\n');
  }
}

function positionOf(moves) {
  return moves.length ? `position startpos moves ${moves.join(' ')}` : 'position startpos';
}

async function main() {
  const gzipped = ['kestrow.js', 'kestrow.wasm'].map((name) => {
    const bytes = fs.readFileSync(path.join(site, name));
    return {name, bytes: bytes.length, gzipped: zlib.gzipSync(bytes, {level: 9}).length};
  });
  for (const file of gzipped) {
    console.log(`${file.name}: ${file.bytes} bytes, ${file.gzipped} gzipped`);
  }
  const total = gzipped.reduce((sum, file) => sum + file.gzipped, 0);
  console.log(`engine and glue gzipped: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);

  // The game, from the native engine.
  const native = new NativeEngine(nativeEngine);
  await native.ask(['uci'], 'uciok');
  const moves = [];
  while (moves.length < MAX_PLIES) {
    const {best} = await native.timedSearch(positionOf(moves));
    if (best === '(none)') {
      break;
    }
    moves.push(best);
  }
  console.log(`game: ${moves.length} plies at depth ${DEPTH}`);

  const puppeteer = loadPuppeteer();
  const {server, url} = await serve(path.resolve(site));
  const browser = await launch(puppeteer);
  try {
    const page = await browser.newPage();
    await page.goto(`${url}/blank.html`);
    const startUps = [];
    for (let run = 0; run < 6; ++run) {
      startUps.push(await page.evaluate(() => new Promise((resolve) => {
        const start = performance.now();
        let firstLine = null;
        const worker = new Worker('kestrow.js');
        worker.onmessage = (event) => {
          firstLine = firstLine ?? performance.now() - start;
          if (event.data === 'uciok') {
            worker.terminate();
            resolve({firstLine, uciok: performance.now() - start});
          }
        };
        worker.postMessage('uci');
      })));
    }
    const later = startUps.slice(1);
    console.log(`time to ready, first worker: ${startUps[0].firstLine.toFixed(1)} ms to its first line, ` +
      `${startUps[0].uciok.toFixed(1)} ms to uciok`);
    console.log(`time to ready, later workers (median of ${later.length}): ` +
      `${median(later.map((s) => s.firstLine)).toFixed(1)} ms to the first line, ` +
      `${median(later.map((s) => s.uciok)).toFixed(1)} ms to uciok`);

    // The worker of the page, kept for the whole game, as the page keeps it.
    await page.evaluate(() => new Promise((resolve) => {
      window.engine = new Worker('kestrow.js');
      window.engine.onmessage = (event) => {
        if (event.data === 'uciok') {
          resolve();
        }
      };
      window.engine.postMessage('uci');
    }));
    const workerSearch = (position) => page.evaluate((position, depth) => new Promise((resolve) => {
      const worker = window.engine;
      let start = 0;
      worker.onmessage = (event) => {
        if (event.data === 'readyok') {
          start = performance.now();
          worker.postMessage(`go depth ${depth}`);
        } else if (event.data.startsWith('bestmove')) {
          resolve({elapsed: performance.now() - start, best: event.data.split(' ')[1]});
        }
      };
      worker.postMessage(position);
      worker.postMessage('isready');
    }), position, DEPTH);

    const best = {worker: moves.map(() => Infinity), native: moves.map(() => Infinity)};
    for (let round = 0; round < ROUNDS; ++round) {
      for (let ply = 0; ply < moves.length; ++ply) {
        const position = positionOf(moves.slice(0, ply));
        // Alternated, so that the machine's other work falls on both alike.
        const order = (round + ply) % 2 ? ['native', 'worker'] : ['worker', 'native'];
        for (const side of order) {
          const result = side === 'worker' ? await workerSearch(position) : await native.timedSearch(position);
          if (result.best !== moves[ply]) {
            throw new Error(`ply ${ply + 1}: the ${side} engine played ${result.best}, not ${moves[ply]}`);
          }
          best[side][ply] = Math.min(best[side][ply], result.elapsed);
        }
      }
    }
    const sum = (values) => values.reduce((a, b) => a + b, 0);
    const ratios = moves.map((_, ply) => best.worker[ply] / best.native[ply]);
    console.log(`per reply over the game (best of ${ROUNDS}): worker ${sum(best.worker).toFixed(0)} ms, ` +
      `native ${sum(best.native).toFixed(0)} ms in all, ${(sum(best.worker) / sum(best.native)).toFixed(2)}x; ` +
      `median reply worker ${median(best.worker).toFixed(2)} ms, native ${median(best.native).toFixed(2)} ms, ` +
      `median ratio ${median(ratios).toFixed(2)}x`);
  } finally {
    native.close();
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
