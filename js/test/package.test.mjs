// The package as a user gets it: `npm pack`, installed into a scratch
// project, imported from Node.js and from a page in Debian's Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserArgs, chromiumPath } from '../../tests/browser/browser.mjs';

const packageDir = fileURLToPath(new URL('..', import.meta.url));
let scratch;

before(() => {
  scratch = mkdtempSync(join(tmpdir(), 'vorn-package-'));
  const tarball = execFileSync('npm', ['pack', '--silent', '--pack-destination', scratch], { cwd: packageDir })
    .toString().trim().split('\n').at(-1);
  writeFileSync(join(scratch, 'package.json'), JSON.stringify({ name: 'scratch', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--silent', '--no-audit', '--no-fund', join(scratch, tarball)], { cwd: scratch });
});

after(() => rmSync(scratch, { recursive: true, force: true }));

test('the packed package holds the modules, their types, the stylesheet, the licence and the changelog, nothing else', () => {
  const files = execFileSync('find', ['node_modules/vorn', '-type', 'f'], { cwd: scratch }).toString().trim().split('\n').sort();
  assert.deepEqual(files, ['node_modules/vorn/CHANGELOG.md', 'node_modules/vorn/LICENSE', 'node_modules/vorn/README.md',
                           'node_modules/vorn/dist/style.css', 'node_modules/vorn/dist/vorn.cjs', 'node_modules/vorn/dist/vorn.d.cts',
                           'node_modules/vorn/dist/vorn.d.ts', 'node_modules/vorn/dist/vorn.js',
                           'node_modules/vorn/package.json']);
  assert.match(readFileSync(join(scratch, 'node_modules/vorn/LICENSE'), 'utf8'), /^MIT License/);
});

test("the stylesheet is vorn/style.css, the standalone page's own", () => {
  writeFileSync(join(scratch, 'css.cjs'), "console.log(require.resolve('vorn/style.css'))");
  const path = execFileSync(process.execPath, ['css.cjs'], { cwd: scratch }).toString().trim();
  const css = readFileSync(path, 'utf8');
  assert.equal(css, readFileSync(new URL('../../render/style.css', import.meta.url), 'utf8'));
  assert.match(css, /prefers-color-scheme:dark/);
  // The page holds the same rules, the file's leading comment aside.
  const page = execFileSync(process.env.VORN_RENDER ?? join(packageDir, '../out/vorn-render'), ['--print-css']).toString();
  assert.equal(css.replace(/^\/\*[\s\S]*?\*\/\n/, ''), page);
});

test('required from CommonJS, ready at once', () => {
  writeFileSync(join(scratch, 'use.cjs'), `
    const vorn = require('vorn');
    const { renderHtml, parse, version } = vorn;
    console.log(JSON.stringify([renderHtml('# Hi *you*'), parse('\u00e9', { sourcepos: true }), version,
                                Object.keys(vorn).sort()]));
  `);
  const out = JSON.parse(execFileSync(process.execPath, ['use.cjs'], { cwd: scratch }).toString());
  const { version } = JSON.parse(readFileSync(join(scratch, 'node_modules/vorn/package.json'), 'utf8'));
  assert.deepEqual(out, ['<h1>Hi <em>you</em></h1>\n',
                         [{ type: 'CHAR', char: 'é', begin: 0, end: 1 }, { type: 'NL', begin: 1, end: 1 }], version,
                         ['check', 'createStream', 'emojis', 'memoryUsage', 'outline', 'parse', 'renderHtml', 'renderJson', 'renderText',
                          'streamInto', 'version']]);
});

test('TypeScript: the types check, ES module and CommonJS, sourcepos: true gives numbers', () => {
  const program = `
    const a: number = parse('x', { sourcepos: true })[0].begin;
    const b: number = parse(new Uint8Array(1), { sourcepos: true, })[0].end;
    // @ts-expect-error: without sourcepos the positions may be missing
    const c: number = parse('x')[0].begin;
    const html: string = renderHtml('x', { standalone: true, lang: 'de' });
    // @ts-expect-error: lang is a string
    renderHtml('x', { lang: 1 });
    const stream = createStream({ format: 'json', sourcepos: true });
    const update: { committed: string; tail: string } = stream.push('a\uD83D');
    const rest: string = stream.finish();
    // @ts-expect-error: no such format
    createStream({ format: 'pdf' });
    export { a, b, c, html, update, rest };
  `;
  writeFileSync(join(scratch, 'esm.mts'), `import { parse, renderHtml, createStream } from 'vorn';\n${program}`);
  writeFileSync(join(scratch, 'cjs.cts'), `import vorn = require('vorn');\nconst { parse, renderHtml, createStream } = vorn;\n${program}`);
  const tsc = fileURLToPath(new URL('../node_modules/typescript/bin/tsc', import.meta.url));
  const r = spawnSync(process.execPath, [tsc, '--strict', '--noEmit', '--module', 'nodenext', '--moduleResolution',
                                         'nodenext', '--target', 'es2022', 'esm.mts', 'cjs.cts'], { cwd: scratch });
  assert.equal(r.status, 0, r.stdout.toString());
});

test('imported from Node.js', () => {
  writeFileSync(join(scratch, 'use.mjs'), `
    import { parse, renderHtml, renderText } from 'vorn';
    console.log(JSON.stringify([renderHtml('# Hi *you*'), renderText('**b** :smile:'), parse('a')]));
  `);
  const out = JSON.parse(execFileSync(process.execPath, ['use.mjs'], { cwd: scratch }).toString());
  assert.deepEqual(out, ['<h1>Hi <em>you</em></h1>\n', 'b 😄\n', [{ type: 'CHAR', char: 'a' }, { type: 'NL' }]]);
});

test('imported from a page in Chromium', async () => {
  const page = `<!DOCTYPE html><meta charset="utf-8"><body><script type="module">
    import { renderHtml, parse } from './node_modules/vorn/dist/vorn.js';
    document.body.innerHTML = renderHtml('# From the page\\n[link](javascript:alert(1))');
    window.result = { objects: parse('**x**').length };
  </script></body>`;
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (path === '/') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      return res.end(page);
    }
    let body = null;
    try {
      if (!path.includes('..')) body = readFileSync(join(scratch, path));
    } catch {
      // 404 below
    }
    res.writeHead(body === null ? 404 : 200, { 'content-type': 'text/javascript; charset=utf-8' });
    res.end(body ?? undefined);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: browserArgs });
  try {
    const tab = await browser.newPage();
    const errors = [];
    tab.on('pageerror', (e) => errors.push(e.message));
    await tab.goto(`http://127.0.0.1:${server.address().port}/`);
    await tab.waitForFunction(() => window.result !== undefined, null, { timeout: 10000 });
    assert.deepEqual(errors, []);
    assert.equal(await tab.locator('h1').textContent(), 'From the page');
    assert.equal(await tab.locator('a').getAttribute('href'), null);  // dropped: inert
    assert.deepEqual(await tab.evaluate(() => window.result), { objects: 2 });
  } finally {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
  }
});
