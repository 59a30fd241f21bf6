// The checks as diagnostics, and their fixes as quick fixes.
//
// A document's diagnostics go out whole after every change, so their cost
// must not grow with the document where the edit does not: each chunk keeps
// its diagnostics as JSON text with its line numbers left out, and a
// change writes again only the chunk it touched; the rest is joined, the
// lines added back.

import { CodeActionKind, type CodeAction, type CodeActionParams } from 'vscode-languageserver';
import type { Chunk, VornDocument } from './document.js';
import { offsetAt, PositionMapper, type Encoding } from './positions.js';

const SEVERITY = { error: 1, warning: 2, info: 3 } as const;

/** A chunk's diagnostics as JSON: `text[0] + line[0] + text[1] + ...`, lines counted from the chunk's first. */
interface Template {
  texts: string[];
  lines: number[];
}

function templateOf(c: Chunk, encoding: Encoding, ignore: ReadonlySet<string>, ignoreKey: string): Template {
  const key = `diagnostics:${encoding}:${ignoreKey}`;
  let t = c.derived.get(key) as Template | undefined;
  if (t !== undefined) return t;
  t = { texts: [''], lines: [] };
  const positions = new PositionMapper(encoding);
  // Positions within the chunk: a place at line 0, offset 0.
  const place = { chunk: c, index: 0, line: 0, offset: 0 };
  for (const f of c.findings ?? []) {
    if (ignore.has(f.code)) continue;
    const { start, end } = positions.range(place, f.begin, f.end);
    t.texts[t.texts.length - 1] += `${t.lines.length > 0 ? ',' : ''}{"range":{"start":{"line":`;
    t.lines.push(start.line, end.line);
    t.texts.push(`,"character":${start.character}},"end":{"line":`,
                 `,"character":${end.character}}},"severity":${SEVERITY[f.severity]},"code":"${f.code}",` +
                 `"source":"vorn","message":${JSON.stringify(f.message)}}`);
  }
  c.derived.set(key, t);
  return t;
}

/** A chunk's diagnostics as JSON with its lines filled in for its first line `base`. */
function chunkJson(c: Chunk, base: number, encoding: Encoding, ignore: ReadonlySet<string>, ignoreKey: string): string {
  const key = `diagnostics-json:${encoding}:${ignoreKey}`;
  const kept = c.derived.get(key) as { base: number; json: string } | undefined;
  if (kept !== undefined && kept.base === base) return kept.json;
  const t = templateOf(c, encoding, ignore, ignoreKey);
  let json = t.texts[0];
  for (let i = 0; i < t.lines.length; i++) json += String(base + t.lines[i]) + t.texts[i + 1];
  c.derived.set(key, { base, json });
  return json;
}

/** The document's diagnostics, but those whose code is in `ignore`, as the JSON text of their array. */
export function diagnosticsJson(doc: VornDocument, encoding: Encoding, ignore: ReadonlySet<string>): string {
  const ignoreKey = [...ignore].sort().join(',');
  const parts: string[] = [];
  for (const place of doc.each()) {
    const json = chunkJson(place.chunk, place.line, encoding, ignore, ignoreKey);
    if (json !== '') parts.push(json);
  }
  return `[${parts.join(',')}]`;
}

/**
 * The quick fixes of the diagnostics the client sends back: each is found
 * again among the document's findings (by its code and start), and its
 * fixes become edits of `uri`.
 */
export function quickFixes(doc: VornDocument, params: CodeActionParams, encoding: Encoding): CodeAction[] {
  if (params.context.only && !params.context.only.some((k) => CodeActionKind.QuickFix.startsWith(k))) return [];
  const actions: CodeAction[] = [];
  const positions = new PositionMapper(encoding);
  for (const d of params.context.diagnostics) {
    // Some clients hand back only a diagnostic's range, code and message.
    if (d.source !== undefined && d.source !== 'vorn') continue;
    const at = offsetAt(doc, d.range.start, encoding);
    const place = doc.chunkOfOffset(at);
    const finding = place.chunk.findings?.find((f) => f.code === d.code && f.begin === at - place.offset);
    finding?.fixes.forEach((fix, i) => {
      actions.push({
        title: fix.title,
        kind: CodeActionKind.QuickFix,
        diagnostics: [d],
        isPreferred: i === 0,
        edit: { changes: { [params.textDocument.uri]: [{ range: positions.range(place, fix.begin, fix.end), newText: fix.text }] } },
      });
    });
  }
  return actions;
}

/** JSON text that the server's own writer sends as it is. */
export class RawJson {
  constructor(readonly text: string) {}
}
