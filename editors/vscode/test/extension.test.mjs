// The extension's parts where they run: the .vsix as packed (offline), the
// preview panel's side against the real server over stdio, and the
// preview's page in Chromium. (VS Code itself cannot run on these machines.)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Client } from '../../language-server/test/client.mjs';
import { withPage } from '../../../tests/browser/browser.mjs';

const here = fileURLToPath(new URL('..', import.meta.url));
const { version } = JSON.parse(readFileSync(`${here}package.json`, 'utf8'));
const { PreviewPanel } = createRequire(import.meta.url)('../src/preview_panel.js');

test('the .vsix holds the extension, the server, the grammar and the preview', () => {
  const listing = execFileSync('python3', ['-c', 'import sys, zipfile; print("\\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))',
                                           `${here}vorn-${version}.vsix`]).toString().split('\n');
  for (const file of ['extension/package.json', 'extension/dist/extension.js', 'extension/dist/server.cjs',
                      'extension/syntaxes/vorn.tmLanguage.json', 'extension/language-configuration.json',
                      'extension/dist/webview.js', 'extension/dist/style.css', 'extension/readme.md']) {
    assert.ok(listing.includes(file), `${file} is in the .vsix`);
  }
  assert.ok(!listing.some((f) => f.includes('node_modules') || f.startsWith('extension/src/')), 'no sources or node_modules');
  const manifest = JSON.parse(readFileSync(`${here}package.json`, 'utf8'));
  assert.deepEqual(manifest.contributes.semanticTokenTypes.map((t) => t.id), [
    'heading', 'bold', 'italic', 'emphasis', 'strikethrough', 'underline', 'code', 'codeBlock', 'note', 'warning',
    'emoji', 'link', 'image', 'video', 'rule',
  ], 'the server\'s legend, in its order');
});

test('the TextMate grammar: its cases', () => {
  const bin = createRequire(import.meta.url).resolve('vscode-tmgrammar-test/dist/unit.js');
  execFileSync(process.execPath, [bin, '-c', '-g', `${here}syntaxes/vorn.tmLanguage.json`, `${here}test/markup.test.vorn`],
               { stdio: 'pipe' });
});

// A webview that keeps what it is sent.
function fakeWebview() {
  const messages = [];
  return { messages, revealed: [], webview: { html: '', postMessage: async (m) => { messages.push(m); return true; } },
           reveal(column) { this.revealed.push(column); } };
}

test('the preview panel asks the server for pieces, and sends only the new ones after an edit', async () => {
  const server = new Client(process.execPath, [`${here}dist/server.cjs`, '--stdio'], { VORN_LANGUAGE_SERVER_CHUNK: '64' });
  await server.initialize({});
  const uri = 'file:///notes/a.vorn';
  const text = Array.from({ length: 30 }, (_, i) => `Paragraph ${i} *x*.\n`).join('\n');
  const published = server.diagnostics(uri, 1);
  server.notify('textDocument/didOpen', { textDocument: { uri, languageId: 'vorn', version: 1, text } });
  await published;
  const view = fakeWebview();
  const panel = new PreviewPanel(view, { uri, request: (m, p) => server.request(m, p), assets: (f) => `/${f}`, cspSource: "'self'" });
  assert.match(view.webview.html, /script-src 'nonce-[^']+'/);
  await panel.refresh();
  const first = view.messages.at(-1);
  assert.equal(first.type, 'pieces');
  assert.ok(first.pieces.length > 3 && first.pieces.every((p) => typeof p.html === 'string'));
  const edited = server.diagnostics(uri, 2);
  server.notify('textDocument/didChange', { textDocument: { uri, version: 2 },
    contentChanges: [{ range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, text: 'New ' }] });
  await edited;
  await panel.refresh();
  const second = view.messages.at(-1);
  assert.deepEqual(second.pieces.filter((p) => p.html !== undefined).map((p) => p.html.slice(0, 40)),
                   ['<p data-sourcepos="0-20">New Paragraph 0']);
  assert.equal(second.pieces.length, first.pieces.length);
  panel.follow(42);
  assert.deepEqual(view.messages.at(-1), { type: 'cursor', offset: 42 });
  await server.close();
});

test('the preview page shows the pieces and follows the cursor (Chromium)', async () => {
  const view = fakeWebview();
  new PreviewPanel(view, { uri: 'x', request: async () => null, assets: (f) => `/${f}`, cspSource: "'self'" });
  const html = view.webview.html;
  const pieces = [{ id: 1, base: 0, html: Array.from({ length: 200 }, (_, i) =>
    `<p data-sourcepos="${i * 10}-${i * 10 + 9}">Line ${i}</p>\n`).join('') }];
  await withPage(html, `${here}dist/`, async (p) => {
    await p.evaluate((m) => window.postMessage(m, '*'), { type: 'pieces', pieces });
    await p.waitForFunction(() => document.querySelectorAll('#preview p').length === 200);
    await p.evaluate(() => window.postMessage({ type: 'cursor', offset: 1950 }, '*'));
    await p.waitForFunction(() => document.querySelector('#preview').scrollTop > 500);
    const last = await p.evaluate(() => {
      const box = document.querySelector('#preview').getBoundingClientRect();
      const r = document.querySelector('#preview p:last-child').getBoundingClientRect();
      return r.top >= box.top && r.bottom <= box.bottom;
    });
    assert.ok(last, 'the cursor\'s block is in view');
    assert.equal(await p.evaluate(() => document.querySelector('#preview p').outerHTML), '<p>Line 0</p>');
  }, { width: 600, height: 400 });
});

test('the bundled extension loads with nothing outside it but the vscode module', () => {
  // VS Code hands the module `vscode` to extensions; a stand-in whose every member is a function will do to load.
  const out = execFileSync(process.execPath, ['-e', `
    const Module = require('module');
    const member = () => new Proxy(function () {}, { get: (f, k) => (k === 'prototype' ? {} : (f[k] ??= member())) });
    const stand = new Proxy({}, { get: (t, k) => (k === '__esModule' ? false : (t[k] ??= member())) });
    const resolve = Module._resolveFilename;
    Module._resolveFilename = function (request, ...rest) { return request === 'vscode' ? 'vscode' : resolve.call(this, request, ...rest); };
    require.cache.vscode = { id: 'vscode', filename: 'vscode', loaded: true, exports: stand };
    console.log(Object.keys(require(${JSON.stringify(`${here}dist/extension.js`)})).join(','));
  `]).toString();
  assert.equal(out.trim(), 'activate,deactivate');
});
