// What the browser tests share: the site served on the loopback address, headless Chromium
// through puppeteer-core (Debian's chromium, no browser of its own), and the native engine's
// answers to compare with. A test exits with status 77 (skipped) when a program is missing.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const {spawnSync} = require('child_process');

const SKIP = 77;
const CHROMIUM = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((file) => fs.existsSync(file));

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(SKIP);
}

function loadPuppeteer() {
  if (!CHROMIUM) {
    skip('chromium not found (Debian: apt-get install chromium)');
  }
  try {
    return require('puppeteer-core');
  } catch {
    return skip('puppeteer-core not installed (the web build installs it into build/web/npm)');
  }
}

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.css': 'text/css', '.svg': 'image/svg+xml', '.txt': 'text/plain'};

// A static server of `root` on 127.0.0.1, as any web server would serve the site; /blank.html
// is an empty page of the same origin, the paths in `missing` are not found, and those in
// `replaced` are served from the files they name.
function serve(root, missing = [], replaced = {}) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (missing.includes(name)) {
      response.writeHead(404);
      response.end();
      return;
    }
    if (name === '/blank.html') {
      response.writeHead(200, {'Content-Type': 'text/html'});
      response.end('<!DOCTYPE html><title>blank</title>');
      return;
    }
    const file = replaced[name] || path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!(file.startsWith(root) || replaced[name]) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({server, url: `http://127.0.0.1:${server.address().port}`}));
  });
}

async function launch(puppeteer) {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Root in a container has no user namespaces for the sandbox.
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

// The native engine's output lines for the input lines, times taken out.
function nativeLines(engine, input) {
  const run = spawnSync(engine, [], {input: input.map((line) => `${line}\n`).join(''), encoding: 'utf8'});
  if (run.status !== 0) {
    throw new Error(`${engine} ended with status ${run.status}`);
  }
  const lines = run.stdout.split('\n');
  lines.pop();
  return lines.map(withoutTimes);
}

function withoutTimes(line) {
  return line.replace(/ (nps|time) \d+/g, '');
}

module.exports = {SKIP, loadPuppeteer, serve, launch, nativeLines, withoutTimes};
