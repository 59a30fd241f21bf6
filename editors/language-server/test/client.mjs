// A scripted client: starts a language server and speaks the protocol's
// framing over its standard input and output, as an editor does.
import { spawn } from 'node:child_process';

export class Client {
  constructor(command, args = [], env = {}) {
    this.process = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, ...env } });
    this.nextId = 1;
    this.pending = new Map();
    this.waiters = [];
    this.notifications = [];
    this.requestHandlers = new Map();
    this.stderr = '';
    this.buffer = Buffer.alloc(0);
    this.pieces = [];
    this.piecesLength = 0;
    this.wanted = 0;
    this.process.stdout.on('data', (data) => this.read(data));
    this.process.stderr.on('data', (data) => { this.stderr += data; });
    this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve({ code, signal })));
  }

  read(data) {
    // A long message comes in many pieces: they are joined once it is whole.
    this.pieces.push(data);
    this.piecesLength += data.length;
    if (this.piecesLength < this.wanted) return;
    this.buffer = Buffer.concat([this.buffer, ...this.pieces]);
    this.pieces = [];
    this.piecesLength = 0;
    this.wanted = 0;
    for (;;) {
      const headerEnd = this.buffer.indexOf('\r\n\r\n');
      if (headerEnd === -1) return;
      const length = Number(/Content-Length: (\d+)/i.exec(this.buffer.subarray(0, headerEnd).toString())[1]);
      if (this.buffer.length < headerEnd + 4 + length) {
        this.wanted = headerEnd + 4 + length - this.buffer.length;
        return;
      }
      // When the message had arrived whole, before the client reads it.
      const receivedAt = performance.now();
      const body = this.buffer.subarray(headerEnd + 4, headerEnd + 4 + length).toString('utf8');
      this.buffer = this.buffer.subarray(headerEnd + 4 + length);
      this.dispatch(Object.assign(JSON.parse(body), { receivedAt }));
    }
  }

  dispatch(message) {
    if ('id' in message && !('method' in message)) {
      const p = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) p.reject(Object.assign(new Error(message.error.message), { code: message.error.code }));
      else p.resolve(message.result);
      return;
    }
    if ('id' in message) {
      // A request from the server (workspace/configuration, markdown/parse, ...).
      const handler = this.requestHandlers.get(message.method);
      Promise.resolve(handler ? handler(message.params) : null).then((result) => this.send({ jsonrpc: '2.0', id: message.id, result }));
      return;
    }
    this.notifications.push(message);
    this.waiters = this.waiters.filter((w) => {
      if (!w.match(message)) return true;
      w.resolve(message);
      return false;
    });
  }

  send(message) {
    const body = Buffer.from(JSON.stringify(message), 'utf8');
    this.process.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
    this.process.stdin.write(body);
  }

  request(method, params) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.send({ jsonrpc: '2.0', id, method, params });
    });
  }

  notify(method, params) {
    this.send({ jsonrpc: '2.0', method, params });
  }

  onRequest(method, handler) {
    this.requestHandlers.set(method, handler);
  }

  /** The next notification (from now on) that `match` accepts. */
  next(match) {
    return new Promise((resolve) => this.waiters.push({ match, resolve }));
  }

  /** The diagnostics published for `uri` at `version`, from now on. */
  diagnostics(uri, version) {
    return this.next((m) => m.method === 'textDocument/publishDiagnostics' && m.params.uri === uri &&
      (version === undefined || m.params.version === version)).then((m) => m.params.diagnostics);
  }

  async initialize(capabilities = {}, initializationOptions = undefined) {
    const result = await this.request('initialize', { processId: process.pid, rootUri: null, capabilities, initializationOptions });
    this.notify('initialized', {});
    return result;
  }

  async close() {
    await this.request('shutdown', null);
    this.notify('exit', null);
    return this.exited;
  }
}
