// The web editor: CodeMirror 6 and its LSP client talking to
// vorn-language-server in a Web Worker, and the preview beside it, from the
// server's own rendering. Highlighting is the server's semantic tokens, so it
// is the renderer's reading; diagnostics, completion and hover come through
// the LSP client.

import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { autocompletion, completionKeymap } from '@codemirror/autocomplete';
import { lintGutter } from '@codemirror/lint';
import { LSPClient, languageServerExtensions } from '@codemirror/lsp-client';
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, drawSelection, highlightActiveLine, keymap, lineNumbers } from '@codemirror/view';
import { Preview } from './preview.js';

const uri = 'file:///playground.vorn';
const TOKEN_TYPES = ['heading', 'bold', 'italic', 'emphasis', 'strikethrough', 'underline', 'code', 'codeBlock',
                     'note', 'warning', 'emoji', 'link', 'image', 'video', 'rule'];

/** Talks to the worker: the LSP client's messages as JSON text, and the page's own requests kept apart. */
function workerTransport(worker) {
  const handlers = [];
  const own = new Map();
  let next = 0;
  worker.onmessage = ({ data }) => {
    // The preview and the tokens are answered here, not parsed and written again for the client.
    if (typeof data.id === 'string' && own.has(data.id)) {
      own.get(data.id)(data);
      own.delete(data.id);
      return;
    }
    const text = JSON.stringify(data);
    for (const h of handlers) h(text);
  };
  return {
    transport: {
      send: (message) => worker.postMessage(JSON.parse(message)),
      subscribe: (h) => handlers.push(h),
      unsubscribe: (h) => handlers.splice(handlers.indexOf(h), 1),
    },
    request(method, params) {
      const id = `page-${++next}`;
      return new Promise((resolve, reject) => {
        own.set(id, (m) => (m.error ? reject(new Error(m.error.message)) : resolve(m.result)));
        worker.postMessage({ jsonrpc: '2.0', id, method, params });
      });
    },
  };
}

const setTokens = StateEffect.define();
const tokenField = StateField.define({
  create: () => Decoration.none,
  update(decorations, tr) {
    decorations = decorations.map(tr.changes);
    for (const e of tr.effects) if (e.is(setTokens)) decorations = e.value;
    return decorations;
  },
  provide: (f) => EditorView.decorations.from(f),
});
const marks = TOKEN_TYPES.map((t) => Decoration.mark({ class: `vorn-token-${t}` }));

/** Decorations from semantic tokens: five numbers each, lines and starts relative to the token before. */
function decorationsOf(doc, data) {
  const ranges = [];
  let line = 0;
  let start = 0;
  for (let i = 0; i < data.length; i += 5) {
    line += data[i];
    start = data[i] === 0 ? start + data[i + 1] : data[i + 1];
    if (line + 1 > doc.lines) break;
    const at = doc.line(line + 1).from + start;
    ranges.push(marks[data[i + 3]].range(at, Math.min(at + data[i + 2], doc.length)));
  }
  return Decoration.set(ranges, true);
}

export function createEditor({ parent, previewElement, worker, text }) {
  const { transport, request } = workerTransport(worker);
  const client = new LSPClient({ extensions: languageServerExtensions() }).connect(transport);
  const preview = new Preview(previewElement);
  const listeners = new Set();
  let latest = 0;      // the document's version, as the page counts changes
  let inFlight = false;
  let wanted = false;

  // One preview request at a time; edits made meanwhile are taken by the next one.
  async function refresh() {
    if (inFlight) {
      wanted = true;
      return;
    }
    inFlight = true;
    wanted = false;
    const version = latest;
    client.sync();
    try {
      // The client sends its notifications once initialized, a step later:
      // waiting on the same promise puts this request after the change.
      await client.initializing;
      // Only the pieces the preview does not hold come with their HTML.
      const { pieces } = await request('vorn/previewPieces', { textDocument: { uri }, have: preview.have() });
      preview.updatePieces(pieces);
      for (const l of listeners) l(version, preview.replaced);
      // Following the cursor reads the layout: in the next frame, which lays it out anyway.
      requestAnimationFrame(() => preview.follow(view.state.selection.main.head));
      // The tokens follow on their own: the next preview need not wait for them.
      void highlight().catch(() => {});
    } catch (error) {
      previewElement.dataset.error = String(error.message ?? error);
    } finally {
      inFlight = false;
      if (wanted) void refresh();
    }
  }

  // The semantic tokens of the lines in view (and a margin), from the server.
  async function highlight() {
    client.sync();
    await client.initializing;
    const { from, to } = view.viewport;
    const doc = view.state.doc;
    const fromLine = Math.max(0, doc.lineAt(from).number - 1 - 50);
    const toLine = Math.min(doc.lines - 1, doc.lineAt(to).number - 1 + 50);
    const answer = await request('textDocument/semanticTokens/range', {
      textDocument: { uri }, range: { start: { line: fromLine, character: 0 }, end: { line: toLine + 1, character: 0 } },
    });
    if (view.state.doc !== doc) return;  // the next refresh brings the tokens of what is there now
    view.dispatch({ effects: setTokens.of(decorationsOf(doc, answer.data)) });
  }

  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        lineNumbers(),
        history(),
        drawSelection(),
        highlightActiveLine(),
        EditorView.lineWrapping,
        autocompletion(),
        lintGutter(),
        keymap.of([...completionKeymap, ...defaultKeymap, ...historyKeymap]),
        tokenField,
        client.plugin(uri, 'vorn'),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) {
            latest++;
            // After the update: the LSP client's own plugin takes the change
            // in its update, which may come after this listener.
            queueMicrotask(refresh);
          } else if (update.selectionSet) {
            preview.follow(update.state.selection.main.head);
          } else if (update.viewportChanged) {
            void highlight();
          }
        }),
      ],
    }),
  });
  client.initializing.then(() => refresh());

  return {
    view,
    preview,
    client,
    /** A request of the page's own to the server, answered without the LSP client. */
    request,
    /** Calls `f(version, blocksReplaced)` after each preview update. */
    onPreview: (f) => listeners.add(f),
    get version() {
      return latest;
    },
  };
}
