// Under Node the module's .wasm is read from beside its .js: Emscripten 3.1.6 would fetch() it,
// and Node's fetch takes no file names.
if (typeof process === 'object' && process.versions && process.versions.node && !Module.wasmBinary) {
  Module.wasmBinary = require('fs').readFileSync(
    require('path').join(__dirname, require('path').basename(__filename, '.js') + '.wasm'));
}
