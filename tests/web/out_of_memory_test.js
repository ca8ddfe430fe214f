// The WebAssembly engine whose memory cannot grow enough for a search: it says so in an info
// string, still plays a legal move from a shallower search, and answers every later command
// as the native engine does.
// usage: node out_of_memory_test.js SMALL_MEMORY_KESTROW_NODE NATIVE_KESTROW
'use strict';
const {spawnSync} = require('child_process');
const {SKIP, nativeLines} = require('./browser.js');

let Chess;
try {
  ({Chess} = require('chess.js'));
} catch {
  console.log('SKIPPED: chess.js not installed (the web build installs it into build/web/npm)');
  process.exit(SKIP);
}

const [engine, nativeEngine] = process.argv.slice(2);
const input = ['uci', 'setoption name MultiPV value 256', 'position startpos moves e2e4', 'go depth 3',
  'isready', 'position startpos', 'go depth 1', 'quit'];
const run = spawnSync(engine, [], {input: input.map((line) => `${line}\n`).join(''), encoding: 'utf8'});
const lines = run.stdout.split('\n');
// What follows the last newline: nothing, or the prompt.
lines.pop();
let failures = 0;
let passes = 0;
function check(what, good, detail = '') {
  console.log(`${good ? 'ok' : 'FAIL'} ${what}${good ? '' : ` ${detail}`}`);
  good ? passes++ : failures++;
}

const told = lines.findIndex((line) => line.startsWith('info string out of memory'));
check('the search that runs out of memory is told of in an info string', told >= 0, run.stdout.slice(-400));
const best = lines.find((line, index) => index > told && line.startsWith('bestmove'));
const game = new Chess();
game.move('e4');
const move = best && best.split(' ')[1];
const legal = Boolean(move) && game.moves({verbose: true}).some((m) => m.from + m.to === move);
check(`its bestmove is a legal move all the same (${best})`, legal);
const after = lines.slice(lines.indexOf('readyok'));
const expected = nativeLines(nativeEngine, input).slice(-after.length);
check('the commands after it are answered as the native engine answers them',
  JSON.stringify(after.map((line) => line.replace(/ (nps|time) \d+/g, ''))) === JSON.stringify(expected),
  JSON.stringify(after));
check('the engine ends with status 0', run.status === 0, `status ${run.status}`);
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
