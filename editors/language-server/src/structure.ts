// The document's structure from its outline: headers as symbols nested by
// level, and folding ranges for blocks and header sections.

import { FoldingRangeKind, SymbolKind, type DocumentSymbol, type FoldingRange } from 'vscode-languageserver';
import { BLOCKS, type Chunk, type ChunkPlace, type VornDocument } from './document.js';
import { PositionMapper, type Encoding } from './positions.js';

interface Header {
  line: number;  // within its chunk
  level: number;
  name: string;
  begin: number;
  end: number;
}

interface Block {
  line: number;
  endLine: number;
}


function headersOf(c: Chunk): Header[] {
  let headers = c.derived.get('headers') as Header[] | undefined;
  if (headers === undefined) {
    headers = [];
    for (const o of c.outline()) {
      if (o.type !== 'HEADER') continue;
      const line = c.lineOf(o.begin);
      // The name is the header's text as written, after "# ", "## " or "### ".
      const name = c.text.slice(o.begin + o.level + 1, o.end).trim();
      headers.push({ line, level: o.level, name: name === '' ? '(empty header)' : name, begin: o.begin, end: o.end });
    }
    c.derived.set('headers', headers);
  }
  return headers;
}

function blocksOf(c: Chunk): Block[] {
  let blocks = c.derived.get('blocks') as Block[] | undefined;
  if (blocks === undefined) {
    blocks = [];
    for (const o of c.outline()) {
      if (!BLOCKS.has(o.type)) continue;
      // A block's range ends with its closing line; one that never closes
      // ends with the text (after a final line feed: on the line before).
      let end = o.end;
      if (end > o.begin && (c.text.charCodeAt(end - 1) === 10 || c.text.charCodeAt(end - 1) === 13)) end--;
      blocks.push({ line: c.lineOf(o.begin), endLine: c.lineOf(end) });
    }
    c.derived.set('blocks', blocks);
  }
  return blocks;
}

interface PlacedHeader extends Header {
  docLine: number;
  place: ChunkPlace;
}

function allHeaders(doc: VornDocument): PlacedHeader[] {
  const out: PlacedHeader[] = [];
  for (const place of doc.each()) {
    for (const h of headersOf(place.chunk)) out.push({ ...h, docLine: place.line + h.line, place });
  }
  return out;
}

/**
 * The last line of the section that header `i` opens: before the next header
 * of its level or above, empty lines at its end left out; the document's
 * last line where none follows.
 */
function sectionEnd(doc: VornDocument, headers: PlacedHeader[], i: number, lastLine: number): number {
  let next = i + 1;
  while (next < headers.length && headers[next].level > headers[i].level) next++;
  let end = next < headers.length ? headers[next].docLine - 1 : lastLine;
  while (end > headers[i].docLine && lineIsBlank(doc, end)) end--;
  return end;
}

function lineIsBlank(doc: VornDocument, line: number): boolean {
  const place = doc.chunkOfLine(line);
  const local = line - place.line;
  if (local >= place.chunk.lineStarts().length) return true;
  return place.chunk.lineText(local).trim() === '';
}

export function documentSymbols(doc: VornDocument, encoding: Encoding): DocumentSymbol[] {
  const headers = allHeaders(doc);
  const positions = new PositionMapper(encoding);
  const lastLine = doc.lineCount - 1;
  const roots: DocumentSymbol[] = [];
  const stack: { level: number; symbol: DocumentSymbol }[] = [];
  headers.forEach((h, i) => {
    const selectionRange = positions.range(h.place, h.begin, h.end);
    const endLine = sectionEnd(doc, headers, i, lastLine);
    const endPlace = doc.chunkOfLine(endLine);
    const endLocal = endLine - endPlace.line;
    const starts = endPlace.chunk.lineStarts();
    const endOffset = endLocal < starts.length ? endPlace.chunk.lineEnd(endLocal) : endPlace.chunk.text.length;
    const symbol: DocumentSymbol = {
      name: h.name,
      detail: '#'.repeat(h.level),
      kind: SymbolKind.String,
      range: { start: selectionRange.start, end: positions.at(endPlace, endOffset) },
      selectionRange,
      children: [],
    };
    while (stack.length > 0 && stack[stack.length - 1].level >= h.level) stack.pop();
    (stack.length > 0 ? stack[stack.length - 1].symbol.children! : roots).push(symbol);
    stack.push({ level: h.level, symbol });
  });
  return roots;
}

export function foldingRanges(doc: VornDocument): FoldingRange[] {
  const out: FoldingRange[] = [];
  for (const place of doc.each()) {
    for (const b of blocksOf(place.chunk)) {
      if (b.endLine > b.line) out.push({ startLine: place.line + b.line, endLine: place.line + b.endLine });
    }
  }
  const headers = allHeaders(doc);
  const lastLine = doc.lineCount - 1;
  headers.forEach((h, i) => {
    const end = sectionEnd(doc, headers, i, lastLine);
    if (end > h.docLine) out.push({ startLine: h.docLine, endLine: end, kind: FoldingRangeKind.Region });
  });
  return out.sort((a, b) => a.startLine - b.startLine);
}
