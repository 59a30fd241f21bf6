// Builds the extension into dist/ (extension.js, the server, the preview's
// page and styles) and packs vorn-0.3.0.vsix with @vscode/vsce, offline. The
// language server (../language-server) and the vorn package (../../js) must
// be built first.
//
//   node build.mjs [--no-package]
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const server = join(here, '..', 'language-server', 'dist', 'server.cjs');
const style = join(root, 'js', 'dist', 'style.css');
for (const [file, how] of [[server, 'node build.mjs in editors/language-server'], [style, 'js/build.sh']]) {
  if (!existsSync(file)) {
    console.error(`vorn extension: ${file} is missing (${how})`);
    process.exit(1);
  }
}
mkdirSync(join(here, 'dist'), { recursive: true });
const common = { absWorkingDir: here, bundle: true, minify: true, legalComments: 'none', logLevel: 'warning' };
await build({ ...common, entryPoints: ['src/extension.js'], outfile: 'dist/extension.js', platform: 'node',
              format: 'cjs', target: 'node18', external: ['vscode'] });
await build({ ...common, entryPoints: ['src/webview.js'], outfile: 'dist/webview.js', platform: 'browser',
              format: 'iife', target: 'es2022' });
copyFileSync(server, join(here, 'dist', 'server.cjs'));
copyFileSync(style, join(here, 'dist', 'style.css'));
copyFileSync(join(here, 'src', 'preview.css'), join(here, 'dist', 'preview.css'));
copyFileSync(join(root, 'LICENSE'), join(here, 'LICENSE'));

if (!process.argv.includes('--no-package')) {
  const { version } = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8'));
  const vsce = join(dirname(createRequire(import.meta.url).resolve('@vscode/vsce/package.json')), 'vsce');
  // The workspace's packages are bundled: the .vsix needs none of node_modules.
  execFileSync(process.execPath, [vsce, 'package', '--no-dependencies', '--allow-missing-repository',
                                  '--out', join(here, `vorn-${version}.vsix`)], { cwd: here, stdio: 'inherit' });
}
