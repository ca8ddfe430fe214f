// The engine as a web worker in headless Chromium, new Worker("kestrow.js") with a line a
// message each way, answers every session as the native engine does, line for line.
// usage: node worker_test.js SITE_DIR NATIVE_KESTROW OUTPUT_DIR
'use strict';
const {loadPuppeteer, serve, launch, nativeLines, withoutTimes} = require('./browser.js');

const [site, nativeEngine] = process.argv.slice(2);

// Each session ends with a command whose answer closes it: "isready" or a "ping".
const SESSIONS = {
  'UCI game with every move scored': [
    'uci', 'setoption name MultiPV value 256', 'isready', 'ucinewgame', 'position startpos',
    'go depth 3', 'position startpos moves e2e4 e7e5 g1f3', 'go depth 2',
    'position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4', 'go depth 3', 'isready'],
  'UCI options, levels, positions and errors': [
    'uci', 'setoption name Depth value 2', 'position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3',
    'go', 'setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value 700',
    'go', 'setoption name MultiPV value 5', 'go depth 1 searchmoves a2a3 b2b4',
    'position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', 'go depth 1', 'position startpos moves e2e5',
    'go infinite', 'stop', 'foo bar', `position startpos moves ${'e2e4 e7e5 '.repeat(1)}g1f3 ${'x'.repeat(3000)}`,
    'isready'],
  'XBoard game with hints, takebacks and a set-up position': [
    'xboard', 'protover 2', 'new', 'e2e4', 'hint', 'usermove d2d4', 'undo', 'remove', 'sd 2',
    'usermove g1f3', 'e9e4', 'setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1', 'go', 'ping 1'],
  'terminal-style session with prompts and a long line': [
    'new', 'd2d4', `${'y'.repeat(2500)}`, 'help', 'force', 'e7e5', 'ping 2'],
};

async function main() {
  const puppeteer = loadPuppeteer();
  const {server, url} = await serve(site);
  const browser = await launch(puppeteer);
  let failures = 0;
  try {
    const page = await browser.newPage();
    await page.goto(`${url}/blank.html`);
    for (const [name, input] of Object.entries(SESSIONS)) {
      // The answer to the last command, after a prompt where the engine writes one, and how
      // many of its kind come before it.
      const last = input[input.length - 1];
      const closing = last === 'isready' ? 'readyok' : last.replace('ping', 'pong');
      const count = input.filter((line) => line === last).length;
      const lines = await page.evaluate((lines, closing, count) => new Promise((resolve, reject) => {
        const worker = new Worker('kestrow.js');
        const answers = [];
        let closed = 0;
        worker.onmessage = (event) => {
          answers.push(event.data);
          closed += event.data === closing || event.data.endsWith(`> ${closing}`) ? 1 : 0;
          if (closed === count) {
            worker.terminate();
            resolve(answers);
          }
        };
        worker.onerror = (event) => reject(new Error(`worker error: ${event.message}`));
        // All at once, before the module has even loaded: the worker keeps them in order.
        lines.forEach((line) => worker.postMessage(line));
        setTimeout(() => reject(new Error(`no ${closing} after ${answers.length} lines`)), 60000);
      }), input, closing, count);
      const expected = nativeLines(nativeEngine, input);
      const got = lines.map(withoutTimes);
      const differs = got.length !== expected.length || got.some((line, index) => line !== expected[index]);
      if (differs) {
        failures += 1;
        const at = got.findIndex((line, index) => line !== expected[index]);
        console.log(`FAIL ${name}: line ${at + 1} differs\n  worker: ${got[at]}\n  native: ${expected[at]}`);
      } else {
        console.log(`ok ${name}: ${got.length} lines as native`);
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`${Object.keys(SESSIONS).length - failures} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL ${error.stack || error}`);
  process.exit(1);
});
