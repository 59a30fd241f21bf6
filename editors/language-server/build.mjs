// Builds the server: dist/server.cjs for Node (stdio) and dist/worker.js for
// a Web Worker, each one file with the vorn package (and its WebAssembly)
// inside, so that it installs and runs with nothing else. The package of
// js/ must be built first (js/build.sh). Types are checked with tsc.
//
//   node build.mjs
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const js = join(here, '..', '..', 'js', 'dist');
if (!existsSync(join(js, 'vorn.js'))) {
  console.error('vorn-language-server: build the vorn package first (js/build.sh)');
  process.exit(1);
}
// The workspace's packages are installed in editors/node_modules.
const tsc = join(dirname(createRequire(import.meta.url).resolve('typescript/package.json')), 'bin', 'tsc');
execFileSync(process.execPath, [tsc, '-p', here], { stdio: 'inherit' });
const common = { bundle: true, logLevel: 'warning', legalComments: 'none', absWorkingDir: here };
await build({
  ...common,
  entryPoints: ['src/node.ts'],
  outfile: 'dist/server.cjs',
  platform: 'node',
  format: 'cjs',
  target: 'node18',
  alias: { vorn: join(js, 'vorn.cjs') },
});
await build({
  ...common,
  entryPoints: ['src/worker.ts'],
  outfile: 'dist/worker.js',
  // A page loads it over the network: small. (The stdio server stays readable for its stack traces.)
  minify: true,
  platform: 'browser',
  format: 'esm',
  target: 'es2022',
  alias: { vorn: join(js, 'vorn.js') },
});
