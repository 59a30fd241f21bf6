// Makes the package's two entry points from their templates: the API
// (src/api.js) goes where "/*__VORN_API__*/" stands, the WebAssembly module,
// deflated (zlib) then in base64, where "__VORN_WASM_BASE64__" does (base64
// of the module itself gzips to a third more than the module; of its deflate,
// to about the same), and the package's version
// where "__VORN_VERSION__" does, so that each file works on its own in
// Node.js, in a browser and through any bundler.
//
//   node tools/pack.mjs vorn.wasm src/api.js package.json src/vorn.js dist/vorn.js [TEMPLATE OUT]...
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const [wasm, api, packageJson, ...pairs] = process.argv.slice(2);
const base64 = deflateSync(readFileSync(wasm), { level: 9 }).toString('base64');
const { version } = JSON.parse(readFileSync(packageJson, 'utf8'));
const apiSource = readFileSync(api, 'utf8').replace('__VORN_VERSION__', version);
for (let i = 0; i + 1 < pairs.length; i += 2) {
  const [template, out] = [pairs[i], pairs[i + 1]];
  const source = readFileSync(template, 'utf8');
  for (const placeholder of ['/*__VORN_API__*/', '__VORN_WASM_BASE64__']) {
    if (!source.includes(placeholder)) throw new Error(`${template}: no ${placeholder}`);
  }
  // Functions as replacements: a "$" in the inserted text stays as it is.
  writeFileSync(out, source.replace('/*__VORN_API__*/', () => apiSource).replace('__VORN_WASM_BASE64__', () => base64));
}
