// The server through its standard input and output, as an editor sees it:
// every request, quick fixes applied, settings, bad input, and a server that
// cuts documents into small chunks agreeing with the checks of the whole
// text through random edits.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { check, outline, renderHtml } from '../../../js/dist/vorn.js';
import { readCases } from '../../../js/test/cases.mjs';
import { Client } from './client.mjs';

const server = fileURLToPath(new URL('../dist/server.cjs', import.meta.url));
const uri = 'file:///notes/a.vorn';

function start(env = {}) {
  return new Client(process.execPath, [server, '--stdio'], env);
}

// Line and UTF-16 character of each offset of `text`, as the protocol counts by default.
function positionsOf(text) {
  // The protocol ends a line at "\n", "\r\n" or "\r".
  const starts = [0];
  for (const m of text.matchAll(/\r\n?|\n/g)) starts.push(m.index + m[0].length);
  const at = (offset) => {
    let line = 0;
    while (line + 1 < starts.length && starts[line + 1] <= offset) line++;
    return { line, character: offset - starts[line] };
  };
  return (begin, end) => ({ start: at(begin), end: at(end) });
}

// The diagnostics the checks of the whole text stand for.
function expectedDiagnostics(text, ignore = []) {
  const range = positionsOf(text);
  return check(text, { ignore }).map((f) => ({
    code: f.code,
    message: f.message,
    range: range(f.begin, f.end),
  }));
}

const shape = (diagnostics) => diagnostics.map((d) => ({ code: d.code, message: d.message, range: d.range }));

function open(client, text, version = 1, name = uri) {
  const published = client.diagnostics(name, version);
  client.notify('textDocument/didOpen', { textDocument: { uri: name, languageId: 'vorn', version, text } });
  return published;
}

function change(client, version, contentChanges, name = uri) {
  const published = client.diagnostics(name, version);
  client.notify('textDocument/didChange', { textDocument: { uri: name, version }, contentChanges });
  return published;
}

describe('a session', () => {
  let client;
  before(async () => {
    client = start();
    const init = await client.initialize({ workspace: { configuration: true } });
    assert.equal(init.capabilities.positionEncoding, 'utf-16');
    client.onRequest('workspace/configuration', () => [{ check: { ignore: [] } }]);
  });
  after(async () => {
    const { code } = await client.close();
    assert.equal(code, 0, client.stderr);
  });

  test('diagnostics are the checks of the text, published after every change with its version', async () => {
    const text = '# T\nsome **bold :smil: [x](javascript:alert(1))\n```py!\ncode\n';
    const found = await open(client, text);
    assert.deepEqual(shape(found), expectedDiagnostics(text));
    // Each diagnostic's quick fixes are its finding's fixes.
    const range = positionsOf(text);
    for (const [i, f] of check(text).entries()) {
      const actions = await client.request('textDocument/codeAction', {
        textDocument: { uri }, range: found[i].range, context: { diagnostics: [found[i]] },
      });
      assert.deepEqual(actions.map((a) => [a.title, a.edit.changes[uri]]),
                       f.fixes.map((x) => [x.title, [{ range: range(x.begin, x.end), newText: x.text }]]), f.code);
    }
    // An edit that changes nothing found still publishes, with its version.
    assert.equal((await change(client, 2, [{ range: { start: { line: 0, character: 3 }, end: { line: 0, character: 3 } }, text: 'x' }])).length, 5);
    assert.deepEqual(await change(client, 3, [{ text: 'all fine\n' }]), []);
    assert.deepEqual(await change(client, 4, [{ text: 'all fine\n' }]), []);
  });

  test('the checks of every case document', async () => {
    const docs = ['conformance.txt', 'regressions.txt', 'rendering.txt'].flatMap((f) => readCases(f));
    let version = 10;
    for (const { where, input } of docs) {
      const text = typeof input === 'string' ? input : new TextDecoder('utf-8', { fatal: false, ignoreBOM: true }).decode(input);
      if (text.includes('\uFFFD') || text.includes('\0')) continue;  // not a text an editor holds as written
      assert.deepEqual(shape(await change(client, ++version, [{ text }])), expectedDiagnostics(text), where);
    }
  });

  test('every quick fix, applied, mends its finding', async () => {
    const texts = ['a **bold\n', 'x `code', '# T ~~s\n', ':smil: and :thumbsup2:\n', '![alt](a.png\n',
                   'a\n```\ncode\n\nmore\n', ':::\nnote'];
    let version = 1000;
    for (const text of texts) {
      const found = await change(client, ++version, [{ text }]);
      assert.ok(found.length > 0, text);
      const actions = await client.request('textDocument/codeAction', {
        textDocument: { uri }, range: found[0].range, context: { diagnostics: found },
      });
      assert.ok(actions.length > 0 && actions.every((a) => a.kind === 'quickfix'), text);
      for (const action of actions.filter((a) => a.diagnostics[0] === found[0] || a.diagnostics[0].message === found[0].message)) {
        const [edit] = action.edit.changes[uri];
        const after = await change(client, ++version, [{ range: edit.range, text: edit.newText }]);
        assert.ok(!after.some((d) => d.code === found[0].code && d.range.start.line === found[0].range.start.line &&
                                     d.range.start.character === found[0].range.start.character), `${text}: ${action.title}`);
        await change(client, ++version, [{ text }]);
      }
    }
  });

  test('vorn.check.ignore, from the settings pushed and pulled', async () => {
    await change(client, 2000, [{ text: 'a **b :smil:\n' }]);
    let published = client.diagnostics(uri);
    client.notify('workspace/didChangeConfiguration', { settings: { vorn: { check: { ignore: ['unclosed-span', 'nope'] } } } });
    assert.deepEqual((await published).map((d) => d.code), ['unknown-emoji']);
    assert.deepEqual((await change(client, 2001, [{ text: 'a **b :smil: again\n' }])).map((d) => d.code), ['unknown-emoji']);
    // A client that holds its settings itself is asked for them.
    client.onRequest('workspace/configuration', () => [{ check: { ignore: ['unknown-emoji'] } }]);
    published = client.diagnostics(uri);
    client.notify('workspace/didChangeConfiguration', { settings: null });
    assert.deepEqual((await published).map((d) => d.code), ['unclosed-span']);
    published = client.diagnostics(uri);
    client.notify('workspace/didChangeConfiguration', { settings: { vorn: {} } });
    assert.equal((await published).length, 2);
  });

  test('symbols nest headers by level; folds are blocks and sections', async () => {
    const text = '# One\ntext\n## Two **b**\n```\nx\ny\n```\n\n### Three\n# Four\n:::\nn\n:::\n';
    await change(client, 3000, [{ text }]);
    const symbols = await client.request('textDocument/documentSymbol', { textDocument: { uri } });
    const names = (list) => list.map((s) => [s.name, names(s.children)]);
    assert.deepEqual(names(symbols), [['One', [['Two **b**', [['Three', []]]]]], ['Four', []]]);
    assert.deepEqual(symbols[0].range, { start: { line: 0, character: 0 }, end: { line: 8, character: 9 } });
    assert.deepEqual(symbols[0].selectionRange, { start: { line: 0, character: 0 }, end: { line: 0, character: 5 } });
    const folds = await client.request('textDocument/foldingRange', { textDocument: { uri } });
    assert.deepEqual(folds.map((f) => [f.startLine, f.endLine]), [[0, 8], [2, 8], [3, 6], [9, 12], [10, 12]]);
  });

  test('completion: emoji names after ":" (prefix first, then fuzzy), languages after a fence, none in a block', async () => {
    await change(client, 4000, [{ text: 'hi :smi\nnope:smi\n```p\n```\n:::\n:smi\n:::\n' }]);
    const at = (line, character) => client.request('textDocument/completion', { textDocument: { uri }, position: { line, character } });
    const emoji = await at(0, 7);
    const labels = emoji.items.map((i) => i.label);
    assert.equal(labels[0], ':smile:');
    assert.equal(emoji.items[0].detail, '😄');
    assert.deepEqual(emoji.items[0].textEdit, { range: { start: { line: 0, character: 3 }, end: { line: 0, character: 7 } }, newText: ':smile:' });
    const firstFuzzy = labels.findIndex((l) => !l.startsWith(':smi'));
    assert.ok(firstFuzzy > 0 && labels.slice(firstFuzzy).every((l) => !l.startsWith(':smi')), 'prefix matches come first');
    assert.equal(await at(1, 8), null, 'a ":" right after a word opens no emoji');
    const fence = await at(2, 4);
    assert.ok(fence.items.some((i) => i.label === 'python'));
    assert.ok(fence.items.every((i) => i.label.startsWith('p')));
    assert.equal(await at(3, 3), null, 'a closing fence takes no language');
    assert.equal(await at(5, 4), null, 'a note is raw text');
  });

  test('hover: an emoji, a link as the HTML writes it, a dropped address and why', async () => {
    await change(client, 5000, [{ text: ':tada: [a](https://x.org/a b) [c](javascript:x) :nope:\n' }]);
    const hover = async (character) => {
      const found = await client.request('textDocument/hover', { textDocument: { uri }, position: { line: 0, character } });
      return found === null ? null : found.contents.value;
    };
    assert.equal(await hover(2), '🎉 `:tada:`');
    assert.equal(await hover(9), 'Link to `https://x.org/a%20b`');
    assert.match(await hover(32), /^This link's address is dropped \(its scheme is 'javascript:'\)/);
    assert.match(await hover(50), /is no known emoji/);
    assert.equal(await hover(6), null);
  });

  test('document links: kept addresses, relative ones resolved against the document', async () => {
    await change(client, 6000, [{ text: 'see [a](b/c.vorn) and www.x.org\n[d](javascript:x)\n![p](i.png)\n' }]);
    const links = await client.request('textDocument/documentLink', { textDocument: { uri } });
    assert.deepEqual(links.map((l) => l.target), ['file:///notes/b/c.vorn', 'https://www.x.org/', 'file:///notes/i.png']);
    assert.deepEqual(links[0].range, { start: { line: 0, character: 4 }, end: { line: 0, character: 17 } });
  });

  test('semantic tokens are the outline\'s objects; a range is their subset; a delta applied is the full result', async () => {
    const text = '# Head **b** :smile:\nplain *i* `c`\n```js\nx\n```\n___\n';
    await change(client, 7000, [{ text }]);
    const full = await client.request('textDocument/semanticTokens/full', { textDocument: { uri } });
    const decoded = decode(full.data);
    // heading "# Head ", bold, heading " ", emoji; italic, code; the block's three lines; the rule.
    assert.deepEqual(decoded.map((t) => [t.line, t.start, t.length, t.type]), [
      [0, 0, 7, 0], [0, 7, 5, 1], [0, 12, 1, 0], [0, 13, 7, 10], [1, 6, 3, 2], [1, 10, 3, 6],
      [2, 0, 5, 7], [3, 0, 1, 7], [4, 0, 3, 7], [5, 0, 3, 14],
    ]);
    assert.equal(outline(text).length, 7);
    const range = await client.request('textDocument/semanticTokens/range', {
      textDocument: { uri }, range: { start: { line: 1, character: 0 }, end: { line: 3, character: 0 } },
    });
    assert.deepEqual(decode(range.data), decoded.filter((t) => t.line >= 1 && t.line <= 3));
    await change(client, 7001, [{ range: { start: { line: 1, character: 0 }, end: { line: 1, character: 0 } }, text: '**new** ' }]);
    const delta = await client.request('textDocument/semanticTokens/full/delta', { textDocument: { uri }, previousResultId: full.resultId });
    const now = await client.request('textDocument/semanticTokens/full', { textDocument: { uri } });
    const applied = [...full.data];
    for (const e of [...delta.edits].reverse()) applied.splice(e.start, e.deleteCount, ...(e.data ?? []));
    assert.deepEqual(applied, now.data);
  });

  test('vorn/preview: the HTML with sourcepos', async () => {
    const text = '# T\n\n*a* é 😀 **b**\n';
    await change(client, 8000, [{ text }]);
    const { html } = await client.request('vorn/preview', { textDocument: { uri } });
    assert.equal(html, renderHtml(text, { sourcepos: true }));
    const { pieces } = await client.request('vorn/previewPieces', { textDocument: { uri } });
    assert.equal(joinPieces(pieces), html);
  });

  test('a text no renderer takes gets an error where it stops, and loses nothing', async () => {
    const found = await change(client, 9000, [{ text: 'fine\nbad \0 here\n' }]);
    assert.equal(found.length, 1);
    assert.equal(found[0].severity, 1);
    assert.deepEqual(found[0].range, { start: { line: 1, character: 4 }, end: { line: 1, character: 5 } });
    assert.match(found[0].message, /NUL/);
    await assert.rejects(client.request('vorn/preview', { textDocument: { uri } }), /NUL character at index 9/);
    // The text is kept as it is: removing the NUL mends it.
    assert.deepEqual(await change(client, 9001, [{ range: found[0].range, text: '' }]), []);
    const { html } = await client.request('vorn/preview', { textDocument: { uri } });
    assert.equal(html, renderHtml('fine\nbad  here\n', { sourcepos: true }));
  });
});

// The pieces' HTML one after the other, their positions moved to the document's.
function joinPieces(pieces, known = new Map()) {
  return pieces.map(({ id, base, html }) => (html ?? known.get(id)).replace(/ data-sourcepos="(\d+)-(\d+)"/g,
    (_, b, e) => ` data-sourcepos="${Number(b) + base}-${Number(e) + base}"`)).join('');
}

function decode(data) {
  const out = [];
  let line = 0;
  let start = 0;
  for (let i = 0; i < data.length; i += 5) {
    line += data[i];
    start = data[i] === 0 ? start + data[i + 1] : data[i + 1];
    out.push({ line, start, length: data[i + 2], type: data[i + 3], modifiers: data[i + 4] });
  }
  return out;
}

test('UTF-8 positions where the client offers them: diagnostics, tokens and the preview\'s sourcepos in bytes', async () => {
  const client = start();
  const init = await client.initialize({ general: { positionEncodings: ['utf-8', 'utf-16'] } });
  assert.equal(init.capabilities.positionEncoding, 'utf-8');
  const text = 'é😀 **b\né *i*\n';
  const [d] = await open(client, text);
  assert.deepEqual(d.range, { start: { line: 0, character: 7 }, end: { line: 0, character: 9 } });
  // An edit in bytes: "x" after "é" on the second line.
  await change(client, 2, [{ range: { start: { line: 1, character: 2 }, end: { line: 1, character: 2 } }, text: 'x' }]);
  const { data } = await client.request('textDocument/semanticTokens/full', { textDocument: { uri } });
  assert.deepEqual(decode(data).map((t) => [t.line, t.start, t.length]), [[1, 4, 3]]);
  const { html } = await client.request('vorn/preview', { textDocument: { uri } });
  assert.equal(html, renderHtml(new TextEncoder().encode('é😀 **b\néx *i*\n'), { sourcepos: true }));
  await client.close();
});

test('a document in small chunks reads as the whole text through random edits', async () => {
  // Chunks of 24 units: every edit crosses, joins, opens or closes some.
  const small = start({ VORN_LANGUAGE_SERVER_CHUNK: '24' });
  const whole = start();
  await small.initialize({});
  await whole.initialize({});
  try {
  const pieces = ['a', ' ', '**', '*', '`', ':smile:', ':smil:', '[x](y)', '[j](javascript:x)', '\n', '\n', '\n', '\r\n',
                  '# ', '## h', '```js\n', '```\n', ':::\n', '!!!\n', 'é', '😀', 'www.a.b ', '![i](p.png)\n', '___\n', '\uFEFF'];
  let seed = 20270103;
  const next = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  const random = (n) => Array.from({ length: n }, () => pieces[next(pieces.length)]).join('');
  let text = random(120);
  let mostPieces = 0;
  await Promise.all([open(small, text), open(whole, text)]);
  const compare = async (version, where) => {
    for (const method of ['textDocument/documentSymbol', 'textDocument/foldingRange', 'textDocument/semanticTokens/full',
                          'textDocument/documentLink']) {
      const [a, b] = await Promise.all([small, whole].map((c) => c.request(method, { textDocument: { uri } })));
      if (method.endsWith('full')) assert.deepEqual(a.data, b.data, `${where}: ${method}`);
      else assert.deepEqual(a, b, `${where}: ${method}`);
    }
  };
  for (let version = 2; version < 1500; version++) {
    const range = positionsOf(text);
    // An editor's positions never fall inside a surrogate pair or a CR LF.
    const mid = (at) => at > 0 && at < text.length && (/[\uDC00-\uDFFF]/.test(text[at]) || text.slice(at - 1, at + 1) === '\r\n');
    let begin = next(text.length + 1);
    let end = Math.min(text.length, begin + (next(3) === 0 ? next(40) : 0));
    if (mid(begin)) begin--;
    if (mid(end)) end++;
    const insert = next(4) === 0 ? '' : random(1 + next(4));
    const changes = [{ range: range(begin, end), text: insert }];
    text = text.slice(0, begin) + insert + text.slice(end);
    const [a, b] = await Promise.all([change(small, version, changes), change(whole, version, changes)]);
    const where = `after edit ${version}: ${JSON.stringify(text)}`;
    assert.deepEqual(shape(a), expectedDiagnostics(text), where);
    assert.deepEqual(shape(b), shape(a), where);
    if (version % 10 === 0) {
      await compare(version, where);
      // The preview in pieces is the preview; pieces the client has come without their HTML.
      const { pieces } = await small.request('vorn/previewPieces', { textDocument: { uri } });
      assert.equal(joinPieces(pieces), renderHtml(text, { sourcepos: true }), where);
      mostPieces = Math.max(mostPieces, pieces.length);
      const known = new Map(pieces.map((p) => [p.id, p.html]));
      const again = await small.request('vorn/previewPieces', { textDocument: { uri }, have: [...known.keys()] });
      assert.ok(again.pieces.every((p) => p.html === undefined), where);
      assert.equal(joinPieces(again.pieces, known), renderHtml(text, { sourcepos: true }), where);
    }
  }
  assert.ok(mostPieces >= 4, `the preview came in ${mostPieces} pieces at most`);
  } finally {
    await Promise.all([small.close(), whole.close()]);
  }
});

test('vorn-language-server installs from its folder with npm, offline, and answers', async () => {
  const { execFileSync } = await import('node:child_process');
  const { mkdtempSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const prefix = mkdtempSync(join(tmpdir(), 'vorn-ls-'));
  try {
    execFileSync('npm', ['install', '--global', '--offline', '--no-audit', '--no-fund', '--prefix', prefix,
                         fileURLToPath(new URL('..', import.meta.url))], { stdio: 'pipe' });
    const bin = join(prefix, 'bin', 'vorn-language-server');
    assert.match(execFileSync(bin, ['--version']).toString(), /^vorn-language-server \d+\.\d+\.\d+\n$/);
    const client = new Client(bin, ['--stdio']);
    await client.initialize({});
    assert.equal((await open(client, 'a **b\n')).length, 1);
    await client.close();
  } finally {
    rmSync(prefix, { recursive: true, force: true });
  }
});
