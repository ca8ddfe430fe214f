// Kestrow in its worker, spoken to in UCI: searches one at a time, in the order asked, each
// answered with the score of every legal move (MultiPV over all of them).

// More lines than any position has legal moves: every move gets its score.
const ALL_MOVES = 256;

export class Engine {
  // onFailure(text) hears of a failure of the worker or of the engine's memory.
  constructor(onFailure) {
    this.onFailure = onFailure;
    this.jobs = [];
    this.failed = false;
    this.worker = new Worker('kestrow.js');
    this.worker.onmessage = (event) => this.line(String(event.data));
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.fail(`the engine stopped: ${event.message || 'its worker failed'}`);
    };
    this.worker.onmessageerror = () => this.fail('the engine sent a message that could not be read');
    this.ready = new Promise((resolve) => {
      this.jobs.push({until: 'uciok', lines: [], resolve});
    });
    this.worker.postMessage('uci');
    this.worker.postMessage(`setoption name MultiPV value ${ALL_MOVES}`);
  }

  fail(text) {
    if (this.failed) {
      return;
    }
    this.failed = true;
    this.onFailure(text);
  }

  line(text) {
    if (text.startsWith('info string')) {
      // The engine goes on, with a shallower search or none: the page says so all the same.
      if (text.includes('out of memory')) {
        this.onFailure(`Kestrow ran out of memory (${text.slice('info string '.length)})`);
      }
      return;
    }
    const job = this.jobs[0];
    if (!job) {
      return;
    }
    job.lines.push(text);
    if (text.split(' ')[0] === job.until) {
      this.jobs.shift();
      job.resolve(job.lines);
    }
  }

  // The search of the position after `moves` (UCI move texts from the start) to `depth`
  // plies: {best, lines}, lines best first, each {move, score: {cp} or {mate}, pv}.
  search(moves, depth) {
    const position = moves.length > 0 ? `position startpos moves ${moves.join(' ')}` : 'position startpos';
    const answer = new Promise((resolve) => {
      this.jobs.push({until: 'bestmove', lines: [], resolve});
    });
    this.worker.postMessage(position);
    this.worker.postMessage(`go depth ${depth}`);
    return answer.then((lines) => parseSearch(lines, depth));
  }
}

// The last report of the search: the info lines of its full depth, by their multipv number.
export function parseSearch(lines, depth) {
  const byRank = new Map();
  let best = null;
  for (const line of lines) {
    const words = line.split(' ');
    if (words[0] === 'bestmove') {
      best = words[1] === '(none)' ? null : words[1];
      continue;
    }
    if (words[0] !== 'info') {
      continue;
    }
    const field = (name) => words.indexOf(name);
    if (Number(words[field('depth') + 1]) !== depth || field('multipv') < 0) {
      continue;
    }
    const scoreAt = field('score');
    const score = words[scoreAt + 1] === 'mate' ? {mate: Number(words[scoreAt + 2])} : {cp: Number(words[scoreAt + 2])};
    const pv = field('pv') >= 0 ? words.slice(field('pv') + 1) : [];
    byRank.set(Number(words[field('multipv') + 1]), {move: pv[0], score, pv});
  }
  const ranked = [...byRank.entries()].sort((a, b) => a[0] - b[0]).map((entry) => entry[1]);
  return {best, lines: ranked};
}
