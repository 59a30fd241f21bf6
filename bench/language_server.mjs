// The language server as a client sees it, through its stdio, medians of
// many rounds: a keystroke in the middle of a document until its
// diagnostics arrive (100 KB, 1 MB, 10 MB; and the worst case, a block
// opened and closed by the keystroke), symbols and folding from an edit to
// the answer beside VS Code's own Markdown server on the same text, full
// semantic tokens, and the server's memory.
//
//   node bench/language_server.mjs [ROUNDS] [CORPUS_FILE]
//
// Needs editors/language-server built (node build.mjs) and the editors'
// workspace installed (npm ci in editors/: the Markdown server and
// markdown-it are pinned there). CORPUS_FILE
// defaults to ../shared/corpus/prose-ascii.txt.xz, read with xz.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '../editors/language-server/test/client.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const lsDir = `${root}editors/language-server`;
const rounds = Number(process.argv[2] ?? 31);
const corpusFile = process.argv[3] ?? `${root}../shared/corpus/prose-ascii.txt.xz`;
const corpus = corpusFile.endsWith('.xz')
  ? execFileSync('xz', ['-dc', corpusFile], { maxBuffer: 1 << 30 }).toString('utf8')
  : readFileSync(corpusFile, 'utf8');
const MarkdownIt = createRequire(`${lsDir}/package.json`)('markdown-it');

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const ms = (x) => x.toFixed(x < 1 ? 3 : 2);

// The first `size` UTF-16 units of the corpus, cut at a line end (repeated to reach it).
function document(size) {
  let text = corpus;
  while (text.length < size) text += corpus;
  text = text.slice(0, size);
  return text.slice(0, text.lastIndexOf('\n') + 1);
}

function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(status)[1]);
  return { rss: kb('VmRSS') / 1024, peak: kb('VmHWM') / 1024 };
}

async function vornServer() {
  const client = new Client(process.execPath, [`${lsDir}/dist/server.cjs`, '--stdio']);
  await client.initialize({});
  return client;
}

// VS Code's Markdown server, answered as VS Code answers it: the client
// parses with markdown-it when the server asks (markdown/parse).
async function markdownServer(current) {
  const markdownDir = dirname(createRequire(`${lsDir}/package.json`).resolve('vscode-markdown-languageserver/package.json'));
  const client = new Client(process.execPath, [`${markdownDir}/dist/node/workerMain.js`, '--stdio']);
  const md = new MarkdownIt({ html: true, linkify: true });
  client.onRequest('markdown/parse', ({ text }) => md.parse(text ?? current.text, {}));
  client.onRequest('markdown/findMarkdownFilesInWorkspace', () => []);
  client.onRequest('markdown/fs/stat', () => null);
  client.onRequest('markdown/fs/readDirectory', () => []);
  client.onRequest('workspace/configuration', (p) => p.items.map(() => ({})));
  client.onRequest('client/registerCapability', () => null);
  await client.initialize({ textDocument: { documentSymbol: { hierarchicalDocumentSymbolSupport: true } } },
                          { markdownFileExtensions: ['md'] });
  return client;
}

let version = 1;
function open(client, uri, text, languageId) {
  const v = version++;
  const published = client.diagnostics(uri, v);
  client.notify('textDocument/didOpen', { textDocument: { uri, languageId, version: v, text } });
  return published;
}

// An edit: `text` inserted at the start of line `line`, as an editor sends it.
function type(client, uri, line, text) {
  const v = version++;
  client.notify('textDocument/didChange', {
    textDocument: { uri, version: v },
    contentChanges: [{ range: { start: { line, character: 0 }, end: { line, character: 0 } }, text }],
  });
  return v;
}

// Keystrokes at the start of the middle line, `inserts` in turn ('' takes
// the last one back out): the time until the diagnostics of each had arrived
// whole, and until the client had parsed them too.
async function keystrokes(client, uri, text, inserts) {
  const middle = text.slice(0, text.length >> 1).split('\n').length - 1;
  const arrived = [];
  const parsed = [];
  let last = '';
  for (let r = 0; r < rounds; r++) {
    for (const insert of inserts) {
      const t0 = performance.now();
      const v = version++;
      const published = client.next((m) => m.method === 'textDocument/publishDiagnostics' && m.params.version === v);
      const end = insert === '' ? { line: middle + (last.match(/\n/g) ?? []).length, character: last.length - last.lastIndexOf('\n') - 1 }
                                : { line: middle, character: 0 };
      client.notify('textDocument/didChange', {
        textDocument: { uri, version: v },
        contentChanges: [{ range: { start: { line: middle, character: 0 }, end }, text: insert }],
      });
      last = insert;
      const m = await published;
      arrived.push(m.receivedAt - t0);
      parsed.push(performance.now() - t0);
    }
  }
  return [median(arrived), median(parsed)];
}

async function requestAfterEdit(client, uri, text, method, keep) {
  const middle = text.slice(0, text.length >> 1).split('\n').length - 1;
  const times = [];
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    type(client, uri, middle, r % 2 === 0 ? 'x' : '');
    if (r % 2 === 1) {
      // Take the "x" back out: a range that deletes it.
      client.notify('textDocument/didChange', {
        textDocument: { uri, version: version++ },
        contentChanges: [{ range: { start: { line: middle, character: 0 }, end: { line: middle, character: 1 } }, text: '' }],
      });
    }
    keep?.(r);
    const answer = await client.request(method, { textDocument: { uri } });
    times.push(performance.now() - t0);
    if (answer === null) throw new Error(`${method}: no answer`);
  }
  return median(times);
}

const results = [];
const report = (what, value) => {
  results.push([what, value]);
  console.log(`${what}: ${value}`);
};

{
  const server = await vornServer();
  const keystroke = {};
  for (const [name, size] of [['100 KB', 100_000], ['1 MB', 1_000_000], ['10 MB', 10_000_000]]) {
    const uri = `file:///bench/${size}.vorn`;
    const text = document(size);
    await open(server, uri, text, 'vorn');
    // Typing a character, then taking it back (a range delete), alternately.
    const [arrived, parsed] = await keystrokes(server, uri, text, ['x', '']);
    keystroke[name] = arrived;
    report(`keystroke to diagnostics arrived (parsed by the client), ${name} (ms, median)`, `${ms(arrived)} (${ms(parsed)})`);
    const [enter, enterParsed] = await keystrokes(server, uri, text, ['\n', '']);
    report(`a line break typed and taken back, ${name} (ms, median)`, `${ms(enter)} (${ms(enterParsed)})`);
    if (size === 1_000_000) {
      const [worst, worstParsed] = await keystrokes(server, uri, text, ['```\n', '']);
      report('worst case, 1 MB: a code fence typed (the rest of the text now in its block) and taken back (ms, median)',
             `${ms(worst)} (${ms(worstParsed)})`);
    }
    server.notify('textDocument/didClose', { textDocument: { uri } });
  }
  report('10 MB over 100 KB', (keystroke['10 MB'] / keystroke['100 KB']).toFixed(2));

  const uri = 'file:///bench/doc.vorn';
  const text = document(1_000_000);
  await open(server, uri, text, 'vorn');
  const vornSymbols = await requestAfterEdit(server, uri, text, 'textDocument/documentSymbol');
  const vornFolds = await requestAfterEdit(server, uri, text, 'textDocument/foldingRange');
  const tokens = await requestAfterEdit(server, uri, text, 'textDocument/semanticTokens/full');
  report('full semantic tokens, 1 MB, from an edit (ms, median)', ms(tokens));

  // Cold: a document just opened, every chunk's outline still to read.
  const cold = [];
  for (let r = 0; r < Math.min(rounds, 9); r++) {
    const u = `file:///bench/cold-${r}.vorn`;
    await open(server, u, text, 'vorn');
    const t0 = performance.now();
    await server.request('textDocument/semanticTokens/full', { textDocument: { uri: u } });
    cold.push(performance.now() - t0);
    server.notify('textDocument/didClose', { textDocument: { uri: u } });
  }
  report('full semantic tokens, 1 MB, just opened (ms, median)', ms(median(cold)));

  const current = { text };
  const markdown = await markdownServer(current);
  const mdUri = 'file:///bench/doc.md';
  markdown.notify('textDocument/didOpen', { textDocument: { uri: mdUri, languageId: 'markdown', version: version++, text } });
  // The client's copy follows the edits, so that markdown/parse reads what the server holds.
  const middle = text.slice(0, text.length >> 1).split('\n').length - 1;
  const lines = text.split('\n');
  const keep = (r) => {
    current.text = r % 2 === 0 ? [...lines.slice(0, middle), `x${lines[middle]}`, ...lines.slice(middle + 1)].join('\n') : text;
  };
  await markdown.request('textDocument/documentSymbol', { textDocument: { uri: mdUri } });
  const mdSymbols = await requestAfterEdit(markdown, mdUri, text, 'textDocument/documentSymbol', keep);
  const mdFolds = await requestAfterEdit(markdown, mdUri, text, 'textDocument/foldingRange', keep);
  report('symbols, 1 MB, edit to answer: vorn / Markdown server (ms, median)', `${ms(vornSymbols)} / ${ms(mdSymbols)} (${(mdSymbols / vornSymbols).toFixed(1)}x)`);
  report('folding, 1 MB, edit to answer: vorn / Markdown server (ms, median)', `${ms(vornFolds)} / ${ms(mdFolds)} (${(mdFolds / vornFolds).toFixed(1)}x)`);
  await markdown.close();

  // Memory with 1 MB and 10 MB documents open (11 MB in all).
  const big = document(10_000_000);
  await open(server, 'file:///bench/big.vorn', big, 'vorn');
  await server.request('textDocument/semanticTokens/full', { textDocument: { uri: 'file:///bench/big.vorn' } });
  await server.request('textDocument/documentSymbol', { textDocument: { uri: 'file:///bench/big.vorn' } });
  const { rss, peak } = memoryOf(server.process.pid);
  const open_ = (text.length + big.length) / 1e6;
  report('memory with 11 MB of documents open: RSS / peak (MB); allowed 4 x size + 80', `${rss.toFixed(0)} / ${peak.toFixed(0)}; ${(4 * open_ + 80).toFixed(0)}`);
  await server.close();
}
