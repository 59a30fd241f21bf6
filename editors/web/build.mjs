// Builds the web editor into dist/: index.html, editor.js (CodeMirror and the
// page's code), worker.js (the language server, from ../language-server,
// built first) and style.css (the renderer's stylesheet, from the vorn
// package, built first by js/build.sh). Serve dist/ as static files.
//
//   node build.mjs
import { build } from 'esbuild';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const worker = join(here, '..', 'language-server', 'dist', 'worker.js');
const style = join(here, '..', '..', 'js', 'dist', 'style.css');
for (const [file, how] of [[worker, 'node build.mjs in editors/language-server'], [style, 'js/build.sh']]) {
  if (!existsSync(file)) {
    console.error(`vorn web editor: ${file} is missing (${how})`);
    process.exit(1);
  }
}
mkdirSync(join(here, 'dist'), { recursive: true });
await build({
  absWorkingDir: here,
  entryPoints: ['src/page.js'],
  outfile: 'dist/editor.js',
  bundle: true,
  minify: true,
  format: 'esm',
  target: 'es2022',
  legalComments: 'none',
  logLevel: 'warning',
  loader: { '.vorn': 'text' },
});
copyFileSync(join(here, 'src', 'index.html'), join(here, 'dist', 'index.html'));
copyFileSync(worker, join(here, 'dist', 'worker.js'));
copyFileSync(style, join(here, 'dist', 'style.css'));
