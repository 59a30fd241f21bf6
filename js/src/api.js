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
  // The checks' codes, in the order of their bits (vorn::CheckCode).
  const CHECK_CODES = ['unclosed-block', 'unclosed-span', 'dropped-url', 'unknown-emoji', 'unclosed-media',
                       'empty-header', 'fence-language'];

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

  // The JSON array a module call hands back for the copied text, parsed.
  function readJson(result, text, ptr) {
    if (result === 0) throw new RangeError('vorn: out of memory');
    try {
      const [status, invalidAt, data, size] = new Uint32Array(wasm.memory.buffer, result, 4);
      if (status === 1) throw new TypeError(describeInvalid(text, ptr, invalidAt));
      if (status === 2) throw new RangeError('vorn: out of memory');
      return JSON.parse(decoder.decode(new Uint8Array(wasm.memory.buffer, data, size)));
    } finally {
      wasm.vjs_free_result(result);
    }
  }
  function callJson(text, call) {
    const [ptr, len] = copyIn(text, 'the text');
    try {
      return readJson(call(ptr, len, typeof text === 'string' ? 8 : 0), text, ptr);
    } finally {
      wasm.vjs_free(ptr);
    }
  }
  // The objects' type names, by number (vorn::VobjType).
  const OBJECT_TYPES = ['NL', 'CHAR', 'ITALIC', 'BOLD', 'EMPHASIS', 'STRIKETHROUGH', 'UNDERLINE', 'URL', 'EMOJI',
                        'INLINECODE', 'CODEBLOCK', 'IMAGE', 'VIDEO', 'HEADER', 'HR', 'NOTE', 'WARNING'];
  let emojiTable = null;

  function render(text, format, options = {}) {
    if (options === null || typeof options !== 'object') throw new TypeError('vorn: options must be an object');
    // Positions index what the caller holds: a string's UTF-16 code units,
    // or the bytes of a Uint8Array.
    const flags = (options.standalone ? 1 : 0) | (options.sourcepos ? 2 : 0) | (options.unsafe ? 4 : 0) |
                  (typeof text === 'string' ? 8 : 0) | (options.exact ? 16 : 0) | (options.links ? 32 : 0) |
                  (options.mergeText ? 64 : 0);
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

  // --- Streams -------------------------------------------------------------

  const STREAM_FORMAT = { html: 0, json: 1, text: 2 };
  // Streams whose owner dropped them without finish(): their memory in the
  // module goes back when the collector notices.
  const dropped = typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry((box) => wasm.vjs_stream_free(box)) : null;

  function createStream(options = {}) {
    if (options === null || typeof options !== 'object') throw new TypeError('vorn: options must be an object');
    const format = options.format ?? 'html';
    if (!Object.hasOwn(STREAM_FORMAT, format)) {
      throw new TypeError(`vorn: format must be 'html', 'json' or 'text', not ${JSON.stringify(String(format))}`);
    }
    const flags = (options.sourcepos ? 2 : 0) | (options.unsafe ? 4 : 0) | (options.exact ? 16 : 0) |
                  (options.links ? 32 : 0) | (options.mergeText && format === 'json' ? 64 : 0);
    let box = 0;          // created by the first piece, which says what positions count
    let strings = null;   // whether the pieces are strings (true) or bytes (false)
    let held = '';        // a high surrogate that ended the last string piece
    let units = 0;        // UTF-16 units (strings) or bytes taken before the current piece
    let bytes = 0;        // bytes taken before the current piece
    // Where the text taken so far ends: its line and column (from 1, the
    // column in characters), for an error to name as a one-shot call does.
    let line = 1;
    let column = 1;
    // Moves line and column past `piece` (a string, or bytes up to `end`):
    // its line feeds found natively, its last line's characters counted.
    function pass(piece, end = piece.length) {
      const isString = typeof piece === 'string';
      let from = 0;
      for (let lf = piece.indexOf(isString ? '\n' : 10); lf !== -1 && lf < end; lf = piece.indexOf(isString ? '\n' : 10, lf + 1)) {
        line++;
        column = 1;
        from = lf + 1;
      }
      for (let i = from; i < end; i++) {
        const c = isString ? piece.charCodeAt(i) : piece[i];
        if (isString ? (c < 0xDC00 || c > 0xDFFF) : (c & 0xC0) !== 0x80) column++;  // a character counts once
      }
    }
    function where(before = 0) {
      return ` (line ${line}, column ${column - before})`;
    }
    let head = '';        // the last tail: the part a token lengthens,
    let foot = '';        // then its closing tags
    let stopped = null;   // the error that stopped the stream, thrown again by every call
    let finished = false;
    const token = {};

    function open(isString) {
      strings = isString;
      box = wasm.vjs_stream_new(STREAM_FORMAT[format], flags | (isString ? 8 : 0));
      if (box === 0) throw new RangeError('vorn: out of memory');
      dropped?.register(token, box, token);
    }
    function close() {
      if (box !== 0) {
        dropped?.unregister(token);
        wasm.vjs_stream_free(box);
        box = 0;
      }
    }
    // Stops the stream with `error`. `output`: what the stream wrote out
    // before it stopped (the text before the fault, rendered complete), which
    // the error thrown now carries as `output`; later calls throw `error`.
    function stop(error, output = '') {
      stopped = error;
      close();
      if (output === '') throw error;
      const first = new error.constructor(error.message);
      first.output = output;
      throw first;
    }
    function check() {
      if (stopped) throw stopped;
      if (finished) throw new TypeError('vorn: the stream is finished');
    }

    // Views of the module's memory, made anew only when it has grown.
    let heap = new Uint8Array(0);
    let words = new Uint32Array(0);
    function views() {
      // A grown memory detaches the old buffer, which then reads as empty.
      if (heap.length === 0) {
        heap = new Uint8Array(wasm.memory.buffer);
        words = new Uint32Array(wasm.memory.buffer);
      }
    }

    // The piece's UTF-8 in the module's input buffer for the stream: its
    // size. The buffer is asked for again only when a piece outgrows it.
    let input = 0;
    let inputRoom = 0;
    function room(n) {
      if (n > inputRoom) {
        input = wasm.vjs_stream_room(box, n);
        if (input === 0) stop(new RangeError('vorn: out of memory'));
        inputRoom = n;
      }
      views();
      return input;
    }
    function copy(piece) {
      if (typeof piece === 'string') {
        const n = piece.length;
        const ptr = room(n * 3);
        if (n <= 16) {
          // A token: ASCII goes byte by byte, cheaper than a call to the encoder.
          let i = 0;
          for (; i < n; i++) {
            const c = piece.charCodeAt(i);
            if (c >= 0x80) break;
            heap[ptr + i] = c;
          }
          if (i === n) return n;
        }
        return encoder.encodeInto(piece, heap.subarray(ptr, ptr + n * 3)).written;
      }
      const ptr = room(piece.length);
      heap.set(piece, ptr);
      return piece.length;
    }

    // A few bytes of ASCII (what a token adds to the tail) cost less made
    // into a string in one call than through the decoder, and leave no
    // garbage of partial strings.
    function text(ptr, size) {
      if (size <= 4) {
        const a = heap[ptr];
        const b = size > 1 ? heap[ptr + 1] : 0;
        const c = size > 2 ? heap[ptr + 2] : 0;
        const d = size > 3 ? heap[ptr + 3] : 0;
        if ((a | b | c | d) < 0x80) {
          return size === 4 ? String.fromCharCode(a, b, c, d)
               : size === 3 ? String.fromCharCode(a, b, c)
               : size === 2 ? String.fromCharCode(a, b)
               : String.fromCharCode(a);
        }
      }
      return decoder.decode(heap.subarray(ptr, ptr + size));
    }

    // Reads a result of the module: the committed output (the tail into
    // `head` and `foot`), or throws what it reports.
    function read(result, piece) {
      views();
      const at = result >>> 2;
      const status = words[at];
      const invalidAt = words[at + 1];
      const committedSize = words[at + 3];
      const tailSize = words[at + 5];
      const committed = committedSize === 0 ? '' : text(words[at + 2], committedSize);
      // On a fault the stream has written out the text before it, complete.
      if (status === 1) {
        if (strings) {
          // Strings are well-formed: a NUL. Its index: the units before it in this piece.
          const prefix = decoder.decode(heap.subarray(input, input + invalidAt - bytes));
          pass(prefix);
          stop(new TypeError(`vorn: the text holds a NUL character at index ${units + prefix.length}${where()}`),
               committed);
        }
        // The bad sequence may begin with the lead byte of a character the piece before cut.
        const inPiece = invalidAt >= bytes ? invalidAt - bytes : 0;
        if (piece !== null) pass(piece, Math.min(inPiece, piece.length));
        const nul = invalidAt >= bytes && inPiece < piece?.length && piece[inPiece] === 0;
        const at = where(invalidAt < bytes || piece === null ? 1 : 0);
        stop(new TypeError(nul ? `vorn: the text holds a NUL byte at byte offset ${invalidAt}${at}`
                               : `vorn: the text is not well-formed UTF-8 at byte offset ${invalidAt}${at}`), committed);
      }
      if (status === 2) stop(new RangeError('vorn: out of memory'), committed);
      // The tail: what it shares with the last one at its start, its new
      // bytes, what it shares at its end. Mostly a token was added before
      // the same closing tags: the head grows, and nothing is cut or copied.
      const kept = words[at + 6];
      const end = words[at + 7];
      const middle = tailSize === 0 ? '' : text(words[at + 4], tailSize);
      if (kept === head.length && end === foot.length) {
        head += middle;
      } else {
        const shown = head + foot;
        head = (kept === 0 ? '' : shown.slice(0, kept)) + middle;
        foot = end === 0 ? '' : shown.slice(shown.length - end);
      }
      return committed;
    }

    return {
      push(chunk) {
        check();
        const isString = typeof chunk === 'string';
        if (!isString && !(chunk instanceof Uint8Array)) throw new TypeError('vorn: a piece must be a string or a Uint8Array');
        if (box === 0) open(isString);
        if (isString !== strings) throw new TypeError('vorn: a stream takes strings or Uint8Arrays, not both');
        let piece = chunk;
        if (isString) {
          // A surrogate pair may be cut between two pieces: the high half waits.
          piece = held ? held + chunk : chunk;
          const last = piece.charCodeAt(piece.length - 1);
          held = last >= 0xD800 && last <= 0xDBFF ? piece[piece.length - 1] : '';
          if (held) piece = piece.slice(0, -1);
          if (!(piece.isWellFormed?.() ?? !loneSurrogate.test(piece))) {
            // The text before it is rendered as a whole text, as for any fault.
            const lone = piece.search(loneSurrogate);
            const before = piece.slice(0, lone);
            const committed = read(wasm.vjs_stream_push(box, copy(before), 1), before);
            const rest = read(wasm.vjs_stream_finish(box), null);
            pass(before);
            stop(new TypeError(`vorn: the text holds a lone surrogate at index ${units + lone}${where()}`),
                 committed + rest);
          }
        }
        const size = copy(piece);
        const committed = read(wasm.vjs_stream_push(box, size, 1), piece);
        units += isString ? piece.length : size;
        bytes += size;
        pass(piece);
        return { committed, tail: head + foot };
      },
      finish() {
        check();
        finished = true;
        if (box === 0) return '';
        const rest = read(wasm.vjs_stream_finish(box), null);
        if (held) stop(new TypeError(`vorn: the text holds a lone surrogate at index ${units}${where()}`), rest);
        close();
        return rest;
      },
    };
  }

  // The HTML renderer's output is a sequence of blocks, each ending with a
  // line feed. Only a paragraph, a code block or a note or warning stays open
  // across lines: what ends each, and how many start tags open it.
  const OPEN_BLOCKS = [
    { start: '<p', end: '</p>\n', tags: 1 },
    { start: '<pre', end: '</code></pre>\n', tags: 2 },
    { start: '<div', end: '</div>\n', tags: 1 },
  ];
  const BLOCK_ENDS = [
    ['<h1', '</h1>\n'], ['<h2', '</h2>\n'], ['<h3', '</h3>\n'], ['<hr', '>\n'],
    ['<p', '</p>\n'], ['<pre', '</code></pre>\n'], ['<div', '</div>\n'],
  ];

  // Whether the start tag `tag` ("<p", "<pre", ...) stands at `i` of `html`.
  function startsTag(html, i, tag) {
    if (!html.startsWith(tag, i)) return false;
    const next = html[i + tag.length];
    return next === '>' || next === ' ';
  }

  function streamInto(element, options = {}) {
    if (!element || typeof element.appendChild !== 'function') throw new TypeError('vorn: streamInto needs a DOM element');
    const stream = createStream({ ...options, format: 'html' });
    const doc = element.ownerDocument;
    const template = doc.createElement('template');
    let open = null;    // the open block: its element (a code block's <code>) and its end tag
    let provisional = [];  // the nodes of the last tail, replaced by the next

    function parse(html) {
      template.innerHTML = html;
      return Array.from(template.content.childNodes);
    }
    // Adds `html` at the end of the element and its open block: complete
    // blocks once, for good; with `tail`, nodes that the next piece replaces.
    function add(html, tail) {
      let i = 0;
      const keep = (nodes) => { if (tail) provisional.push(...nodes); };
      while (i < html.length) {
        if (open) {
          const end = html.indexOf(open.end, i);
          const inner = html.slice(i, end === -1 ? html.length : end);
          if (inner) {
            const nodes = parse(inner);
            open.element.append(...nodes);
            keep(nodes);
          }
          if (end === -1) return;
          i = end + open.end.length;
          open = null;
          // The line feed after the end tag stands between the blocks.
          const lineFeed = doc.createTextNode('\n');
          element.append(lineFeed);
          keep([lineFeed]);
          continue;
        }
        const kind = BLOCK_ENDS.find(([start]) => startsTag(html, i, start));
        const end = kind ? html.indexOf(kind[1], i) : -1;
        if (end !== -1) {
          const nodes = parse(html.slice(i, end + kind[1].length));
          element.append(...nodes);
          keep(nodes);
          i = end + kind[1].length;
          continue;
        }
        // A block left open: its start tags, then what it holds so far.
        const block = OPEN_BLOCKS.find((b) => startsTag(html, i, b.start));
        if (!block) throw new Error('vorn: unexpected HTML from the renderer');
        let tagEnd = i;
        for (let t = 0; t < block.tags; t++) tagEnd = html.indexOf('>', tagEnd) + 1;
        const [outer] = parse(html.slice(i, tagEnd) + block.end);
        element.append(outer);
        keep([outer]);
        open = { element: block.tags === 2 ? outer.firstChild : outer, end: block.end };
        i = tagEnd;
      }
    }
    function show(committed, tail) {
      for (const node of provisional) node.remove();
      provisional = [];
      if (committed) add(committed, false);
      if (tail) {
        const still = open;
        add(tail, true);
        open = still;  // the tail closes the open block only for now
      }
    }
    return {
      push(chunk) {
        const r = stream.push(chunk);
        show(r.committed, r.tail);
        return r;
      },
      finish() {
        const rest = stream.finish();
        show(rest, '');
        return rest;
      },
    };
  }

  return {
    /** A renderer fed the text in pieces as it arrives. */
    createStream,
    /** A stream rendered into a DOM element as it arrives. */
    streamInto,
    /** The document's objects, in order, shaped like the JSON Lines output. */
    parse(text, options = {}) {
      // The module writes the JSON Lines objects as one array.
      return JSON.parse(render(text, FORMAT.jsonArray,
                               { sourcepos: options?.sourcepos, exact: options?.exact, mergeText: options?.mergeText }));
    },
    /** The document as HTML: a fragment, or a page with `standalone`. */
    renderHtml(text, options = {}) {
      return render(text, FORMAT.html, options);
    },
    /** The document as JSON Lines, one object a line: what `vorn-render -t json` writes. */
    renderJson(text, options = {}) {
      return render(text, FORMAT.json, { sourcepos: options?.sourcepos, exact: options?.exact, mergeText: options?.mergeText });
    },
    /** The document as plain text: what a reader sees, without markup. */
    renderText(text, options = {}) {
      return render(text, FORMAT.text, { exact: options?.exact, links: options?.links });
    },
    /**
     * What a reader would see amiss, read as the renderers read it: an array of findings, each
     * `{code, severity, message, begin, end, line, column, end_line, end_column, fixes}`;
     * `begin`/`end` index the caller's string (UTF-16 code units) or bytes.
     */
    check(text, options = {}) {
      if (options === null || typeof options !== 'object') throw new TypeError('vorn: options must be an object');
      let ignored = 0;
      for (const code of options.ignore ?? []) {
        const i = CHECK_CODES.indexOf(code);
        if (i < 0) throw new TypeError(`vorn: no check is called ${JSON.stringify(String(code))}`);
        ignored |= 1 << i;
      }
      return callJson(text, (ptr, len, flags) => wasm.vjs_check(ptr, len, flags, ignored));
    },
    /**
     * The document's markup as the renderers read it: every object but plain characters and line
     * breaks, in order, `{type, begin, end}` and a header's `level`, a code block's `language`, the
     * `href` a link, image or video is written with (null when it is dropped), an emoji's `emoji`
     * (null for an unknown name).
     */
    outline(text) {
      const rows = callJson(text, (ptr, len, flags) => wasm.vjs_outline(ptr, len, flags));
      const objects = new Array(rows.length);
      for (let i = 0; i < rows.length; i++) {
        const [type, begin, end, detail] = rows[i];
        const name = OBJECT_TYPES[type];
        const o = { type: name, begin, end };
        if (name === 'HEADER') o.level = detail;
        else if (name === 'CODEBLOCK') o.language = detail;
        else if (name === 'EMOJI') o.emoji = detail;
        else if (name === 'URL' || name === 'IMAGE' || name === 'VIDEO') o.href = detail;
        objects[i] = o;
      }
      return objects;
    },
    /** Every emoji name the renderers know, with its emoji: `[name, emoji]` pairs sorted by name. */
    emojis() {
      emojiTable ??= Object.freeze(readJson(wasm.vjs_emoji_table()).map((pair) => Object.freeze(pair)));
      return emojiTable;
    },
    /** The WebAssembly module's memory: its size, and the bytes its heap has in use. */
    memoryUsage() {
      return { memoryBytes: wasm.memory.buffer.byteLength, heapBytes: wasm.vjs_heap_in_use() };
    },
    version: '__VORN_VERSION__',
  };
}
