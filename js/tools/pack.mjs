// Puts the WebAssembly module into the ES module: the template's
// "__VORN_WASM_BASE64__" becomes the module's bytes in base64, so that one
// file works in Node.js, in a browser and through any bundler.
//
//   node tools/pack.mjs vorn.wasm src/vorn.js dist/vorn.js
import { readFileSync, writeFileSync } from 'node:fs';

const [wasm, template, out] = process.argv.slice(2);
const source = readFileSync(template, 'utf8');
if (!source.includes('__VORN_WASM_BASE64__')) throw new Error(`${template}: no placeholder`);
writeFileSync(out, source.replace('__VORN_WASM_BASE64__', readFileSync(wasm).toString('base64')));
