// A document as the server holds it: its text in chunks that each start where
// no block is open, so that each chunk reads alone exactly as it reads in the
// whole text. The reading is line-local but for code, note and warning
// blocks; a chunk's checks and outline are therefore its own, and an edit
// reads again only the chunk it falls in (and the chunks a block it opens now
// takes, the worst case).

import { check, outline, type Finding, type OutlineObject } from 'vorn';

/** Where a chunk lies in the document: its index, its first line, its first offset. */
export interface ChunkPlace {
  chunk: Chunk;
  index: number;
  line: number;
  offset: number;
}

export class Chunk {
  text: string;
  /** Offsets of the chunk's line starts; the first is 0. */
  private starts: number[] | null = null;
  /** Every check's findings (none ignored), offsets within the chunk. */
  findings: Finding[] | null = null;
  /** The outline, offsets within the chunk. */
  private objects: OutlineObject[] | null = null;
  /** What the features derive from this chunk's reading, dropped with it. */
  derived = new Map<string, unknown>();

  constructor(text: string) {
    this.text = text;
  }

  set(text: string): void {
    this.text = text;
    this.starts = null;
    this.findings = null;
    this.objects = null;
    this.derived.clear();
  }

  /** Where the chunk's lines start: the protocol ends a line at "\n", "\r\n" or "\r" alike. */
  lineStarts(): number[] {
    if (this.starts === null) {
      const starts = [0];
      const t = this.text;
      const breaks = /\r\n?|\n/g;
      for (let m = breaks.exec(t); m !== null; m = breaks.exec(t)) starts.push(m.index + m[0].length);
      this.starts = starts;
    }
    return this.starts;
  }

  /** Lines that start in this chunk: past a final line break, the next chunk's line starts. */
  get lineCount(): number {
    const starts = this.lineStarts();
    return starts[starts.length - 1] === this.text.length && starts.length > 1 ? starts.length - 1 : starts.length;
  }

  /** Where line `line` of the chunk ends, before its line break. */
  lineEnd(line: number): number {
    const starts = this.lineStarts();
    if (line + 1 >= starts.length) return this.text.length;
    const next = starts[line + 1];
    return next - (this.text.charCodeAt(next - 1) === 10 && this.text.charCodeAt(next - 2) === 13 ? 2 : 1);
  }

  /** Line `line` of the chunk, without its line break. */
  lineText(line: number): string {
    return this.text.slice(this.lineStarts()[line], this.lineEnd(line));
  }

  outline(): OutlineObject[] {
    // A text the scan refuses has no outline; its checks say why.
    this.objects ??= invalidAt(this.text) === -1 ? outline(this.text) : [];
    return this.objects;
  }

  /** Takes `objects` as the outline: a chunk cut from a larger one that was read. */
  setOutline(objects: OutlineObject[]): void {
    this.objects = objects;
  }

  /** The line of the chunk that offset `at` is on. */
  lineOf(at: number): number {
    return lastAtMost(this.lineStarts(), at);
  }
}

/** The index of the last of the sorted `values` that is at most `x` (0 when none is). */
export function lastAtMost(values: readonly number[], x: number): number {
  let lo = 0;
  let hi = values.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (values[mid] <= x) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The objects that span lines: code, note and warning blocks. */
export const BLOCKS: ReadonlySet<string> = new Set(['CODEBLOCK', 'NOTE', 'WARNING']);

export class VornDocument {
  chunks: Chunk[];
  version: number;
  /** The chunks' first lines and offsets, or null when an edit changed them. */
  private firstLines: number[] | null = null;
  private firstOffsets: number[] | null = null;

  /**
   * `chunkSize`: about how many UTF-16 units a chunk holds; a chunk that a
   * block made larger than four times that is cut again once it reads
   * closed.
   */
  constructor(text: string, version: number, readonly chunkSize = 16384) {
    this.version = version;
    this.chunks = [];
    this.replaceAll(text);
  }

  get text(): string {
    return this.chunks.map((c) => c.text).join('');
  }

  replaceAll(text: string): void {
    // Cut at line ends; analyse() joins what a block spans.
    const chunks: Chunk[] = [];
    let at = 0;
    while (text.length - at > this.chunkSize) {
      const cut = this.cutAfter(text, at + this.chunkSize);
      if (cut === -1) break;
      chunks.push(new Chunk(text.slice(at, cut)));
      at = cut;
    }
    chunks.push(new Chunk(text.slice(at)));
    this.chunks = chunks;
    this.changed();
  }

  /**
   * The first line start after offset `from` where a chunk may start, or -1:
   * after an empty line where one comes within half a chunk, so that the
   * preview's pieces (which meet only there) are about as small as chunks.
   */
  private cutAfter(text: string, from: number): number {
    const empty = /\n\r?\n/g;
    empty.lastIndex = from;
    for (let m = empty.exec(text); m !== null && m.index < from + (this.chunkSize >> 1); m = empty.exec(text)) {
      const cut = m.index + m[0].length;
      if (cut < text.length && text.charCodeAt(cut) !== 0xfeff) return cut;
      empty.lastIndex = m.index + 1;
    }
    for (let nl = text.indexOf('\n', from); nl !== -1 && nl + 1 < text.length; nl = text.indexOf('\n', nl + 1)) {
      // A byte-order mark is dropped only at the very start of a text:
      // a chunk that began with one would read differently.
      if (text.charCodeAt(nl + 1) !== 0xfeff) return nl + 1;
    }
    return -1;
  }

  private changed(): void {
    this.firstLines = null;
    this.firstOffsets = null;
  }

  private places(): [number[], number[]] {
    if (this.firstLines === null || this.firstOffsets === null) {
      const lines: number[] = [];
      const offsets: number[] = [];
      let line = 0;
      let offset = 0;
      for (const c of this.chunks) {
        lines.push(line);
        offsets.push(offset);
        line += c.lineCount;
        offset += c.text.length;
      }
      this.firstLines = lines;
      this.firstOffsets = offsets;
    }
    return [this.firstLines, this.firstOffsets];
  }

  /** Every chunk with its place, in order. */
  *each(): Generator<ChunkPlace> {
    for (let i = 0; i < this.chunks.length; i++) yield this.place(i);
  }

  get lineCount(): number {
    const [lines] = this.places();
    const last = this.chunks[this.chunks.length - 1];
    // A text that ends with a line feed has an empty last line.
    return lines[lines.length - 1] + last.lineStarts().length;
  }

  /** The chunk that line `line` starts in (the last one for a line past the end). */
  chunkOfLine(line: number): ChunkPlace {
    return this.place(lastAtMost(this.places()[0], line));
  }

  /** The chunk that document offset `at` lies in (an offset at a chunk's start: that chunk). */
  chunkOfOffset(at: number): ChunkPlace {
    return this.place(lastAtMost(this.places()[1], at));
  }

  private place(i: number): ChunkPlace {
    const [lines, offsets] = this.places();
    return { chunk: this.chunks[i], index: i, line: lines[i], offset: offsets[i] };
  }

  /**
   * Replaces document offsets [begin, end) with `text`: the chunks it spans
   * become one, which alone reads again.
   */
  edit(begin: number, end: number, text: string): void {
    const first = this.chunkOfOffset(begin);
    const last = end > begin ? this.chunkOfOffset(end - 1) : first;
    if (last.index > first.index) this.join(first.index, last.index);
    const c = this.chunks[first.index];
    c.set(c.text.slice(0, begin - first.offset) + text + c.text.slice(end - first.offset));
    this.changed();
    this.mend(first.index);
  }

  /** Makes chunks first..last one. */
  private join(first: number, last: number): void {
    const joined = this.chunks.slice(first, last + 1).map((c) => c.text).join('');
    this.chunks.splice(first + 1, last - first);
    this.chunks[first].set(joined);
    this.changed();
  }

  /** Keeps each chunk starting a line, and none but the first starting with a byte-order mark. */
  private mend(i: number): void {
    if (i + 1 < this.chunks.length && !this.chunks[i].text.endsWith('\n')) this.join(i, i + 1);
    if (i > 0 && (this.chunks[i].text.length === 0 || this.chunks[i].text.charCodeAt(0) === 0xfeff)) {
      this.join(i - 1, i);
      i--;
    }
    if (this.chunks.length > 1 && this.chunks[i].text.length === 0) {
      this.chunks.splice(i, 1);
      this.changed();
    }
  }

  /**
   * Reads every chunk that changed: its checks, then, where a block it
   * opens is still open at its end, it takes the chunks after it (as many
   * again as it holds, so that a long block costs a linear number of reads),
   * until the block closes or the text ends; a chunk grown large is cut
   * again where no block is open. Returns how many UTF-16 units it read.
   */
  analyse(): number {
    let read = 0;
    for (let i = 0; i < this.chunks.length; i++) {
      let c = this.chunks[i];
      while (c.findings === null) {
        c.findings = readChecks(c.text);
        read += c.text.length;
        if (i + 1 < this.chunks.length && c.findings.some((f) => f.code === 'unclosed-block')) {
          let last = i + 1;
          for (let size = this.chunks[last].text.length; last + 1 < this.chunks.length && size < c.text.length; ) {
            size += this.chunks[++last].text.length;
          }
          this.join(i, last);
          c = this.chunks[i];
        }
      }
      if (c.text.length > 4 * this.chunkSize && c.derived.get('uncut') !== true) this.split(i);
    }
    return read;
  }

  /** Cuts chunk `i` (read closed) into pieces of about chunkSize where no block is open. */
  private split(i: number): void {
    const c = this.chunks[i];
    const objects = c.outline();
    const text = c.text;
    const cuts: number[] = [];
    let block = 0;
    const blocks = objects.filter((o) => BLOCKS.has(o.type));
    for (let at = this.chunkSize; at < text.length; ) {
      const cut = this.cutAfter(text, at);
      if (cut === -1) break;
      while (block < blocks.length && blocks[block].end <= cut) block++;
      if (block < blocks.length && blocks[block].begin < cut) {
        at = blocks[block].end;  // inside a block: past it
        continue;
      }
      if (text.length - cut < this.chunkSize / 2) break;
      cuts.push(cut);
      at = cut + this.chunkSize;
    }
    if (cuts.length === 0) {
      // One long block: it stays whole until it changes, not looked at again each time.
      c.derived.set('uncut', true);
      return;
    }
    const findings = [...(c.findings ?? [])].sort((a, b) => a.begin - b.begin);
    const pieces: Chunk[] = [];
    let from = 0;
    let f = 0;
    let o = 0;
    for (const to of [...cuts, text.length]) {
      const piece = new Chunk(text.slice(from, to));
      // The pieces' findings and outline are the whole's, moved: each piece
      // starts where no block is open, so it reads alone as it read there.
      const mine: Finding[] = [];
      for (; f < findings.length && findings[f].begin < to; f++) mine.push(moveFinding(findings[f], -from));
      piece.findings = mine;
      const own: OutlineObject[] = [];
      for (; o < objects.length && objects[o].begin < to; o++) {
        own.push({ ...objects[o], begin: objects[o].begin - from, end: objects[o].end - from });
      }
      piece.setOutline(own);
      pieces.push(piece);
      from = to;
    }
    this.chunks.splice(i, 1, ...pieces);
    this.changed();
  }
}

function moveFinding(f: Finding, by: number): Finding {
  return {
    ...f,
    begin: f.begin + by,
    end: f.end + by,
    fixes: f.fixes.map((x) => ({ ...x, begin: x.begin + by, end: x.end + by })),
  };
}

const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

/** Where `text` holds what no renderer takes (a NUL, a lone surrogate), or -1. */
function invalidAt(text: string): number {
  const nul = text.indexOf('\0');
  const lone = text.isWellFormed?.() ?? !loneSurrogate.test(text) ? -1 : text.search(loneSurrogate);
  return nul === -1 ? lone : lone === -1 ? nul : Math.min(nul, lone);
}

/**
 * The checks of `text`; a text the renderers refuse gets one error where
 * they stop, instead, so that the writer sees why nothing renders.
 */
function readChecks(text: string): Finding[] {
  const bad = invalidAt(text);
  if (bad === -1) return check(text);
  const what = text.charCodeAt(bad) === 0 ? 'a NUL character' : 'a lone surrogate';
  return [{
    code: 'invalid-text' as Finding['code'],
    severity: 'error',
    message: `the text holds ${what} here: no renderer takes it, so nothing of the document renders`,
    begin: bad,
    end: bad + 1,
    line: 0,
    column: 0,
    end_line: 0,
    end_column: 0,
    fixes: [{ title: 'remove it', begin: bad, end: bad + 1, text: '' }],
  }];
}
