// vorn-language-server in a Web Worker, for editors in a page: the page
// talks to it with postMessage (CodeMirror's LSP client, Monaco's, ...).

// First: it listens while the rest of the worker gets ready.
import { replayEarlyMessages } from './early_messages.js';
import { BrowserMessageReader, BrowserMessageWriter, createConnection } from 'vscode-languageserver/browser';
import { startServer } from './server.js';

declare const self: DedicatedWorkerGlobalScope;

startServer(createConnection(new BrowserMessageReader(self), new BrowserMessageWriter(self)));
replayEarlyMessages();
