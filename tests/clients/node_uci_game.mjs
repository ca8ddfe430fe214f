// Kestrow as a Node.js program meets it through node-uci, the UCI client library on npm: the
// handshake, a game of Kestrow against itself with three lines shown per move, the depth
// changed as a program would, and an analysis started with "go infinite" and ended by
// "stop". node-uci parses every line; what it hands back is checked here.
//
// usage: node node_uci_game.mjs ENGINE
// Exit status 0 when every check held, 1 otherwise; 77 when node-uci is not installed
// (npm ci in this folder installs it from the lockfile).

import { createRequire } from 'node:module'
import process from 'node:process'

const require = createRequire(import.meta.url)
let Engine
try {
  ;({ Engine } = require('node-uci'))
} catch {
  console.log('SKIPPED: node-uci is not installed (npm ci in tests/clients)')
  process.exit(77)
}

const failures = []
function check(condition, what) {
  if (!condition) {
    failures.push(what)
    console.log(`FAIL: ${what}`)
  }
}

const LINES = 3
const PLIES = 60
// The deepest level and its two shallower ones, in the order a program might pick them.
const depthOfPly = ply => [3, 2, 3, 1][ply % 4]

// The lines of the deepest depth reported, by their multipv number.
function lastDepthLines(result, depth) {
  const lines = new Map()
  for (const info of result.info) {
    if (info.depth === depth && info.multipv !== undefined && info.pv !== undefined) {
      lines.set(info.multipv, info)
    }
  }
  return lines
}

// A go's result: every depth from 1 up reported, LINES lines at the last one (fewer only when
// there are fewer legal moves), best first, and the bestmove the first line's first move.
function checkResult(result, depth, where) {
  const depths = [...new Set(result.info.filter(info => info.depth).map(info => info.depth))]
  check(
    JSON.stringify(depths) === JSON.stringify([...Array(depth).keys()].map(d => d + 1)),
    `${where}: depths reported ${depths}, expected 1 to ${depth}`
  )
  const lines = lastDepthLines(result, depth)
  check(lines.size >= 1 && lines.size <= LINES, `${where}: ${lines.size} lines at depth ${depth}`)
  const scores = [...lines.keys()].sort((a, b) => a - b).map(k => lines.get(k).score)
  check(
    scores.every(score => score && (score.unit === 'cp' || score.unit === 'mate')),
    `${where}: a line without a score`
  )
  for (let i = 1; i < scores.length; i++) {
    if (scores[i - 1].unit === 'cp' && scores[i].unit === 'cp') {
      check(scores[i - 1].value >= scores[i].value, `${where}: lines not best first`)
    }
  }
  const best = lines.get(1)
  check(
    best !== undefined && result.bestmove === best.pv.split(' ')[0],
    `${where}: bestmove ${result.bestmove} is not the first line's move (${best && best.pv})`
  )
  return lines.size
}

async function main() {
  const enginePath = process.argv[2]
  if (!enginePath) {
    console.log('usage: node node_uci_game.mjs ENGINE')
    return 2
  }
  const engine = new Engine(enginePath)
  await engine.init()
  check(engine.id.name === 'Kestrow 0.1', `id name ${engine.id.name}`)
  for (const option of ['MultiPV', 'Depth', 'UCI_LimitStrength', 'UCI_Elo']) {
    check(engine.options.has(option), `option ${option} not listed`)
  }
  await engine.setoption('MultiPV', String(LINES))
  await engine.ucinewgame()
  await engine.isready()

  // A game against itself: each move the first line of a search of that ply's depth.
  const moves = []
  let ended = false
  for (let ply = 0; ply < PLIES && !ended; ply++) {
    await engine.position('startpos', moves)
    const depth = depthOfPly(ply)
    const result = await engine.go({ depth })
    if (result.bestmove === '(none)') {
      // The game is over: mated (mate 0) or stalemated (cp 0), said at depth 0.
      const score = result.info.length === 1 ? result.info[0].score : undefined
      check(
        score !== undefined && result.info[0].depth === 0 && score.value === 0,
        `ply ${ply + 1}: no move, and ${JSON.stringify(result.info)}`
      )
      ended = true
      break
    }
    checkResult(result, depth, `ply ${ply + 1} (depth ${depth})`)
    moves.push(result.bestmove)
  }
  console.log(`game: ${moves.join(' ')}`)
  check(moves.length >= 20, `the game stopped after ${moves.length} plies`)

  // Analysis of a position of that game: infinite until stopped, then the same answer as a
  // search of the full depth.
  await engine.position('startpos', moves.slice(0, 20))
  const searched = await engine.go({ depth: 3 })
  const emitter = engine.goInfinite()
  const seen = []
  emitter.on('data', data => seen.push(data))
  await new Promise(resolve => setTimeout(resolve, 500))
  check(
    !seen.some(data => data.bestmove !== undefined),
    'bestmove written before stop during go infinite'
  )
  check(
    seen.some(data => data.depth === 3 && data.multipv === LINES),
    `go infinite showed no third line at depth 3 (${seen.length} lines parsed)`
  )
  const stopped = await engine.stop()
  check(
    stopped.bestmove === searched.bestmove,
    `after stop bestmove ${stopped.bestmove}, go depth 3 said ${searched.bestmove}`
  )
  await engine.quit()

  if (failures.length === 0) {
    console.log(`passed: ${moves.length} plies with ${LINES} lines each, analysis stopped`)
    return 0
  }
  return 1
}

process.exitCode = await main().catch(error => {
  console.log(`FAIL: ${error}`)
  return 1
})
