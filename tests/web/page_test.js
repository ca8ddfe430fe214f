// The page in headless Chromium, played as a person plays it: pieces dragged with the mouse,
// Kestrow's replies and the tables of every move's score checked against the native engine,
// a takeback, the PGN, and a screenshot (OUTPUT_DIR/page.png) to look at.
// usage: node page_test.js SITE_DIR NATIVE_KESTROW OUTPUT_DIR SMALL_MEMORY_SITE_DIR
'use strict';
const path = require('path');
const {loadPuppeteer, serve, launch, nativeLines} = require('./browser.js');

const [site, nativeEngine, outputDir, smallMemorySite] = process.argv.slice(2);
const puppeteer = loadPuppeteer();
const {Chess} = require('chess.js');

let failures = 0;
let passes = 0;
function check(what, good, detail = '') {
  if (good) {
    passes += 1;
    console.log(`ok ${what}`);
  } else {
    failures += 1;
    console.log(`FAIL ${what} ${detail}`);
  }
}

function scoreText(words) {
  if (words[0] === 'mate') {
    const moves = Number(words[1]);
    return moves > 0 ? `mate in ${moves}` : `mated in ${-moves}`;
  }
  const pawns = Number(words[1]) / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}

// The native engine's full-depth MultiPV report of the position after `moves`: each legal
// move in SAN with its score as the page writes it, best first, the best line in SAN, and the
// move it plays.
function nativeReport(moves, depth) {
  const position = moves.length ? `position startpos moves ${moves.join(' ')}` : 'position startpos';
  const lines = nativeLines(nativeEngine, ['uci', 'setoption name MultiPV value 256', position, `go depth ${depth}`]);
  const game = new Chess();
  moves.forEach((move) => game.move({from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4]}));
  const rows = [];
  let bestLine = [];
  for (const line of lines) {
    const words = line.split(' ');
    if (words[0] !== 'info' || words[2] !== String(depth)) {
      continue;
    }
    const pv = words.slice(words.indexOf('pv') + 1);
    const san = new Chess(game.fen()).move({from: pv[0].slice(0, 2), to: pv[0].slice(2, 4), promotion: pv[0][4]}).san;
    rows.push([san, scoreText(words.slice(words.indexOf('score') + 1))]);
    if (words[4] === '1') {
      bestLine = pv;
    }
  }
  const best = lines.find((line) => line.startsWith('bestmove')).split(' ')[1];
  return {rows, best, bestLine, fen: game.fen()};
}

async function tableRows(page, id) {
  return page.$$eval(`#${id} tbody tr`, (rows) => rows.map((row) =>
    [row.querySelector('.move').textContent, row.querySelector('.score').textContent]));
}

async function drag(page, from, to) {
  const centre = (square) => page.$eval(`rect[data-square='${square}']`, (rect) => {
    const box = rect.getBoundingClientRect();
    return {x: box.x + box.width / 2, y: box.y + box.height / 2};
  });
  const start = await centre(from);
  const end = await centre(to);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(end.x, end.y, {steps: 12});
  await page.mouse.up();
}

// Waits for the page to show `fen` on the board and the table `id` of that position.
async function waitForTable(page, id, fen) {
  await page.waitForFunction((id, fen) => document.getElementById(id).dataset.fen === fen &&
    document.getElementById('board').dataset.fen === fen, {timeout: 20000}, id, fen);
}

async function main() {
  const {server, url} = await serve(site);
  const browser = await launch(puppeteer);
  const errors = [];
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 900});
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('console', (message) => {
      if (message.type() === 'error') {
        errors.push(message.text());
      }
    });
    await page.goto(`${url}/`);
    const level = 3;
    const played = [];

    // The user's moves in the start position, every one scored, before they move.
    let report = nativeReport(played, level);
    await waitForTable(page, 'your-moves', report.fen);
    let rows = await tableRows(page, 'your-moves');
    check('the start position: all 20 moves of the user scored as the engine scores them',
      rows.length === 20 && JSON.stringify(rows) === JSON.stringify(report.rows), JSON.stringify(rows.slice(0, 3)));

    // Two moves dragged, each answered by Kestrow's move with its own table and line.
    for (const [from, to] of [['e2', 'e4'], ['d2', 'd4']]) {
      await drag(page, from, to);
      played.push(from + to);
      report = nativeReport(played, level);
      played.push(report.best);
      const answered = nativeReport(played, level);
      await waitForTable(page, 'your-moves', answered.fen);
      // Once the move's animation has ended, a piece of Kestrow's stands on its square.
      const square = report.best.slice(2, 4);
      const piece = await page.waitForSelector(`g[data-square='${square}'][data-piece^='b']`, {timeout: 5000})
        .then(() => true, () => false);
      check(`${from}${to} is answered by ${report.best}, on the board`, piece);
      rows = await tableRows(page, 'kestrow-moves');
      check(`after ${from}${to}: every move of Kestrow's scored, best first (${rows.length})`,
        JSON.stringify(rows) === JSON.stringify(report.rows), JSON.stringify(rows.slice(0, 3)));
      const expected = await page.$eval('#expected', (span) => span.textContent);
      const line = new Chess(report.fen);
      const sans = report.bestLine.map((move) => line.move({from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4]}).san);
      check(`after ${from}${to}: the line Kestrow expects is its best line (${expected})`,
        expected.replace(/\d+\.+ /g, '').split(' ').join(' ') === sans.join(' '));
      rows = await tableRows(page, 'your-moves');
      check(`after ${from}${to}: the user's moves in the new position scored`,
        JSON.stringify(rows) === JSON.stringify(answered.rows));
    }
    const status = await page.$eval('#status', (element) => element.textContent);
    check(`the status asks for the user's move (${status})`, status.startsWith('Your move'));
    await page.screenshot({path: path.join(outputDir, 'page.png')});

    // A takeback goes back to before the user's last move and Kestrow's answer.
    await page.click('#takeback');
    played.splice(-2);
    report = nativeReport(played, level);
    await waitForTable(page, 'your-moves', report.fen).catch(async (error) => {
      console.log(await page.evaluate(() => [document.getElementById('board').dataset.fen,
        document.getElementById('your-moves').dataset.fen, document.getElementById('status').textContent]), errors);
      throw error;
    });
    rows = await tableRows(page, 'your-moves');
    check('the takeback goes back before the user\'s last move, its moves scored again',
      JSON.stringify(rows) === JSON.stringify(report.rows));
    const pgn = await page.$eval('#pgn-text', (area) => area.value);
    const game = new Chess();
    played.forEach((move) => game.move({from: move.slice(0, 2), to: move.slice(2, 4)}));
    check(`the PGN holds the game's moves (${game.history().join(' ')})`,
      pgn.includes(game.pgn().split('\n').pop()) && pgn.includes('[White "You"]'), pgn);

    // A whole game at level 1, the user (Black) playing the move the table puts first, by
    // dragging it (a promotion chosen in the board's dialog), to the end the page reports.
    await page.select('#level', '1');
    await page.select('#side', 'b');
    let plies = 0;
    let end = '';
    const started = Date.now();
    while (plies < 300) {
      await page.waitForFunction(() => {
        const status = document.getElementById('status').textContent;
        const fen = document.getElementById('board').dataset.fen;
        return !/^(Your move|Kestrow is)/.test(status) ||
          (status.startsWith('Your move') && document.getElementById('your-moves').dataset.fen === fen);
      }, {timeout: 20000});
      const status = await page.$eval('#status', (element) => element.textContent);
      if (!status.startsWith('Your move')) {
        end = status;
        break;
      }
      const fen = await page.$eval('#board', (element) => element.dataset.fen);
      const [san] = (await tableRows(page, 'your-moves'))[0];
      const move = new Chess(fen).move(san);
      await drag(page, move.from, move.to);
      if (move.promotion) {
        const button = await page.waitForSelector(`rect.promotion-dialog-button[data-piece='b${move.promotion}']`);
        await button.click();
      }
      await page.waitForFunction((fen) => document.getElementById('board').dataset.fen !== fen, {timeout: 20000}, fen);
      plies += 1;
    }
    const final = new Chess();
    final.loadPgn(await page.$eval('#pgn-text', (area) => area.value));
    check(`a whole game played by dragging, ${final.history().length} plies in ` +
      `${((Date.now() - started) / 1000).toFixed(0)} s, ends as the rules say: ${end}`,
      end !== '' && final.isGameOver() && /^(Checkmate|Stalemate|Draw)/.test(end));
    await page.screenshot({path: path.join(outputDir, 'page-game-end.png')});
    check('no error on the page', errors.length === 0, errors.join('; '));

    // An engine that cannot load: the page says so instead of waiting.
    const broken = await serve(site, ['/kestrow.wasm']);
    const failing = await browser.newPage();
    await failing.goto(`${broken.url}/`);
    const told = await failing.waitForFunction(() => /engine failed/.test(document.getElementById('status').textContent),
      {timeout: 20000}).then(() => true, () => false);
    check('without its engine the page says the engine failed', told,
      await failing.$eval('#status', (element) => element.textContent));
    broken.server.close();

    // An engine whose memory cannot grow enough for the search after 1. e4: the page says so.
    const cramped = await serve(site, [], {
      '/kestrow.js': path.join(smallMemorySite, 'kestrow.js'),
      '/kestrow.wasm': path.join(smallMemorySite, 'kestrow.wasm'),
    });
    const short = await browser.newPage();
    await short.setViewport({width: 1280, height: 900});
    await short.goto(`${cramped.url}/`);
    await waitForTable(short, 'your-moves', new Chess().fen());
    await drag(short, 'e2', 'e4');
    const noted = await short.waitForFunction(() => /out of memory/.test(document.getElementById('status').textContent),
      {timeout: 20000}).then(() => true, () => false);
    check('an engine out of memory: the page says so', noted,
      await short.$eval('#status', (element) => element.textContent));
    await short.screenshot({path: path.join(outputDir, 'page-out-of-memory.png')});
    cramped.server.close();
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`${passes} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL ${error.stack || error}`);
  process.exit(1);
});
