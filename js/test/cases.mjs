// The repository's case files, read for the JavaScript tests: the documents
// of the conformance cases, and the rendering cases with what they expect.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const casesDir = fileURLToPath(new URL('../../tests/cases/', import.meta.url));
const escapes = { '\\': '\\', '"': '"', n: '\n', r: '\r', t: '\t' };

// The quoted strings of an `in:` line, joined, as UTF-8 bytes.
function unquote(rest, where) {
  const bytes = [];
  for (const m of rest.matchAll(/"((?:[^"\\]|\\.)*)"/g)) {
    const s = m[1];
    for (let i = 0; i < s.length;) {
      if (s[i] !== '\\') {
        const cp = s.codePointAt(i);
        bytes.push(...Buffer.from(String.fromCodePoint(cp)));
        i += cp > 0xffff ? 2 : 1;
      } else if (s[i + 1] === 'x') {
        bytes.push(parseInt(s.slice(i + 2, i + 4), 16));
        i += 4;
      } else if (s[i + 1] in escapes) {
        bytes.push(escapes[s[i + 1]].charCodeAt(0));
        i += 2;
      } else {
        throw new Error(`${where}: unknown escape`);
      }
    }
  }
  return Uint8Array.from(bytes);
}

/** Every case of a file: {where, name, input (bytes), options, html, json, text}. */
export function readCases(file) {
  const path = casesDir + file;
  const cases = [];
  readFileSync(path, 'utf8').split('\n').forEach((line, i) => {
    const where = `${path}:${i + 1}`;
    const m = /^([a-z]+):(?: (.*))?$/.exec(line);
    if (!m) return;
    const [, key, value = ''] = m;
    if (key === 'case') return cases.push({ where, name: value, options: {} });
    const c = cases.at(-1);
    if (key === 'in') {
      c.input = unquote(value, where);
    } else if (key === 'html' || key === 'json' || key === 'text') {
      c[key] = value === '(none)' ? '' : (c[key] ?? '') + value + '\n';
    } else if (key === 'options') {
      for (const word of value.split(' ').filter(Boolean)) c.options[word] = true;
    } else if (key === 'title' || key === 'css' || key === 'lang') {
      c.options[key] = value;
    }
  });
  return cases;
}
