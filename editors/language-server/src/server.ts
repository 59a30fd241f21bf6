// The language server on a connection, wherever it runs (stdio in Node, a
// Web Worker in a page): documents kept in chunks, every feature read from
// vorn's own scan.

import {
  TextDocumentSyncKind,
  type Connection,
  type Diagnostic,
  type InitializeParams,
  type InitializeResult,
  type TextDocumentContentChangeEvent,
} from 'vscode-languageserver';
import { renderHtml, version } from 'vorn';
import { complete } from './completion.js';
import { diagnosticsJson, quickFixes, RawJson } from './diagnostics.js';
import { VornDocument } from './document.js';
import { documentLinks, hover } from './links.js';
import { offsetAt, type Encoding } from './positions.js';
import { PreviewPieces } from './preview.js';
import { documentSymbols, foldingRanges } from './structure.js';
import { legend, semanticTokens, TokenResults } from './tokens.js';

export interface ServerOptions {
  /** About how many UTF-16 units a document's chunk holds (tests make it small). */
  chunkSize?: number;
  /**
   * Hand published diagnostics to the connection as RawJson, for a writer
   * that sends JSON text as it is; otherwise as objects (a Web Worker's
   * messages are cloned, not serialized).
   */
  rawDiagnostics?: boolean;
}

const CHECK_CODES = ['unclosed-block', 'unclosed-span', 'dropped-url', 'unknown-emoji', 'unclosed-media',
                     'empty-header', 'fence-language'];

/** The codes a `vorn` settings object says not to report; unknown ones are left out. */
function ignoredCodes(settings: unknown): Set<string> {
  const ignore = (settings as { check?: { ignore?: unknown } } | null | undefined)?.check?.ignore;
  return new Set(Array.isArray(ignore) ? ignore.filter((c) => CHECK_CODES.includes(c)) : []);
}

export function startServer(connection: Connection, options: ServerOptions = {}): void {
  const documents = new Map<string, VornDocument>();
  const tokenResults = new TokenResults();
  let encoding: Encoding = 'utf-16';
  let ignore = new Set<string>();
  let canPullConfiguration = false;

  connection.onInitialize((params: InitializeParams): InitializeResult => {
    const offered = params.capabilities.general?.positionEncodings ?? [];
    encoding = offered.includes('utf-8') ? 'utf-8' : 'utf-16';
    canPullConfiguration = params.capabilities.workspace?.configuration === true;
    ignore = ignoredCodes((params.initializationOptions as { vorn?: unknown } | undefined)?.vorn ?? params.initializationOptions);
    return {
      capabilities: {
        positionEncoding: encoding,
        textDocumentSync: { openClose: true, change: TextDocumentSyncKind.Incremental },
        codeActionProvider: { codeActionKinds: ['quickfix'] },
        documentSymbolProvider: true,
        foldingRangeProvider: true,
        completionProvider: { triggerCharacters: [':', '`'] },
        hoverProvider: true,
        documentLinkProvider: { resolveProvider: false },
        semanticTokensProvider: { legend, full: { delta: true }, range: true },
      },
      serverInfo: { name: 'vorn-language-server', version },
    };
  });

  connection.onInitialized(() => {
    if (canPullConfiguration) void pullConfiguration();
  });

  async function pullConfiguration(): Promise<void> {
    try {
      const [settings] = await connection.workspace.getConfiguration([{ section: 'vorn' }]);
      setIgnore(ignoredCodes(settings));
    } catch {
      // A client that answers nothing useful keeps the settings it gave before.
    }
  }

  function setIgnore(next: Set<string>): void {
    const same = next.size === ignore.size && [...next].every((c) => ignore.has(c));
    ignore = next;
    if (!same) for (const [uri, doc] of documents) publish(uri, doc);
  }

  connection.onDidChangeConfiguration((params) => {
    const settings = (params.settings as { vorn?: unknown } | null)?.vorn;
    if (settings !== undefined) setIgnore(ignoredCodes(settings));
    else if (canPullConfiguration) void pullConfiguration();
  });

  // Published after every change, with its version, even when nothing changed:
  // the client then knows the findings are those of what it holds.
  function publish(uri: string, doc: VornDocument): void {
    doc.analyse();
    const json = diagnosticsJson(doc, encoding, ignore);
    const list = options.rawDiagnostics ? (new RawJson(json) as unknown as Diagnostic[]) : (JSON.parse(json) as Diagnostic[]);
    void connection.sendDiagnostics({ uri, version: doc.version, diagnostics: list });
  }

  function documentOf(uri: string): VornDocument | undefined {
    const doc = documents.get(uri);
    doc?.analyse();
    return doc;
  }

  connection.onDidOpenTextDocument(({ textDocument: { uri, version: v, text } }) => {
    const doc = new VornDocument(text, v, options.chunkSize);
    documents.set(uri, doc);
    publish(uri, doc);
  });

  connection.onDidChangeTextDocument(({ textDocument: { uri, version: v }, contentChanges }) => {
    const doc = documents.get(uri);
    if (doc === undefined) return;
    for (const change of contentChanges as TextDocumentContentChangeEvent[]) {
      if ('range' in change) {
        const begin = offsetAt(doc, change.range.start, encoding);
        const end = offsetAt(doc, change.range.end, encoding);
        doc.edit(Math.min(begin, end), Math.max(begin, end), change.text);
      } else {
        doc.replaceAll(change.text);
      }
    }
    doc.version = v;
    publish(uri, doc);
  });

  connection.onDidCloseTextDocument(({ textDocument: { uri } }) => {
    documents.delete(uri);
    tokenResults.forget(uri);
    void connection.sendDiagnostics({ uri, diagnostics: [] });
  });

  connection.onCodeAction((params) => {
    const doc = documentOf(params.textDocument.uri);
    return doc ? quickFixes(doc, params, encoding) : null;
  });

  connection.onDocumentSymbol(({ textDocument: { uri } }) => {
    const doc = documentOf(uri);
    return doc ? documentSymbols(doc, encoding) : null;
  });

  connection.onFoldingRanges(({ textDocument: { uri } }) => {
    const doc = documentOf(uri);
    return doc ? foldingRanges(doc) : null;
  });

  connection.onCompletion(({ textDocument: { uri }, position }) => {
    const doc = documentOf(uri);
    return doc ? complete(doc, position, offsetAt(doc, position, encoding), encoding) : null;
  });

  connection.onHover(({ textDocument: { uri }, position }) => {
    const doc = documentOf(uri);
    return doc ? hover(doc, offsetAt(doc, position, encoding), encoding) : null;
  });

  connection.onDocumentLinks(({ textDocument: { uri } }) => {
    const doc = documentOf(uri);
    return doc ? documentLinks(doc, uri, encoding) : null;
  });

  connection.languages.semanticTokens.on(({ textDocument: { uri } }) => {
    const doc = documentOf(uri);
    return tokenResults.full(uri, doc ? semanticTokens(doc, encoding) : []);
  });
  connection.languages.semanticTokens.onDelta(({ textDocument: { uri }, previousResultId }) => {
    const doc = documentOf(uri);
    return tokenResults.delta(uri, previousResultId, doc ? semanticTokens(doc, encoding) : []);
  });
  connection.languages.semanticTokens.onRange(({ textDocument: { uri }, range }) => {
    const doc = documentOf(uri);
    return { data: doc ? semanticTokens(doc, encoding, range.start.line, range.end.line) : [] };
  });

  // The HTML preview, with `data-sourcepos` in the session's encoding: UTF-16
  // units of the text, or with UTF-8 its bytes.
  connection.onRequest('vorn/preview', (params: { textDocument: { uri: string } }) => {
    const doc = documentOf(params.textDocument.uri);
    if (doc === undefined) return null;
    const text = doc.text;
    return { html: renderHtml(encoding === 'utf-16' ? text : new TextEncoder().encode(text), { sourcepos: true }) };
  });

  // The same in pieces, for a page that keeps the HTML it has: params
  // `{textDocument: {uri}, have: [ids]}`, the answer `{pieces: [{id, base,
  // html?}]}` in document order, `html` left out for the pieces in `have`.
  const pieces = new PreviewPieces();
  connection.onRequest('vorn/previewPieces', (params: { textDocument: { uri: string }; have?: number[] }) => {
    const doc = documentOf(params.textDocument.uri);
    if (doc === undefined) return null;
    return { pieces: pieces.pieces(doc, encoding, new Set(params.have ?? [])) };
  });

  connection.listen();
}
