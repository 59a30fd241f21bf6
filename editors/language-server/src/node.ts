#!/usr/bin/env node
// vorn-language-server over standard input and output: Neovim, Helix,
// Emacs, VS Code.

import {
  AbstractMessageWriter,
  createConnection,
  ProposedFeatures,
  StreamMessageReader,
  type Message,
  type MessageWriter,
} from 'vscode-languageserver/node';
import { version } from 'vorn';
import { RawJson } from './diagnostics.js';
import { startServer } from './server.js';

// Writes messages to stdout with the protocol's framing; diagnostics made as
// JSON text go out as they are, not parsed and serialized again.
class StdoutWriter extends AbstractMessageWriter implements MessageWriter {
  write(message: Message): Promise<void> {
    const body = published(message) ?? JSON.stringify(message);
    const bytes = Buffer.byteLength(body, 'utf8');
    return new Promise((resolve, reject) => {
      process.stdout.write(`Content-Length: ${bytes}\r\n\r\n${body}`, 'utf8', (error) => {
        if (error) {
          this.fireError(error, message, 1);
          reject(error);
        } else {
          resolve();
        }
      });
    });
  }
  end(): void {}
}

// A publishDiagnostics notification whose diagnostics are JSON text already, written out; else null.
function published(message: Message): string | null {
  const m = message as { method?: string; params?: { uri: string; version?: number; diagnostics: unknown } };
  if (m.method !== 'textDocument/publishDiagnostics' || !(m.params?.diagnostics instanceof RawJson)) return null;
  const { uri, version: v, diagnostics } = m.params;
  return `{"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":${JSON.stringify(uri)},` +
         `${v === undefined ? '' : `"version":${JSON.stringify(v)},`}"diagnostics":${diagnostics.text}}}`;
}

const args = process.argv.slice(2);
if (args.includes('--version')) {
  process.stdout.write(`vorn-language-server ${version}\n`);
} else if (args.includes('--help') || args.includes('-h')) {
  process.stdout.write(
    'usage: vorn-language-server --stdio\n\n' +
      "A language server for vorn's markup, spoken over standard input and output.\n" +
      'Settings (workspace/configuration, section "vorn"): check.ignore, a list of check codes.\n',
  );
} else {
  // Standard input and output, with or without --stdio (the word clients add).
  const chunk = Number(process.env.VORN_LANGUAGE_SERVER_CHUNK ?? '');
  const connection = createConnection(ProposedFeatures.all, new StreamMessageReader(process.stdin), new StdoutWriter());
  startServer(connection, { rawDiagnostics: true, ...(Number.isInteger(chunk) && chunk > 0 ? { chunkSize: chunk } : {}) });
}
