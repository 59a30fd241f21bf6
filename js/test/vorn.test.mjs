// The package against the C++ core and the vorn-render tool: the conformance
// cases through parse, the rendering cases through renderHtml and
// renderText, the errors, and memory over many calls and a large document.
//
//   VORN_RENDER=../out/vorn-render node --test test/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { check, createStream, emojis, memoryUsage, outline, parse, renderHtml, renderJson, renderText, version } from '../dist/vorn.js';
import { readCases } from './cases.mjs';

const tool = process.env.VORN_RENDER ?? fileURLToPath(new URL('../../out/vorn-render', import.meta.url));
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });  // keeps a leading byte-order mark

function vornRender(input, args) {
  const r = spawnSync(tool, args, { input });
  assert.equal(r.status, 0, `${tool} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.toString();
}

const documents = ['conformance.txt', 'regressions.txt', 'rendering.txt']
  .flatMap((f) => readCases(f))
  .map((c) => [c.where, c.input]);
// Random documents from the pieces markup is made of.
{
  const pieces = ['a', ' ', '*', '**', '~~', '__', '`', ':', 'smile', ':+1:', '[', '](', ')', '\\', '\n',
                  '\r\n', '# ', '![', '?[', '___\n', '```js\n', ':::\n', '!!!\n', '<', '&', '"', "'",
                  'é', '\u2028', '😀', 'javascript:', ' www.a.b', ' https://x.org/(a)', '.', '\\a', ' * '];
  let seed = 20261215;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let n = 0; n < 150; n++) {
    let s = '';
    for (let k = next() % 50; k > 0; k--) s += pieces[next() % pieces.length];
    documents.push([`random document ${n}`, new TextEncoder().encode(s)]);
  }
}

// The UTF-16 index of each byte offset of the UTF-8 `bytes` that starts a
// character (and of the end).
function utf16Indices(bytes) {
  const index = new Map();
  let units = 0;
  for (let i = 0; i <= bytes.length; i++) {
    if (i === bytes.length || (bytes[i] & 0xC0) !== 0x80) {
      index.set(i, units);
      units += bytes[i] >= 0xF0 ? 2 : 1;
    }
  }
  return index;
}

test('parse gives the objects of the C++ core, in both readings', () => {
  for (const [where, input] of documents) {
    for (const [sourcepos, exact] of [[false, false], [true, false], [false, true], [true, true]]) {
      const args = ['-t', 'json', ...(sourcepos ? ['--sourcepos'] : []), ...(exact ? ['--exact'] : [])];
      const lines = vornRender(input, args);
      const expected = lines === '' ? [] : lines.slice(0, -1).split('\n').map((l) => JSON.parse(l));
      assert.deepEqual(parse(input, { sourcepos, exact }), expected, where);
      // A string's positions are its own indices: the tool's byte offsets, counted in UTF-16.
      const index = utf16Indices(input);
      const inString = expected.map((o) => (sourcepos ? { ...o, begin: index.get(o.begin), end: index.get(o.end) } : o));
      assert.deepEqual(parse(decoder.decode(input), { sourcepos, exact }), inString, `${where} (string)`);
    }
  }
});

test('renderHtml and renderText write what vorn-render writes', () => {
  for (const [where, input] of documents) {
    assert.equal(renderHtml(input), vornRender(input, []), where);
    assert.equal(renderHtml(input, { sourcepos: true }), vornRender(input, ['--sourcepos']), where);
    const index = utf16Indices(input);
    const inString = vornRender(input, ['--sourcepos'])
      .replace(/data-sourcepos="(\d+)-(\d+)"/g, (_, b, e) => `data-sourcepos="${index.get(+b)}-${index.get(+e)}"`);
    assert.equal(renderHtml(decoder.decode(input), { sourcepos: true }), inString, `${where} (string)`);
    assert.equal(renderText(input), vornRender(input, ['-t', 'text']), where);
    assert.equal(renderHtml(input, { exact: true }), vornRender(input, ['--exact']), `${where} (exact)`);
    assert.equal(renderText(input, { exact: true }), vornRender(input, ['-t', 'text', '--exact']), `${where} (exact)`);
    assert.equal(renderText(input, { links: true }), vornRender(input, ['-t', 'text', '--links']), `${where} (links)`);
    assert.equal(renderJson(input), vornRender(input, ['-t', 'json']), `${where} (json)`);
    assert.equal(renderJson(input, { exact: true }), vornRender(input, ['-t', 'json', '--exact']), `${where} (json, exact)`);
  }
});

test('a string\'s positions slice it: text.slice(begin, end) is the object\'s source', () => {
  const widths = ['a', 'é', '中', '😀', '\u2028'];
  const pieces = [...widths, '*', '**', '`', ':smile:', '[l](', ')', '# ', '![', '```\n', ':::\n', '\n', '\r\n', ' '];
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let n = 0; n < 300; n++) {
    let text = '';
    for (let k = next() % 60; k > 0; k--) text += pieces[next() % pieces.length];
    const bytes = new TextEncoder().encode(text);
    const inBytes = parse(bytes, { sourcepos: true });
    const inString = parse(text, { sourcepos: true });
    assert.equal(inString.length, inBytes.length);
    inString.forEach((o, i) => {
      const source = decoder.decode(bytes.subarray(inBytes[i].begin, inBytes[i].end));
      assert.equal(text.slice(o.begin, o.end), source, `${JSON.stringify(text)}: object ${i}`);
    });
    // The same positions on the page's blocks.
    for (const [, b, e] of renderHtml(text, { sourcepos: true }).matchAll(/data-sourcepos="(\d+)-(\d+)"/g)) {
      assert.ok(+b <= +e && +e <= text.length, `${JSON.stringify(text)}: ${b}-${e}`);
      assert.notEqual(text.charCodeAt(+b) & 0xFC00, 0xDC00, 'a range never starts inside a pair');
    }
  }
});

test('lang: the page\'s language tag, checked', () => {
  assert.match(renderHtml('x', { standalone: true }), /<html lang="en">/);
  assert.match(renderHtml('x', { standalone: true, lang: 'pt-BR' }), /<html lang="pt-BR">/);
  for (const lang of ['', 'en us', 'en"><script>', 'e']) {
    if (lang === '') continue;  // empty: the default
    assert.throws(() => renderHtml('x', { standalone: true, lang }), (e) => e instanceof RangeError && /not a language tag/.test(e.message));
  }
});

test('the rendering cases', () => {
  for (const c of readCases('rendering.txt')) {
    // Positions in the expected output count bytes: those cases go in as bytes.
    const text = c.options.sourcepos ? c.input : decoder.decode(c.input);
    if (c.html !== undefined) assert.equal(renderHtml(text, c.options), c.html, `${c.where} ${c.name}`);
    if (c.text !== undefined) assert.equal(renderText(c.input, c.options), c.text, `${c.where} ${c.name}`);
    if (c.json !== undefined) {
      const expected = c.json === '' ? [] : c.json.slice(0, -1).split('\n').map((l) => JSON.parse(l));
      assert.deepEqual(parse(text, c.options), expected, `${c.where} ${c.name}`);
    }
  }
});

test('ill-formed input throws a TypeError naming the offset, never a replacement', () => {
  const cases = [
    [() => renderHtml('ab\uD800c'), /lone surrogate at index 2 \(line 1, column 3\)/],
    [() => renderHtml('\uDC00'), /lone surrogate at index 0 \(line 1, column 1\)/],
    [() => parse('😀\nx\uDBFF'), /lone surrogate at index 4 \(line 2, column 2\)/],
    [() => renderText('é\0'), /NUL character at index 1 \(line 1, column 2\)/],
    [() => renderText('a\r\n😀中\0'), /NUL character at index 6 \(line 2, column 3\)/],
    [() => renderHtml(new Uint8Array([0x61, 0x62, 0xC3, 0x28])), /not well-formed UTF-8 at byte offset 2 \(line 1, column 3\)/],
    [() => parse(new Uint8Array([0xED, 0xA0, 0x80])), /not well-formed UTF-8 at byte offset 0 \(line 1, column 1\)/],
    [() => renderText(new Uint8Array([0x61, 0x0A, 0xF0, 0x9F, 0x98, 0x80, 0x00])), /NUL byte at byte offset 6 \(line 2, column 2\)/],
    [() => renderHtml('# x', { title: 'a\uD800' }), /title holds a lone surrogate at index 1/],
    [() => renderHtml(42), /must be a string or a Uint8Array/],
    [() => renderHtml(null), /must be a string or a Uint8Array/],
    [() => renderHtml('x', 'standalone'), /options must be an object/],
  ];
  for (const [call, message] of cases) assert.throws(call, (e) => e instanceof TypeError && message.test(e.message));
  // A well-formed surrogate pair is one character, not an error.
  assert.equal(renderText('😀'), '😀\n');
  // Nothing is left behind by a refused call.
  assert.equal(renderText('ok'), 'ok\n');
});

test('a million calls leave the module\'s memory where it was', () => {
  const message = 'Hi **there**, see [the docs](https://example.org) :tada:\n';
  const bytes = new TextEncoder().encode(message);
  for (let i = 0; i < 1000; i++) renderHtml(message);
  const before = memoryUsage();
  for (let i = 0; i < 1_000_000; i++) {
    switch (i % 4) {
      case 0: renderHtml(bytes); break;
      case 1: renderText(message); break;
      case 2: renderHtml(message, { standalone: true, title: 'T', css: 'c.css' }); break;
      default: parse(message);
    }
    if (i % 100_000 === 0) assert.throws(() => renderHtml('\0'));
  }
  assert.deepEqual(memoryUsage(), before);
});

test('a 100 MB document renders', () => {
  const line = 'Prose with *some* markup, `code` and a [link](https://example.org) é 中 😀.\n';
  const count = Math.ceil(100e6 / Buffer.byteLength(line));
  const text = line.repeat(count);
  const html = renderHtml(text);
  assert.ok(html.startsWith('<p>Prose with <em>some</em> markup, <code>code</code> and a <a href="https://example.org">link</a>'));
  assert.ok(html.endsWith('😀.</p>\n'));
  assert.equal(renderText(text), 'Prose with some markup, code and a link é 中 😀.\n'.repeat(count));
});

test('version', () => assert.match(version, /^\d+\.\d+\.\d+$/));

test('check: the findings, positions in the units of what was passed', () => {
  const found = check('a **bold :smil:\n[x](javascript:alert(1))\n```py!\n');
  assert.deepEqual(found.map((f) => [f.code, f.severity]), [
    ['unclosed-span', 'warning'], ['unknown-emoji', 'warning'], ['dropped-url', 'warning'],
    ['fence-language', 'info'], ['unclosed-block', 'error'],
  ]);
  assert.match(found[1].message, /:smile:/);
  // A string counts UTF-16 code units (the emoji is two), bytes count bytes.
  for (const text of ['😀 **bold', new TextEncoder().encode('😀 **bold')]) {
    const [f] = check(text);
    const source = typeof text === 'string' ? text.slice(f.begin, f.end) : new TextDecoder().decode(text.slice(f.begin, f.end));
    assert.equal(source, '**');
    assert.equal(f.column, 3);
  }
  // A fix applied mends its finding.
  const text = 'see :smil: now\n';
  const [{ fixes: [fix] }] = check(text);
  assert.deepEqual(check(text.slice(0, fix.begin) + fix.text + text.slice(fix.end)), []);
  assert.deepEqual(check('a **b\n', { ignore: ['unclosed-span'] }), []);
  assert.throws(() => check('x', { ignore: ['nope'] }), /no check is called "nope"/);
  assert.throws(() => check('a\0b'), /NUL character at index 1/);
});

test('check agrees with vorn-render --check --format json on every document', () => {
  for (const [where, input] of documents) {
    const bytes = typeof input === 'string' ? new TextEncoder().encode(input) : input;
    const r = spawnSync(tool, ['--check', '--format', 'json', '--fail-on', 'info'], { input: bytes });
    assert.ok(r.status === 0 || r.status === 1, `${where}: ${r.stderr}`);
    const expected = r.stdout.toString().split('\n').filter(Boolean)
      .map((line) => { const { file, ...rest } = JSON.parse(line); return rest; });
    assert.deepEqual(check(bytes), expected, where);
  }
});

test('outline: the objects parse gives but plain characters and line breaks, on every document', () => {
  for (const [where, input] of documents) {
    let expected;
    try {
      expected = parse(input, { sourcepos: true }).filter((o) => o.type !== 'CHAR' && o.type !== 'NL');
    } catch {
      assert.throws(() => outline(input), TypeError, where);
      continue;
    }
    const found = outline(input);
    assert.deepEqual(found.map((o) => [o.type, o.begin, o.end]), expected.map((o) => [o.type, o.begin, o.end]), where);
    found.forEach((o, i) => { if (o.type === 'HEADER') assert.equal(o.level, expected[i].level, where); });
  }
});

test('outline: what an editor shows of each object, positions in the units of what was passed', () => {
  const text = '# é *a* :tada: :nope:\n```py! x\n```\n```js\n```\n[a](https://x.org/a b) [j](javascript:x) www.y.org\n![i](p.png)\n';
  const found = outline(text);
  assert.deepEqual(found.map((o) => o.type), ['HEADER', 'ITALIC', 'EMOJI', 'EMOJI', 'CODEBLOCK', 'CODEBLOCK', 'URL', 'URL', 'URL', 'IMAGE']);
  assert.deepEqual(found.slice(0, 4).map((o) => [o.begin, o.end, o.level ?? o.emoji]), [[0, 21, 1], [4, 7, undefined], [8, 14, '🎉'], [15, 21, null]]);
  assert.deepEqual(found.slice(4, 6).map((o) => o.language), ['', 'js']);
  // The address as the HTML writes it, or null where the HTML drops it.
  assert.deepEqual(found.slice(6).map((o) => o.href), ['https://x.org/a%20b', null, 'https://www.y.org', 'p.png']);
  assert.deepEqual(outline(new TextEncoder().encode('é *a*\n')).map((o) => [o.begin, o.end]), [[3, 6]]);
  assert.throws(() => outline('a\0b'), /NUL character at index 1/);
  const table = emojis();
  assert.ok(table.length > 1000 && table.some(([n, e]) => n === 'smile' && e === '😄'));
  assert.ok(table.every(([n], i) => i === 0 || table[i - 1][0] < n), 'sorted by name');
});

test('mergeText: each line\'s runs of CHAR objects as one TEXT object, in parse, renderJson and a stream', () => {
  for (const [where, input] of documents) {
    let chars;
    try {
      chars = parse(input, { sourcepos: true });
    } catch {
      continue;
    }
    const joined = [];
    for (const o of chars) {
      const last = joined.at(-1);
      if (o.type !== 'CHAR') joined.push(o);
      else if (last?.type === 'TEXT' && last.end === o.begin && last.open) Object.assign(last, { text: last.text + o.char, end: o.end });
      else joined.push({ type: 'TEXT', text: o.char, begin: o.begin, end: o.end, open: true });
      // A TEXT object takes only the characters that follow one another with no other object between.
      if (o.type !== 'CHAR' && last?.open) delete last.open;
    }
    for (const o of joined) delete o.open;
    assert.deepEqual(parse(input, { sourcepos: true, mergeText: true }), joined, where);
    const lines = renderJson(input, { mergeText: true });
    assert.equal(lines, joined.map(({ begin, end, ...o }) => `${JSON.stringify(o)}\n`).join('').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029'), where);
    const stream = createStream({ format: 'json', mergeText: true });
    let out = '';
    const bytes = typeof input === 'string' ? new TextEncoder().encode(input) : input;
    for (let i = 0; i < bytes.length; i += 3) out += stream.push(bytes.subarray(i, i + 3)).committed;
    assert.equal(out + stream.finish(), lines, where);
  }
});
