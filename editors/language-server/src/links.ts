// What the markup under the cursor shows (an emoji, a link's address as the
// HTML writes it, or why it is dropped), and the document's links.

import { MarkupKind, type DocumentLink, type Hover } from 'vscode-languageserver';
import type { OutlineObject } from 'vorn';
import type { VornDocument } from './document.js';
import { PositionMapper, type Encoding } from './positions.js';

const WHAT: Record<string, string> = { URL: 'Link', IMAGE: 'Image', VIDEO: 'Video' };

function code(s: string): string {
  const ticks = /`+/g;
  let longest = 0;
  for (const m of s.matchAll(ticks)) longest = Math.max(longest, m[0].length);
  const fence = '`'.repeat(longest + 1);
  return `${fence}${longest > 0 ? ' ' : ''}${s}${longest > 0 ? ' ' : ''}${fence}`;
}

export function hover(doc: VornDocument, offset: number, encoding: Encoding): Hover | null {
  const place = doc.chunkOfOffset(offset);
  const local = offset - place.offset;
  // The innermost object: a header's inline objects come after it.
  let found: OutlineObject | undefined;
  for (const o of place.chunk.outline()) {
    if (o.begin > local) break;
    if (local < o.end && (o.type === 'EMOJI' || o.type === 'URL' || o.type === 'IMAGE' || o.type === 'VIDEO')) found = o;
  }
  if (found === undefined) return null;
  const o = found;
  const written = place.chunk.text.slice(o.begin, o.end);
  let value: string;
  if (o.type === 'EMOJI') {
    value = o.emoji !== null ? `${o.emoji} ${code(written)}` : `${code(written)} is no known emoji: it shows as typed.`;
  } else if (o.type === 'URL' || o.type === 'IMAGE' || o.type === 'VIDEO') {
    if (o.href !== null) {
      value = `${WHAT[o.type]} to ${code(o.href)}`;
    } else {
      const why = (place.chunk.findings ?? []).find((f) => f.code === 'dropped-url' && f.begin === o.begin);
      value = why ? `${why.message.charAt(0).toUpperCase()}${why.message.slice(1)}.`
                  : `This ${WHAT[o.type].toLowerCase()}'s address is dropped.`;
    }
  } else {
    return null;
  }
  return {
    contents: { kind: MarkupKind.Markdown, value },
    range: new PositionMapper(encoding).range(place, o.begin, o.end),
  };
}

/** Links whose address is kept, resolved against the document's own URI where they are relative. */
export function documentLinks(doc: VornDocument, uri: string, encoding: Encoding): DocumentLink[] {
  const out: DocumentLink[] = [];
  const positions = new PositionMapper(encoding);
  for (const place of doc.each()) {
    for (const o of place.chunk.outline()) {
      if (o.type !== 'URL' && o.type !== 'IMAGE' && o.type !== 'VIDEO') continue;
      if (o.href === null) continue;
      let target: string;
      try {
        target = new URL(o.href, uri).href;
      } catch {
        continue;
      }
      out.push({ range: positions.range(place, o.begin, o.end), target });
    }
  }
  return out;
}
