// The package against the C++ core and the vorn-render tool: the conformance
// cases through parse, the rendering cases through renderHtml and
// renderText, the errors, and memory over many calls and a large document.
//
//   VORN_RENDER=../out/vorn-render node --test test/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { memoryUsage, parse, renderHtml, renderText, version } from '../dist/vorn.js';
import { readCases } from './cases.mjs';

const tool = process.env.VORN_RENDER ?? fileURLToPath(new URL('../../out/vorn-render', import.meta.url));
const decoder = new TextDecoder();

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
                  'é', '\u2028', '😀', 'javascript:'];
  let seed = 20261215;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let n = 0; n < 150; n++) {
    let s = '';
    for (let k = next() % 50; k > 0; k--) s += pieces[next() % pieces.length];
    documents.push([`random document ${n}`, new TextEncoder().encode(s)]);
  }
}

test('parse gives the objects of the C++ core', () => {
  for (const [where, input] of documents) {
    for (const sourcepos of [false, true]) {
      const lines = vornRender(input, sourcepos ? ['-t', 'json', '--sourcepos'] : ['-t', 'json']);
      const expected = lines === '' ? [] : lines.slice(0, -1).split('\n').map((l) => JSON.parse(l));
      assert.deepEqual(parse(input, { sourcepos }), expected, where);
      assert.deepEqual(parse(decoder.decode(input), { sourcepos }), expected, `${where} (string)`);
    }
  }
});

test('renderHtml and renderText write what vorn-render writes', () => {
  for (const [where, input] of documents) {
    assert.equal(renderHtml(input), vornRender(input, []), where);
    assert.equal(renderHtml(decoder.decode(input), { sourcepos: true }), vornRender(input, ['--sourcepos']), where);
    assert.equal(renderText(input), vornRender(input, ['-t', 'text']), where);
  }
});

test('the rendering cases', () => {
  for (const c of readCases('rendering.txt')) {
    const text = decoder.decode(c.input);
    if (c.html !== undefined) assert.equal(renderHtml(text, c.options), c.html, `${c.where} ${c.name}`);
    if (c.text !== undefined) assert.equal(renderText(c.input), c.text, `${c.where} ${c.name}`);
    if (c.json !== undefined) {
      const expected = c.json === '' ? [] : c.json.slice(0, -1).split('\n').map((l) => JSON.parse(l));
      assert.deepEqual(parse(text, c.options), expected, `${c.where} ${c.name}`);
    }
  }
});

test('ill-formed input throws a TypeError naming the offset, never a replacement', () => {
  const cases = [
    [() => renderHtml('ab\uD800c'), /lone surrogate at index 2/],
    [() => renderHtml('\uDC00'), /lone surrogate at index 0/],
    [() => parse('x\uDBFF'), /lone surrogate at index 1/],
    [() => renderText('é\0'), /NUL character at index 1/],
    [() => renderHtml(new Uint8Array([0x61, 0x62, 0xC3, 0x28])), /not well-formed UTF-8 at byte offset 2/],
    [() => parse(new Uint8Array([0xED, 0xA0, 0x80])), /not well-formed UTF-8 at byte offset 0/],
    [() => renderText(new Uint8Array([0x61, 0x00])), /NUL byte at byte offset 1/],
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
