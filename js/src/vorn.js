// vorn: the markup parser and its renderers, compiled to WebAssembly, as an
// ES module. Ready once the import resolves (top-level await):
//
//   import { parse, renderHtml, renderText } from 'vorn';
//
// Every function takes the document as a string or as a Uint8Array of UTF-8,
// and throws a TypeError naming the offset when it is not well-formed (a lone
// surrogate in a string, ill-formed bytes, a NUL) instead of replacing
// anything. The output is byte for byte what the vorn-render tool writes.

const wasmBase64 = '__VORN_WASM_BASE64__';

/*__VORN_API__*/

// The module is deflated: inflated once, at load.
const wasmBytes = await new Response(
  new Blob([decodeBase64(wasmBase64)]).stream().pipeThrough(new DecompressionStream('deflate'))).arrayBuffer();
const { instance } = await WebAssembly.instantiate(wasmBytes, imports);
export const {
  check, emojis, outline, parse, renderHtml, renderJson, renderText, createStream, streamInto, memoryUsage, version,
} = createVorn(instance);
