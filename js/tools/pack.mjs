// Makes the package's two entry points from their templates: the API
// (src/api.js) goes where "/*__VORN_API__*/" stands, the WebAssembly module,
// deflated (zlib) then in base64, where "__VORN_WASM_BASE64__" does (base64
// of the module itself gzips to a third more than the module; of its deflate,
// to about the same), and the package's version
// where "__VORN_VERSION__" does, so that each file works on its own in
// Node.js, in a browser and through any bundler. Each file is then minified:
// a page loads every byte of it.
//
// The deflate is zopfli's where the machine has it (scripts/install-deps
// installs it): 5 % smaller than zlib's best, and the same format, so the
// package inflates either the same way.
//
//   node tools/pack.mjs vorn.wasm src/api.js package.json src/vorn.js dist/vorn.js [TEMPLATE OUT]...
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { transformSync } from 'esbuild';

function deflate(file) {
  try {
    return execFileSync('zopfli', ['--zlib', file, '-c'], { maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'inherit'] });
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
    process.stderr.write('pack.mjs: no zopfli here: the module is deflated by zlib, a few KB larger\n');
    return deflateSync(readFileSync(file), { level: 9 });
  }
}

const [wasm, api, packageJson, ...pairs] = process.argv.slice(2);
const base64 = deflate(wasm).toString('base64');
const { version } = JSON.parse(readFileSync(packageJson, 'utf8'));
const apiSource = readFileSync(api, 'utf8').replace('__VORN_VERSION__', version);
for (let i = 0; i + 1 < pairs.length; i += 2) {
  const [template, out] = [pairs[i], pairs[i + 1]];
  const source = readFileSync(template, 'utf8');
  for (const placeholder of ['/*__VORN_API__*/', '__VORN_WASM_BASE64__']) {
    if (!source.includes(placeholder)) throw new Error(`${template}: no ${placeholder}`);
  }
  // Functions as replacements: a "$" in the inserted text stays as it is.
  const whole = source.replace('/*__VORN_API__*/', () => apiSource).replace('__VORN_WASM_BASE64__', () => base64);
  // Only the code changes: an ES module stays one, CommonJS stays CommonJS.
  const { code } = transformSync(whole, {
    minify: true,
    target: 'es2022',
    format: template.endsWith('.cjs') ? 'cjs' : 'esm',
    legalComments: 'none',
  });
  writeFileSync(out, `// vorn ${version}, MIT licence: built from js/src by js/tools/pack.mjs.\n${code}`);
}
