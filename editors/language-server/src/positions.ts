// Positions as the client counts them: a line, and a character in the
// session's encoding (UTF-16 code units unless the client offered UTF-8 or
// UTF-32). The document's offsets are UTF-16 code units, as JavaScript
// strings count.

import type { Position, Range } from 'vscode-languageserver';
import type { ChunkPlace, VornDocument } from './document.js';

export type Encoding = 'utf-16' | 'utf-8' | 'utf-32';

const ascii = /^[\x00-\x7f]*$/;

/** How many of the encoding's units `s.slice(0, end)` takes. */
export function unitsOf(s: string, end: number, encoding: Encoding): number {
  if (encoding === 'utf-16') return end;
  let n = 0;
  for (let i = 0; i < end; i++) {
    const c = s.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (encoding === 'utf-32') n += c >= 0xd800 && c <= 0xdbff ? (i++, 1) : 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff) n += (i++, 4);
    else n += 3;
  }
  return n;
}

/** The index into `s` that `units` of the encoding reach (clamped to `s`'s end). */
export function indexOf(s: string, units: number, encoding: Encoding): number {
  if (encoding === 'utf-16' || ascii.test(s)) return Math.min(units, s.length);
  let n = 0;
  let i = 0;
  while (i < s.length) {
    const c = s.charCodeAt(i);
    const pair = c >= 0xd800 && c <= 0xdbff && i + 1 < s.length;
    const w = encoding === 'utf-32' ? 1 : c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
    if (n + w > units) break;
    n += w;
    i += pair ? 2 : 1;
  }
  return i;
}

/** Turns offsets within chunks into positions, a line's text read once for all its offsets. */
export class PositionMapper {
  private lineKey = -1;
  private lineText = '';
  private isAscii = true;

  constructor(private readonly encoding: Encoding) {}

  /** The position of offset `at` of `place`'s chunk. */
  at(place: ChunkPlace, at: number): Position {
    const c = place.chunk;
    const line = c.lineOf(at);
    const start = c.lineStarts()[line];
    if (this.encoding === 'utf-16') return { line: place.line + line, character: at - start };
    const key = place.line + line;
    if (key !== this.lineKey) {
      this.lineKey = key;
      this.lineText = c.lineText(line);
      this.isAscii = ascii.test(this.lineText);
    }
    const character = this.isAscii ? at - start : unitsOf(this.lineText, at - start, this.encoding);
    return { line: key, character };
  }

  range(place: ChunkPlace, begin: number, end: number): Range {
    return { start: this.at(place, begin), end: this.at(place, end) };
  }
}

/** The document offset of a client's position (past a line's end: its end). */
export function offsetAt(doc: VornDocument, p: Position, encoding: Encoding): number {
  const line = Math.max(0, Math.min(p.line, doc.lineCount - 1));
  const place = doc.chunkOfLine(line);
  const c = place.chunk;
  const local = line - place.line;
  const starts = c.lineStarts();
  if (local >= starts.length) return place.offset + c.text.length;
  if (p.line > line) return place.offset + c.text.length;
  const text = c.lineText(local);
  return place.offset + starts[local] + indexOf(text, Math.max(0, p.character), encoding);
}
