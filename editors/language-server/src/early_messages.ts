// Keeps the messages a page posts to the worker before the server listens.
// The server waits for the WebAssembly to be ready (the package's top-level
// await), and a message that arrives while no one listens is lost; this
// module has no imports, so it runs, and listens, before that wait.

declare const self: DedicatedWorkerGlobalScope;

const early: unknown[] = [];
const keep = (event: MessageEvent) => early.push(event.data);
self.addEventListener('message', keep);

/** Stops keeping messages and posts the kept ones again, now that the server listens. */
export function replayEarlyMessages(): void {
  self.removeEventListener('message', keep);
  for (const data of early.splice(0)) self.dispatchEvent(new MessageEvent('message', { data }));
}
