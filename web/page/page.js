// Kestrow's page: a game against the engine in its worker, with the score of every legal move.
import {Chess} from 'chess.js';
import {Chessboard, COLOR, INPUT_EVENT_TYPE} from 'cm-chessboard/src/Chessboard.js';
import {Markers, MARKER_TYPE} from 'cm-chessboard/src/extensions/markers/Markers.js';
import {PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE} from 'cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';
import {Engine} from './engine.js';

const element = (id) => document.getElementById(id);

const game = new Chess();
let userColour = 'w';
let thinking = false;
let failed = false;
// Bumped by a new game and a takeback: the answer of a search asked before is not played.
let generation = 0;

const board = new Chessboard(element('board'), {
  position: game.fen(),
  assetsUrl: './assets/',
  style: {pieces: {file: 'pieces/standard.svg'}, animationDuration: 150},
  extensions: [{class: Markers, props: {autoMarkers: MARKER_TYPE.frame}}, {class: PromotionDialog}],
});

const engine = new Engine((text) => {
  failed = true;
  thinking = false;
  setStatus(`The engine failed: ${text}. Reload the page to play again.`, true);
  updateControls();
});

function level() {
  return Number(element('level').value);
}

function uciMoves() {
  return game.history({verbose: true}).map((move) => move.from + move.to + (move.promotion || ''));
}

function setStatus(text, alarm = false) {
  const status = element('status');
  status.textContent = text;
  status.classList.toggle('alarm', alarm);
}

// The game's end as chess.js knows it, in words, or null while it goes on.
function gameEnd() {
  if (game.isCheckmate()) {
    return game.turn() === userColour ? 'Checkmate: Kestrow wins.' : 'Checkmate: you win.';
  }
  if (game.isStalemate()) {
    return 'Stalemate: a draw.';
  }
  if (game.isThreefoldRepetition()) {
    return 'Draw by threefold repetition.';
  }
  if (game.isInsufficientMaterial()) {
    return 'Draw: neither side can mate.';
  }
  if (game.isDrawByFiftyMoves()) {
    return 'Draw by the fifty-move rule.';
  }
  return null;
}

// A line of UCI moves from the current position (or from `fen`) in SAN, numbered.
function sanLine(uci, fen = game.fen()) {
  const line = new Chess(fen);
  const words = [];
  for (const text of uci) {
    const mover = line.turn();
    const number = line.moveNumber();
    let move;
    try {
      move = line.move({from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4]});
    } catch {
      break;
    }
    if (mover === 'w') {
      words.push(`${number}. ${move.san}`);
    } else {
      words.push(words.length === 0 ? `${number}... ${move.san}` : move.san);
    }
  }
  return words.join(' ');
}

function scoreText(score) {
  if (score.mate !== undefined) {
    return score.mate > 0 ? `mate in ${score.mate}` : `mated in ${-score.mate}`;
  }
  const pawns = score.cp / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}

// The table of every legal move of the position `fen` with its score, best first.
function fillTable(id, lines, fen) {
  const body = element(id).querySelector('tbody');
  body.replaceChildren();
  for (const entry of lines) {
    const row = document.createElement('tr');
    const cells = [sanLine([entry.move], fen).replace(/^\d+\.+ /, ''), scoreText(entry.score),
      sanLine(entry.pv, fen)];
    cells.forEach((text, index) => {
      const cell = document.createElement('td');
      cell.textContent = text;
      cell.className = ['move', 'score', 'line'][index];
      row.append(cell);
    });
    body.append(row);
  }
  // For whoever reads the page by its elements (its test): which position the table is of.
  element(id).dataset.fen = fen;
}

function updateControls() {
  const userMoves = game.history({verbose: true}).filter((move) => move.color === userColour);
  element('takeback').disabled = thinking || failed || userMoves.length === 0;
  element('pgn-text').value = pgn();
}

function pgn() {
  const kestrow = `Kestrow (level ${level()})`;
  const copy = new Chess();
  for (const move of game.history()) {
    copy.move(move);
  }
  copy.setHeader('Event', 'Kestrow in the browser');
  copy.setHeader('White', userColour === 'w' ? 'You' : kestrow);
  copy.setHeader('Black', userColour === 'b' ? 'You' : kestrow);
  const end = gameEnd();
  if (end) {
    copy.setHeader('Result', game.isCheckmate() ? (game.turn() === 'w' ? '0-1' : '1-0') : '1/2-1/2');
  }
  return copy.pgn();
}

function showPosition(animated) {
  board.setPosition(game.fen(), animated);
  element('board').dataset.fen = game.fen();
  board.removeMarkers(MARKER_TYPE.frame);
  const last = game.history({verbose: true}).at(-1);
  if (last) {
    board.addMarker(MARKER_TYPE.frame, last.from);
    board.addMarker(MARKER_TYPE.frame, last.to);
  }
}

// The user's turn: their moves scored, the board open to them.
async function userTurn() {
  const end = gameEnd();
  updateControls();
  if (end) {
    setStatus(end);
    board.disableMoveInput();
    element('your-moves').querySelector('tbody').replaceChildren();
    return;
  }
  if (board.isMoveInputEnabled()) {
    board.disableMoveInput();
  }
  board.enableMoveInput(moveInput, userColour === 'w' ? COLOR.white : COLOR.black);
  setStatus(game.inCheck() ? 'Your move: you are in check.' : 'Your move.');
  const asked = generation;
  const fen = game.fen();
  const result = await engine.search(uciMoves(), level());
  // Not when the user has moved meanwhile.
  if (asked === generation && game.fen() === fen && !failed) {
    fillTable('your-moves', result.lines, fen);
  }
}

// Kestrow's turn: its search, the table of its moves and the line it expects, its move.
async function kestrowTurn() {
  const end = gameEnd();
  if (end) {
    setStatus(end);
    updateControls();
    return;
  }
  thinking = true;
  board.disableMoveInput();
  setStatus('Kestrow is thinking…');
  updateControls();
  const asked = generation;
  const fen = game.fen();
  const result = await engine.search(uciMoves(), level());
  if (asked !== generation || failed) {
    return;
  }
  thinking = false;
  fillTable('kestrow-moves', result.lines, fen);
  element('expected').textContent = result.lines.length > 0 ? sanLine(result.lines[0].pv, fen) : '';
  if (!result.best) {
    setStatus(gameEnd() || 'Kestrow has no move.', !gameEnd());
    updateControls();
    return;
  }
  game.move({from: result.best.slice(0, 2), to: result.best.slice(2, 4), promotion: result.best[4]});
  showPosition(true);
  userTurn();
}

function playUserMove(from, to, promotion) {
  try {
    game.move({from, to, promotion});
  } catch {
    return false;
  }
  showPosition(false);
  kestrowTurn();
  return true;
}

function moveInput(event) {
  if (thinking || failed) {
    return false;
  }
  if (event.type === INPUT_EVENT_TYPE.moveInputStarted) {
    return game.moves({square: event.squareFrom}).length > 0;
  }
  if (event.type !== INPUT_EVENT_TYPE.validateMoveInput) {
    return true;
  }
  const candidates = game.moves({square: event.squareFrom, verbose: true})
    .filter((move) => move.to === event.squareTo);
  if (candidates.length === 0) {
    return false;
  }
  if (candidates.some((move) => move.promotion)) {
    board.showPromotionDialog(event.squareTo, userColour === 'w' ? COLOR.white : COLOR.black, (result) => {
      if (result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
        playUserMove(event.squareFrom, event.squareTo, result.piece.charAt(1));
      } else {
        showPosition(false);
      }
    });
    return true;
  }
  setTimeout(() => playUserMove(event.squareFrom, event.squareTo));
  return true;
}

function newGame() {
  generation += 1;
  game.reset();
  thinking = false;
  userColour = element('side').value;
  board.setOrientation(userColour === 'w' ? COLOR.white : COLOR.black);
  showPosition(false);
  for (const id of ['your-moves', 'kestrow-moves']) {
    element(id).querySelector('tbody').replaceChildren();
  }
  element('expected').textContent = '';
  if (failed) {
    return;
  }
  if (game.turn() === userColour) {
    userTurn();
  } else {
    kestrowTurn();
  }
}

// Back to the user's last move: their move and Kestrow's answer to it.
function takeBack() {
  if (thinking || failed) {
    return;
  }
  generation += 1;
  game.undo();
  if (game.turn() !== userColour) {
    game.undo();
  }
  showPosition(false);
  userTurn();
}

async function copyPgn() {
  const text = pgn();
  element('pgn-text').value = text;
  try {
    await navigator.clipboard.writeText(text);
    setStatus('The game is copied as PGN.');
  } catch {
    element('pgn-text').select();
    setStatus(document.execCommand('copy') ? 'The game is copied as PGN.' : 'Select the PGN below and copy it.');
  }
}

element('new-game').addEventListener('click', newGame);
element('side').addEventListener('change', newGame);
element('level').addEventListener('change', () => {
  updateControls();
  if (!thinking && !failed && game.turn() === userColour) {
    generation += 1;
    userTurn();
  }
});
element('takeback').addEventListener('click', takeBack);
element('copy-pgn').addEventListener('click', copyPgn);

setStatus('Kestrow is starting…');
engine.ready.then(() => {
  document.body.dataset.engine = 'ready';
  newGame();
});
