// createStream: after every piece, committed + tail is the rendering of the
// text so far; at the end, the committed output is the rendering of the
// whole text. Strings cut inside surrogate pairs, bytes cut inside
// characters, one unit at a time and at random places, in every format.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStream, parse, renderHtml, renderJson, renderText } from '../dist/vorn.js';
import { readCases } from './cases.mjs';

const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

// The one-shot rendering to compare with, in the stream's format.
function whole(text, options) {
  if (options.format === 'text') return renderText(text, options);
  if (options.format === 'json') return parse(text, options);
  return renderHtml(text, options);
}
function shown(output, options) {
  if (options.format !== 'json') return output;
  return output === '' ? [] : output.slice(0, -1).split('\n').map((line) => JSON.parse(line));
}

// The longest prefix of the first `n` units that ends on a whole character.
function wholePrefix(text, n) {
  if (typeof text === 'string') {
    const c = text.charCodeAt(n - 1);
    return text.slice(0, c >= 0xd800 && c <= 0xdbff ? n - 1 : n);
  }
  while (n < text.length && (text[n] & 0xc0) === 0x80) n--;
  return text.subarray(0, n);
}

function checkStream(text, options, sizes) {
  const stream = createStream(options);
  let committed = '';
  let at = 0;
  while (at < text.length) {
    const n = Math.max(1, sizes());
    const piece = typeof text === 'string' ? text.slice(at, at + n) : text.subarray(at, at + n);
    const r = stream.push(piece);
    at = Math.min(at + n, text.length);
    committed += r.committed;
    assert.deepEqual(shown(committed + r.tail, options), whole(wholePrefix(text, at), options),
      `${JSON.stringify(options)} after ${at} of ${JSON.stringify(typeof text === 'string' ? text : decoder.decode(text))}`);
  }
  committed += stream.finish();
  assert.deepEqual(shown(committed, options), whole(text, options));
}

let seed = 7;
const random = (n) => {
  seed = (seed * 1103515245 + 12345) >>> 0;
  return (seed >>> 16) % n;
};

const FORMATS = [
  { format: 'html' }, { format: 'html', exact: true }, { format: 'html', sourcepos: true },
  { format: 'html', unsafe: true }, { format: 'text' }, { format: 'json' },
  { format: 'json', sourcepos: true, exact: true }, { format: 'text', links: true },
];

function randomDocuments(count) {
  const pieces = ['a', 'word ', ' ', 'é', '中', '😀', '🎉x', '*', '**', '_', '~~', '`', ':', ':smile:', '[',
    '](', ')', '[a](http://e.org/(p))', '\\', '\n', '\n', '\r\n', '\r', '# ', '\n```js\n', '\n:::\n',
    '\n!!!\n', '```', '\n![i](x.png)\n', '\n___\n', '<&"\'>', '\uFEFF', 'z'.repeat(70)];
  const docs = [];
  for (let d = 0; d < count; d++) {
    let doc = '';
    for (let k = random(40); k > 0; k--) doc += pieces[random(pieces.length)];
    docs.push(doc);
  }
  return docs;
}

test('random documents, strings and bytes, cut everywhere, in every format', () => {
  const encoder = new TextEncoder();
  for (const doc of randomDocuments(60)) {
    for (const options of FORMATS) {
      checkStream(doc, options, () => 1);
      checkStream(doc, options, () => 1 + random(9));
      checkStream(encoder.encode(doc), options, () => 1);
      checkStream(encoder.encode(doc), options, () => 1 + random(9));
    }
  }
});

test('the rendering cases, one unit at a time', () => {
  for (const c of readCases('rendering.txt')) {
    if (c.options.standalone || c.options.title || c.options.css || c.options.lang) continue;
    for (const format of ['html', 'text', 'json']) {
      const options = {
        format, sourcepos: c.options.sourcepos, unsafe: c.options.unsafe, exact: c.options.exact, links: c.options.links,
      };
      checkStream(c.input, options, () => 1);
      checkStream(decoder.decode(c.input), options, () => 1);
    }
  }
});

test('positions count what the pieces are: UTF-16 units of strings, bytes of Uint8Arrays', () => {
  const stream = createStream({ format: 'json', sourcepos: true });
  stream.push('😀 ');
  const rest = stream.push('*b*\n').committed + stream.finish();
  const italic = rest.split('\n').map((l) => l && JSON.parse(l)).find((o) => o.type === 'ITALIC');
  assert.deepEqual([italic.begin, italic.end], [3, 6]);
});

test('errors name the offset, line and column, stop the stream, and keep what was committed', () => {
  const nul = createStream();
  assert.equal(nul.push('one\ntw').committed, '<p>one');
  assert.throws(() => nul.push('o\0'), { name: 'TypeError', message: /NUL character at index 7 \(line 2, column 4\)/ });
  assert.throws(() => nul.push('more'), /NUL character at index 7/);
  assert.throws(() => nul.finish(), /NUL character at index 7/);

  const lone = createStream();
  lone.push('ab\uD83D');  // may be the first half of a pair
  assert.throws(() => lone.push('c'), { name: 'TypeError', message: /lone surrogate at index 2 \(line 1, column 3\)/ });
  const cut = createStream();
  cut.push('x\uD83D');
  assert.throws(() => cut.finish(), /lone surrogate at index 1 \(line 1, column 2\)/);

  const bytes = createStream({ format: 'text' });
  assert.equal(bytes.push(Uint8Array.of(0x61, 0x0a, 0xc3)).committed, 'a\n');
  assert.throws(() => bytes.push(Uint8Array.of(0x28)), { name: 'TypeError', message: /not well-formed UTF-8 at byte offset 2 \(line 2, column 1\)/ });
  const truncated = createStream();
  truncated.push(Uint8Array.of(0x61, 0xe2, 0x82));
  assert.throws(() => truncated.finish(), /not well-formed UTF-8 at byte offset 1 \(line 1, column 2\)/);
  const nulByte = createStream();
  assert.throws(() => nulByte.push(Uint8Array.of(0x61, 0)), /NUL byte at byte offset 1 \(line 1, column 2\)/);

  const mixed = createStream();
  mixed.push('a');
  assert.throws(() => mixed.push(Uint8Array.of(0x62)), /strings or Uint8Arrays, not both/);
  const done = createStream();
  assert.equal(done.finish(), '');
  assert.throws(() => done.push('x'), /finished/);
  assert.throws(() => createStream({ format: 'pdf' }), /format must be/);
  assert.throws(() => createStream().push(42), /string or a Uint8Array/);
});

test('a long open block streams: each line is committed once', () => {
  const stream = createStream();
  let committed = stream.push('```\n').committed;
  for (let i = 0; i < 2000; i++) {
    const r = stream.push(`line ${i}\n`);
    assert.equal(r.committed, `line ${i}\n`);
    assert.equal(r.tail, '</code></pre>\n');
    committed += r.committed;
  }
  committed += stream.finish();
  assert.equal(committed, renderHtml('```\n' + Array.from({ length: 2000 }, (_, i) => `line ${i}\n`).join('')));
});

// What a stream sent cannot be taken back, but it is finished: the output of
// a stream that stopped on a fault is the complete rendering of the text
// before it, the rest of it on the error first thrown.
test('a fault ends the output with the complete rendering of the text before it', () => {
  const cases = [
    [['ok line\nbad ', '\0 here\n'], 'ok line\nbad '],
    [['```\ncode\n', 'x\0'], '```\ncode\nx'],
    [['# T\n**b', '\uDC00'], '# T\n**b'],
    [['a\nb\uD83D'], 'a\nb'],  // a high surrogate at the end: found by finish
  ];
  for (const format of ['html', 'json', 'text']) {
    for (const [pieces, before] of cases) {
      const stream = createStream({ format });
      let out = '';
      let error = null;
      for (const p of [...pieces, null]) {
        try {
          out += p === null ? stream.finish() : stream.push(p).committed;
        } catch (e) {
          error = e;
          break;
        }
      }
      assert.ok(error instanceof TypeError, `${format} ${JSON.stringify(pieces)}`);
      const expected = format === 'html' ? renderHtml(before) : format === 'text' ? renderText(before) : renderJson(before);
      assert.equal(out + error.output, expected, `${format} ${JSON.stringify(pieces)}`);
      assert.throws(() => stream.finish(), (e) => e.output === undefined);
    }
  }
  // Bytes likewise: the character the bad byte cut off is not rendered.
  const bytes = createStream({ format: 'text' });
  const committed = bytes.push(Uint8Array.of(0x61, 0x0a, 0x62, 0xc3)).committed;
  assert.throws(() => bytes.push(Uint8Array.of(0x28)), (e) => committed + e.output === 'a\nb\n');
});
