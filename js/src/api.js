// The package's API over an instance of the WebAssembly module, shared by
// the ES module (vorn.js) and the CommonJS one (vorn.cjs): tools/pack.mjs
// puts this file into both, where `createVorn` and `imports` are used.

function decodeBase64(text) {
  if (typeof Buffer === 'function') return Buffer.from(text, 'base64');
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const imports = {
  // The module grows its memory itself; the views below are made anew at
  // each use, so there is nothing to do here.
  env: { emscripten_notify_memory_growth() {} },
  // Only an abort in the module (which does not happen) ends up here.
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`vorn: the WebAssembly module stopped (${code})`);
    },
  },
};

function createVorn(instance) {
  const wasm = instance.exports;
  wasm._initialize();

  const encoder = new TextEncoder();
  // A byte-order mark is text like any other: never dropped from an output or a prefix.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

  const FORMAT = { html: 0, json: 1, text: 2, jsonArray: 3 };

  // "line L, column C" of index `at` of the string `s`, both from 1, the
  // column in characters (a surrogate pair is one).
  function lineAndColumn(s, at) {
    const before = s.slice(0, at);
    const lineStart = before.lastIndexOf('\n') + 1;
    let line = 1;
    for (let i = before.indexOf('\n'); i !== -1; i = before.indexOf('\n', i + 1)) line++;
    let column = 1;
    for (const _ of before.slice(lineStart)) column++;
    return `line ${line}, column ${column}`;
  }

  // Copies `text` into the module's memory: [pointer, byte length]. Strings
  // are encoded straight into it.
  function copyIn(text, what) {
    if (typeof text === 'string') {
      // isWellFormed is native and fast; the search only runs to name the place.
      if (!(text.isWellFormed?.() ?? !loneSurrogate.test(text))) {
        const lone = text.search(loneSurrogate);
        throw new TypeError(`vorn: ${what} holds a lone surrogate at index ${lone} (${lineAndColumn(text, lone)})`);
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
    const before = decoder.decode(bytes.subarray(0, at));  // well-formed up to `at`
    const where = lineAndColumn(before, before.length);
    if (typeof text === 'string') {
      // Strings are well-formed by then: only a NUL can be refused.
      return `vorn: the text holds a NUL character at index ${before.length} (${where})`;
    }
    return bytes[at] === 0 ? `vorn: the text holds a NUL byte at byte offset ${at} (${where})`
                           : `vorn: the text is not well-formed UTF-8 at byte offset ${at} (${where})`;
  }

  function render(text, format, options = {}) {
    if (options === null || typeof options !== 'object') throw new TypeError('vorn: options must be an object');
    // Positions index what the caller holds: a string's UTF-16 code units,
    // or the bytes of a Uint8Array.
    const flags = (options.standalone ? 1 : 0) | (options.sourcepos ? 2 : 0) | (options.unsafe ? 4 : 0) |
                  (typeof text === 'string' ? 8 : 0) | (options.exact ? 16 : 0);
    const [ptr, len] = copyIn(text, 'the text');
    let title = [0, 0];
    let css = [0, 0];
    let lang = [0, 0];
    try {
      if (options.title != null) title = copyIn(String(options.title), 'the title');
      if (options.css != null) css = copyIn(String(options.css), 'the css URL');
      if (options.lang != null) lang = copyIn(String(options.lang), 'the lang tag');
      const result = wasm.vjs_render(ptr, len, format, flags, title[0], title[1], css[0], css[1], lang[0], lang[1]);
      if (result === 0) throw new RangeError('vorn: out of memory');
      try {
        const [status, invalidAt, data, size] = new Uint32Array(wasm.memory.buffer, result, 4);
        if (status === 1) throw new TypeError(describeInvalid(text, ptr, invalidAt));
        if (status === 2) throw new RangeError('vorn: out of memory');
        if (status === 3) {
          throw new RangeError(`vorn: lang ${JSON.stringify(String(options.lang))} is not a language tag (en, pt-BR, ...)`);
        }
        return decoder.decode(new Uint8Array(wasm.memory.buffer, data, size));
      } finally {
        wasm.vjs_free_result(result);
      }
    } finally {
      wasm.vjs_free(ptr);
      if (title[0] !== 0) wasm.vjs_free(title[0]);
      if (css[0] !== 0) wasm.vjs_free(css[0]);
      if (lang[0] !== 0) wasm.vjs_free(lang[0]);
    }
  }

  return {
    /** The document's objects, in order, shaped like the JSON Lines output. */
    parse(text, options = {}) {
      // The module writes the JSON Lines objects as one array.
      return JSON.parse(render(text, FORMAT.jsonArray, { sourcepos: options?.sourcepos, exact: options?.exact }));
    },
    /** The document as HTML: a fragment, or a page with `standalone`. */
    renderHtml(text, options = {}) {
      return render(text, FORMAT.html, options);
    },
    /** The document as plain text: what a reader sees, without markup. */
    renderText(text, options = {}) {
      return render(text, FORMAT.text, { exact: options?.exact });
    },
    /** The WebAssembly module's memory: its size, and the bytes its heap has in use. */
    memoryUsage() {
      return { memoryBytes: wasm.memory.buffer.byteLength, heapBytes: wasm.vjs_heap_in_use() };
    },
    version: '__VORN_VERSION__',
  };
}
