// The preview: the server's HTML, replaced only where it changed. A block of
// the HTML is a top-level element, found by its data-sourcepos (only block
// elements carry one). After an edit the blocks before and after it read the
// same but for their positions, so blocks are compared without them, the
// changed run in the middle is parsed and swapped in, and the positions of
// every block are kept in an array for the cursor to follow.

const blockStart = /^<[a-z][a-z0-9]*\b[^>]*? data-sourcepos="(\d+)-(\d+)"/gm;

/** The HTML's top-level blocks: each one's HTML with its data-sourcepos taken out, and the positions. */
export function splitBlocks(html) {
  const starts = [];
  blockStart.lastIndex = 0;
  for (let m = blockStart.exec(html); m !== null; m = blockStart.exec(html)) {
    starts.push({ at: m.index, begin: Number(m[1]), end: Number(m[2]) });
  }
  return starts.map((s, i) => {
    const text = html.slice(s.at, i + 1 < starts.length ? starts[i + 1].at : html.length);
    const attr = text.indexOf(' data-sourcepos="');
    const close = text.indexOf('"', attr + 17);
    return { key: text.slice(0, attr) + text.slice(close + 1), begin: s.begin, end: s.end };
  });
}

export class Preview {
  constructor(element) {
    this.element = element;
    this.blocks = [];  // {key, begin, end, node}
    this.template = document.createElement('template');
    this.pieceBlocks = new Map();  // id -> its blocks, positions from the piece's start
    /** How many blocks the last update replaced (for tests and the page's status line). */
    this.replaced = 0;
  }

  /** The preview is `html`, the whole document's. */
  update(html) {
    this.pieceBlocks = new Map();
    this.apply(splitBlocks(html));
  }

  /** The ids of the pieces whose HTML the preview holds. */
  have() {
    return [...this.pieceBlocks.keys()];
  }

  /**
   * The preview is these pieces (vorn/previewPieces), in order: a piece that
   * comes without its HTML is one this preview holds; its positions count
   * from its `base`.
   */
  updatePieces(pieces) {
    const next = [];
    const kept = new Map();
    for (const { id, base, html } of pieces) {
      const blocks = html !== undefined ? splitBlocks(html) : this.pieceBlocks.get(id);
      kept.set(id, blocks);
      for (const b of blocks) next.push({ key: b.key, begin: b.begin + base, end: b.end + base });
    }
    this.pieceBlocks = kept;
    this.apply(next);
  }

  apply(next) {
    const old = this.blocks;
    let head = 0;
    while (head < old.length && head < next.length && old[head].key === next[head].key) head++;
    let tail = 0;
    while (tail < old.length - head && tail < next.length - head &&
           old[old.length - 1 - tail].key === next[next.length - 1 - tail].key) tail++;
    const middle = next.slice(head, next.length - tail);
    this.template.innerHTML = middle.map((b) => b.key).join('');
    const nodes = [...this.template.content.children];
    const before = old.length - tail < old.length ? old[old.length - tail].node : null;
    for (const b of old.slice(head, old.length - tail)) b.node.remove();
    for (const n of nodes) this.element.insertBefore(n, before);
    this.replaced = nodes.length;
    const blocks = new Array(next.length);
    for (let i = 0; i < head; i++) blocks[i] = { ...next[i], node: old[i].node };
    middle.forEach((b, i) => { blocks[head + i] = { ...b, node: nodes[i] }; });
    for (let i = 0; i < tail; i++) {
      const j = next.length - tail + i;
      blocks[j] = { ...next[j], node: old[old.length - tail + i].node };
    }
    this.blocks = blocks;
  }

  /** The block that holds offset `at` of the text (or the last one before it). */
  blockAt(at) {
    let lo = 0;
    let hi = this.blocks.length - 1;
    if (hi < 0) return null;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.blocks[mid].begin <= at) lo = mid;
      else hi = mid - 1;
    }
    return this.blocks[lo];
  }

  /** Scrolls the preview so that the block of offset `at` is in view, at the cursor's height where it can. */
  follow(at, fraction = 0.3) {
    const block = this.blockAt(at);
    if (!block) return;
    const box = this.element.getBoundingClientRect();
    const place = block.node.getBoundingClientRect();
    const target = this.element.scrollTop + (place.top - box.top) - box.height * fraction;
    this.element.scrollTop = Math.max(0, target);
  }
}
