// The server's Web Worker bundle in Chromium: a page starts it and speaks
// the protocol through postMessage, as a web editor's LSP client does.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { withPage } from '../../../tests/browser/browser.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));

const page = `<!doctype html><meta charset="utf-8"><script type="module">
  const worker = new Worker('/worker.js', { type: 'module' });
  const waiting = new Map();
  const notes = [];
  worker.onmessage = ({ data }) => {
    if (data.id !== undefined && waiting.has(data.id)) { waiting.get(data.id)(data.result); waiting.delete(data.id); }
    else if (data.method) notes.push(data);
  };
  let id = 0;
  window.request = (method, params) => new Promise((resolve) => {
    waiting.set(++id, resolve);
    worker.postMessage({ jsonrpc: '2.0', id, method, params });
  });
  window.notify = (method, params) => worker.postMessage({ jsonrpc: '2.0', method, params });
  window.diagnostics = (version) => new Promise((resolve) => {
    const look = () => {
      const n = notes.find((m) => m.method === 'textDocument/publishDiagnostics' && m.params.version === version);
      if (n) resolve(n.params.diagnostics); else setTimeout(look, 5);
    };
    look();
  });
</script>`;

test('in a Web Worker: diagnostics after each change, symbols and the preview', async () => {
  await withPage(page, dist, async (p) => {
    const result = await p.evaluate(async () => {
      const uri = 'file:///a.vorn';
      const init = await window.request('initialize', { processId: null, rootUri: null, capabilities: {} });
      window.notify('initialized', {});
      window.notify('textDocument/didOpen', { textDocument: { uri, languageId: 'vorn', version: 1, text: '# Hi\na **b :tada:\n' } });
      const first = await window.diagnostics(1);
      window.notify('textDocument/didChange', {
        textDocument: { uri, version: 2 },
        contentChanges: [{ range: { start: { line: 1, character: 5 }, end: { line: 1, character: 5 } }, text: '**' }],
      });
      const second = await window.diagnostics(2);
      const symbols = await window.request('textDocument/documentSymbol', { textDocument: { uri } });
      const preview = await window.request('vorn/preview', { textDocument: { uri } });
      return { name: init.serverInfo.name, first: first.map((d) => d.code), second, symbols: symbols.map((s) => s.name), html: preview.html };
    });
    assert.equal(result.name, 'vorn-language-server');
    assert.deepEqual(result.first, ['unclosed-span']);
    assert.deepEqual(result.second, []);
    assert.deepEqual(result.symbols, ['Hi']);
    assert.equal(result.html, '<h1 data-sourcepos="0-4">Hi</h1>\n<p data-sourcepos="5-19">a <strong>b</strong> 🎉</p>\n');
  });
});
