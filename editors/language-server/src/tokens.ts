// Semantic tokens: the scan's objects, so that highlighting is the
// renderer's reading exactly. Plain text has none; a header's inline objects
// split its token; a block gives one token a line.

import type { SemanticTokens, SemanticTokensDelta, SemanticTokensLegend } from 'vscode-languageserver';
import type { OutlineObject } from 'vorn';
import type { Chunk, VornDocument } from './document.js';
import { unitsOf, type Encoding } from './positions.js';

const TYPES = ['heading', 'bold', 'italic', 'emphasis', 'strikethrough', 'underline', 'code', 'codeBlock', 'note',
               'warning', 'emoji', 'link', 'image', 'video', 'rule'] as const;
const MODIFIERS = ['level1', 'level2', 'level3', 'unknown', 'dropped'] as const;

export const legend: SemanticTokensLegend = { tokenTypes: [...TYPES], tokenModifiers: [...MODIFIERS] };

const TYPE_OF: Record<string, number> = {
  HEADER: 0, BOLD: 1, ITALIC: 2, EMPHASIS: 3, STRIKETHROUGH: 4, UNDERLINE: 5, INLINECODE: 6, CODEBLOCK: 7, NOTE: 8,
  WARNING: 9, EMOJI: 10, URL: 11, IMAGE: 12, VIDEO: 13, HR: 14,
};

function modifiersOf(o: OutlineObject): number {
  if (o.type === 'HEADER') return 1 << (o.level - 1);
  if (o.type === 'EMOJI' && o.emoji === null) return 1 << 3;
  if ((o.type === 'URL' || o.type === 'IMAGE' || o.type === 'VIDEO') && o.href === null) return 1 << 4;
  return 0;
}

/** A chunk's tokens, five numbers each: line within the chunk, start, length, type, modifiers. */
function tokensOf(c: Chunk, encoding: Encoding): number[] {
  const key = `tokens:${encoding}`;
  let tokens = c.derived.get(key) as number[] | undefined;
  if (tokens !== undefined) return tokens;
  const out: number[] = [];
  const starts = c.lineStarts();
  const text = c.text;
  const put = (begin: number, end: number, type: number, mods: number) => {
    // One token a line of [begin, end), line breaks left out.
    for (let line = c.lineOf(begin); begin < end; line++) {
      const lineStart = starts[line];
      const to = Math.min(end, c.lineEnd(line));
      if (to > begin) {
        if (encoding === 'utf-16') {
          out.push(line, begin - lineStart, to - begin, type, mods);
        } else {
          const s = text.slice(lineStart, to);
          const from = unitsOf(s, begin - lineStart, encoding);
          out.push(line, from, unitsOf(s, s.length, encoding) - from, type, mods);
        }
      }
      begin = line + 1 < starts.length ? starts[line + 1] : end;
    }
  };
  const objects = c.outline();
  for (let i = 0; i < objects.length; i++) {
    const o = objects[i];
    if (o.type !== 'HEADER') {
      put(o.begin, o.end, TYPE_OF[o.type], modifiersOf(o));
      continue;
    }
    // The header around its inline objects.
    let at = o.begin;
    const mods = modifiersOf(o);
    while (i + 1 < objects.length && objects[i + 1].begin < o.end) {
      const inner = objects[++i];
      put(at, inner.begin, 0, mods);
      put(inner.begin, inner.end, TYPE_OF[inner.type], modifiersOf(inner));
      at = inner.end;
    }
    put(at, o.end, 0, mods);
  }
  c.derived.set(key, out);
  return out;
}

/** The tokens of lines [fromLine, toLine], encoded relative to each other as the protocol says. */
export function semanticTokens(doc: VornDocument, encoding: Encoding, fromLine = 0, toLine = Infinity): number[] {
  const data: number[] = [];
  let lastLine = 0;
  let lastStart = 0;
  for (const place of doc.each()) {
    if (place.line + place.chunk.lineCount <= fromLine && place.index + 1 < doc.chunks.length) continue;
    if (place.line > toLine) break;
    const t = tokensOf(place.chunk, encoding);
    for (let i = 0; i < t.length; i += 5) {
      const line = place.line + t[i];
      if (line < fromLine || line > toLine) continue;
      const start = t[i + 1];
      data.push(line - lastLine, line === lastLine ? start - lastStart : start, t[i + 2], t[i + 3], t[i + 4]);
      lastLine = line;
      lastStart = start;
    }
  }
  return data;
}

/** The last full result sent for each document, for deltas. */
export class TokenResults {
  private last = new Map<string, { id: string; data: number[] }>();
  private next = 1;

  full(uri: string, data: number[]): SemanticTokens {
    const resultId = String(this.next++);
    this.last.set(uri, { id: resultId, data });
    return { resultId, data };
  }

  delta(uri: string, previousResultId: string, data: number[]): SemanticTokens | SemanticTokensDelta {
    const before = this.last.get(uri);
    if (before === undefined || before.id !== previousResultId) return this.full(uri, data);
    const old = before.data;
    // One edit: what lies between the common start and the common end.
    let start = 0;
    const common = Math.min(old.length, data.length);
    while (start < common && old[start] === data[start]) start++;
    let end = 0;
    while (end < common - start && old[old.length - 1 - end] === data[data.length - 1 - end]) end++;
    const resultId = String(this.next++);
    this.last.set(uri, { id: resultId, data });
    const edits = start === old.length && start === data.length ? []
      : [{ start, deleteCount: old.length - start - end, data: data.slice(start, data.length - end) }];
    return { resultId, edits };
  }

  forget(uri: string): void {
    this.last.delete(uri);
  }
}
