// vorn: the markup parser and its renderers, compiled to WebAssembly. Ready
// once the import resolves:
//
//   import { parse, renderHtml, renderText } from 'vorn';
//
// Every function takes the document as a string or as a Uint8Array of UTF-8,
// and throws a TypeError naming the offset when it is not well-formed (a lone
// surrogate in a string, ill-formed bytes, a NUL) instead of replacing
// anything. The output is byte for byte what the vorn-render tool writes.

const wasmBase64 = '__VORN_WASM_BASE64__';

function decodeBase64(text) {
  if (typeof Buffer === 'function') return Buffer.from(text, 'base64');
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const { instance } = await WebAssembly.instantiate(decodeBase64(wasmBase64), {
  // The module grows its memory itself; the views below are made anew at
  // each use, so there is nothing to do here.
  env: { emscripten_notify_memory_growth() {} },
  // Only an abort in the module (which does not happen) ends up here.
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`vorn: the WebAssembly module stopped (${code})`);
    },
  },
});
const wasm = instance.exports;
wasm._initialize();

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

const FORMAT = { html: 0, json: 1, text: 2, jsonArray: 3 };

// Copies `text` into the module's memory: [pointer, byte length]. Strings are
// encoded straight into it.
function copyIn(text, what) {
  if (typeof text === 'string') {
    // isWellFormed is native and fast; the search only runs to name the place.
    if (!(text.isWellFormed?.() ?? !loneSurrogate.test(text))) {
      const lone = text.search(loneSurrogate);
      throw new TypeError(`vorn: ${what} holds a lone surrogate at index ${lone}`);
    }
    if (text.length <= 1 << 24) {
      const room = text.length * 3;
      const ptr = wasm.vjs_alloc(room);
      if (ptr === 0) throw new RangeError('vorn: out of memory');
      const { written } = encoder.encodeInto(text, new Uint8Array(wasm.memory.buffer, ptr, room));
      return [ptr, written];
    }
    text = encoder.encode(text);  // a large text: its exact size, not three bytes a unit
  } else if (!(text instanceof Uint8Array)) {
    throw new TypeError(`vorn: ${what} must be a string or a Uint8Array`);
  }
  const ptr = wasm.vjs_alloc(text.length);
  if (ptr === 0) throw new RangeError('vorn: out of memory');
  new Uint8Array(wasm.memory.buffer, ptr, text.length).set(text);
  return [ptr, text.length];
}

// Where, in the caller's own terms, byte `at` of the copied text lies.
function describeInvalid(text, ptr, at) {
  const bytes = new Uint8Array(wasm.memory.buffer, ptr, at + 1);
  const nul = bytes[at] === 0;
  if (typeof text === 'string') {
    // Strings are well-formed by then: only a NUL can be refused.
    const index = decoder.decode(bytes.subarray(0, at)).length;
    return `vorn: the text holds a NUL character at index ${index}`;
  }
  return nul ? `vorn: the text holds a NUL byte at byte offset ${at}`
             : `vorn: the text is not well-formed UTF-8 at byte offset ${at}`;
}

function render(text, format, options = {}) {
  if (options === null || typeof options !== 'object') throw new TypeError('vorn: options must be an object');
  const flags = (options.standalone ? 1 : 0) | (options.sourcepos ? 2 : 0) | (options.unsafe ? 4 : 0);
  const [ptr, len] = copyIn(text, 'the text');
  let title = [0, 0];
  let css = [0, 0];
  try {
    if (options.title != null) title = copyIn(String(options.title), 'the title');
    if (options.css != null) css = copyIn(String(options.css), 'the css URL');
    const result = wasm.vjs_render(ptr, len, format, flags, title[0], title[1], css[0], css[1]);
    if (result === 0) throw new RangeError('vorn: out of memory');
    try {
      const [status, invalidAt, data, size] = new Uint32Array(wasm.memory.buffer, result, 4);
      if (status === 1) throw new TypeError(describeInvalid(text, ptr, invalidAt));
      if (status === 2) throw new RangeError('vorn: out of memory');
      return decoder.decode(new Uint8Array(wasm.memory.buffer, data, size));
    } finally {
      wasm.vjs_free_result(result);
    }
  } finally {
    wasm.vjs_free(ptr);
    if (title[0] !== 0) wasm.vjs_free(title[0]);
    if (css[0] !== 0) wasm.vjs_free(css[0]);
  }
}

/** The document's objects, in order, shaped like the JSON Lines output. */
export function parse(text, options = {}) {
  // The module writes the JSON Lines objects as one array.
  return JSON.parse(render(text, FORMAT.jsonArray, { sourcepos: options?.sourcepos }));
}

/** The document as HTML: a fragment, or a page with `standalone`. */
export function renderHtml(text, options = {}) {
  return render(text, FORMAT.html, options);
}

/** The document as plain text: what a reader sees, without markup. */
export function renderText(text) {
  return render(text, FORMAT.text);
}

/** The WebAssembly module's memory: its size, and the bytes its heap has in use. */
export function memoryUsage() {
  return { memoryBytes: wasm.memory.buffer.byteLength, heapBytes: wasm.vjs_heap_in_use() };
}

export const version = '0.1.0';
