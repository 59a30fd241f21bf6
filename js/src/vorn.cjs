// vorn for require() in Node.js: the same API as the ES module, ready as soon
// as require returns (the WebAssembly is compiled and instantiated at once).
//
//   const { parse, renderHtml, renderText } = require('vorn');
'use strict';

const wasmBase64 = '__VORN_WASM_BASE64__';

/*__VORN_API__*/

// The module is deflated: inflated once, at load.
const wasmBytes = require('node:zlib').inflateSync(decodeBase64(wasmBase64));
module.exports = createVorn(new WebAssembly.Instance(new WebAssembly.Module(wasmBytes), imports));
