// The HTML preview in pieces, for a page that keeps what it has: the
// renderer starts afresh after an empty line where no block is open, so the
// document's HTML is its pieces' HTML one after the other, each piece
// rendered alone (its data-sourcepos counted from the piece's start). A
// piece is a run of chunks that meet at such lines; it keeps its HTML until
// one of its chunks changes.

import { renderHtml } from 'vorn';
import type { Chunk, VornDocument } from './document.js';
import type { Encoding } from './positions.js';

interface Rendered {
  chunks: Chunk[];
  texts: string[];
  id: number;
  html: string;
}

export interface PreviewPiece {
  /** Stays the same while the piece's text does. */
  id: number;
  /** Where the piece starts in the document (UTF-16 units, or bytes with UTF-8): its positions count from here. */
  base: number;
  /** The piece's HTML; left out where the caller said it has this piece. */
  html?: string;
}

/** Whether a chunk's last line is empty: the line after it starts a piece. */
function endsWithEmptyLine(text: string): boolean {
  return text === '\n' || text === '\r\n' || text.endsWith('\n\n') || text.endsWith('\n\r\n');
}

const encoder = new TextEncoder();

export class PreviewPieces {
  private nextId = 1;

  pieces(doc: VornDocument, encoding: Encoding, have: ReadonlySet<number>): PreviewPiece[] {
    const out: PreviewPiece[] = [];
    const runs: Chunk[][] = [];
    for (const c of doc.chunks) {
      if (runs.length === 0 || endsWithEmptyLine(runs[runs.length - 1].at(-1)!.text)) runs.push([c]);
      else runs[runs.length - 1].push(c);
    }
    let base = 0;
    for (const run of runs) {
      const r = this.rendered(run, encoding);
      out.push(have.has(r.id) ? { id: r.id, base } : { id: r.id, base, html: r.html });
      for (const c of run) base += encoding === 'utf-16' ? c.text.length : bytesOf(c);
    }
    return out;
  }

  private rendered(run: Chunk[], encoding: Encoding): Rendered {
    const key = `preview:${encoding}`;
    const kept = run[0].derived.get(key) as Rendered | undefined;
    if (kept && kept.chunks.length === run.length && kept.chunks.every((c, i) => c === run[i] && c.text === kept.texts[i])) {
      return kept;
    }
    const text = run.map((c) => c.text).join('');
    const html = renderHtml(encoding === 'utf-16' ? text : encoder.encode(text), { sourcepos: true });
    const r = { chunks: run, texts: run.map((c) => c.text), id: this.nextId++, html };
    run[0].derived.set(key, r);
    return r;
  }
}

function bytesOf(c: Chunk): number {
  let n = c.derived.get('bytes') as number | undefined;
  if (n === undefined) {
    n = encoder.encode(c.text).length;
    c.derived.set('bytes', n);
  }
  return n;
}
