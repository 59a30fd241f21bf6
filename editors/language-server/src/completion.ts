// Completion: emoji names after ":" (the emoji shown; names that start with
// what was typed first, then those that hold its characters in order), and
// language words after a code fence.

import { CompletionItemKind, type CompletionItem, type CompletionList, type Position } from 'vscode-languageserver';
import { emojis } from 'vorn';
import { BLOCKS, type VornDocument } from './document.js';
import { unitsOf, type Encoding } from './positions.js';

/** Words a fence commonly names; any word of letters, digits and _ + - . # is taken. */
export const LANGUAGES = [
  'bash', 'c', 'clojure', 'cpp', 'csharp', 'css', 'dart', 'diff', 'dockerfile', 'elixir', 'erlang', 'go', 'graphql',
  'haskell', 'html', 'ini', 'java', 'javascript', 'js', 'json', 'jsx', 'julia', 'kotlin', 'latex', 'lua', 'makefile',
  'markdown', 'nix', 'objc', 'ocaml', 'perl', 'php', 'plaintext', 'powershell', 'python', 'py', 'r', 'ruby', 'rust',
  'scala', 'scss', 'shell', 'sh', 'sql', 'swift', 'toml', 'ts', 'tsx', 'typescript', 'vorn', 'xml', 'yaml', 'zig',
];

const MAX_ITEMS = 100;
const emojiName = /(?:^|[^A-Za-z0-9_+\-:])(:([A-Za-z0-9_+\-]*))$/;
const fenceWord = /^```([A-Za-z0-9_+\-.#]*)$/;

/** Whether `needle`'s characters all occur in `hay`, in order. */
function holdsInOrder(hay: string, needle: string): boolean {
  let j = 0;
  for (let i = 0; i < hay.length && j < needle.length; i++) if (hay[i] === needle[j]) j++;
  return j === needle.length;
}

export function complete(doc: VornDocument, position: Position, offset: number, encoding: Encoding): CompletionList | null {
  const place = doc.chunkOfOffset(offset);
  const c = place.chunk;
  const local = offset - place.offset;
  const line = c.lineOf(local);
  const lineStart = c.lineStarts()[line];
  const before = c.text.slice(lineStart, local);
  // Inside a block the text is raw (a code block's, a note's): no emoji there,
  // and only its opening line takes a language word.
  const block = c.outline().find((o) => BLOCKS.has(o.type) && o.begin <= local && local <= o.end);
  const onOpeningLine = block !== undefined && block.begin === lineStart;
  const range = (from: number, through = position) => ({
    start: { line: position.line, character: unitsOf(before, from, encoding) },
    end: through,
  });

  const fence = fenceWord.exec(before);
  if (fence && (block === undefined || (onOpeningLine && block.type === 'CODEBLOCK'))) {
    const typed = fence[1].toLowerCase();
    const items: CompletionItem[] = LANGUAGES.filter((w) => w.startsWith(typed)).map((w, i) => ({
      label: w,
      kind: CompletionItemKind.Keyword,
      detail: 'code block language',
      sortText: String(i).padStart(3, '0'),
      textEdit: { range: range(3), newText: w },
    }));
    return { isIncomplete: false, items };
  }
  if (block !== undefined) return null;

  const m = emojiName.exec(before);
  if (!m) return null;
  const typed = m[2].toLowerCase();
  const from = before.length - m[1].length;
  // Completing inside a name that is already closed replaces it through its ":".
  const rest = /^[A-Za-z0-9_+\-]*:/.exec(c.text.slice(local, c.lineEnd(line)));
  const through = rest ? { line: position.line, character: position.character + unitsOf(rest[0], rest[0].length, encoding) } : position;
  const table = emojis();
  const first: (readonly [string, string])[] = [];
  const then: (readonly [string, string])[] = [];
  for (const pair of table) {
    if (pair[0].startsWith(typed)) first.push(pair);
    else if (typed.length > 0 && holdsInOrder(pair[0], typed)) then.push(pair);
  }
  const chosen = first.concat(then);
  const items = chosen.slice(0, MAX_ITEMS).map(([name, emoji], i): CompletionItem => ({
    label: `:${name}:`,
    kind: CompletionItemKind.Text,
    detail: emoji,
    labelDetails: { description: emoji },
    sortText: String(i).padStart(3, '0'),
    filterText: `:${name}`,
    textEdit: { range: range(from, through), newText: `:${name}:` },
  }));
  return { isIncomplete: chosen.length > MAX_ITEMS, items };
}
