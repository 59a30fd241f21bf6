// Types of the vorn package.

/** A document as UTF-8: a string (no lone surrogates) or its bytes. */
export type Text = string | Uint8Array;

/**
 * Source positions, with `sourcepos`: the half-open range the object came from, so that
 * `text.slice(begin, end)` is its source. For a string they count UTF-16 code units (string
 * indices); for a Uint8Array, bytes.
 */
export interface Positions {
  begin?: number;
  end?: number;
}

export type VornObject = Positions &
  (
    | { type: 'NL' }
    | { type: 'HR' }
    | { type: 'CHAR'; char: string }
    /** With `mergeText`: consecutive plain characters of a line, in place of their CHAR objects. */
    | { type: 'TEXT'; text: string }
    | { type: 'ITALIC' | 'BOLD' | 'EMPHASIS' | 'STRIKETHROUGH' | 'UNDERLINE'; text: string }
    | { type: 'NOTE' | 'WARNING'; text: string }
    | { type: 'EMOJI'; name: string }
    | { type: 'INLINECODE'; code: string }
    | { type: 'URL' | 'IMAGE' | 'VIDEO'; alt: string; url: string }
    | { type: 'CODEBLOCK'; language: string; code: string }
    | { type: 'HEADER'; level: 1 | 2 | 3; text: string }
  );

/** An object of `parse(text, { sourcepos: true })`: its positions are always there. */
export type PositionedVornObject = VornObject & { begin: number; end: number };

/** Which reading of the markup: the display reading by default, the language's own with `exact`. */
export interface ReadingOptions {
  /**
   * Read the markup exactly as the language defines it: every `:` opens an emoji to the next one,
   * every `[` a link. By default colons and brackets in prose stay text (`Note: **bold**`).
   */
  exact?: boolean;
}

export interface ParseOptions extends ReadingOptions {
  /** Add `begin` and `end` to every object. */
  sourcepos?: boolean;
  /**
   * Give each line's consecutive plain characters as one `TEXT` object (its range from the first
   * one's start to the last one's end) instead of one `CHAR` each.
   */
  mergeText?: boolean;
}

export interface HtmlOptions extends ReadingOptions {
  /** A whole page: doctype, charset, title, stylesheet. */
  standalone?: boolean;
  /** The page's title; by default the plain text of the first header, or "vorn". */
  title?: string;
  /** URL of a stylesheet to link instead of the built-in one. */
  css?: string;
  /** The page's language, `<html lang>`: a language tag such as `en` (the default) or `pt-BR`. */
  lang?: string;
  /** `data-sourcepos="B-E"` on block elements (string indices for a string, byte offsets for bytes). */
  sourcepos?: boolean;
  /** Keep URLs of every scheme (still encoded). Only for trusted documents. */
  unsafe?: boolean;
}

/**
 * The document's objects in order, shaped like vorn-render's JSON Lines.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset.
 */
export function parse(text: Text, options: ParseOptions & { sourcepos: true }): PositionedVornObject[];
export function parse(text: Text, options?: ParseOptions): VornObject[];

/**
 * The document as HTML, byte for byte what `vorn-render` writes: safe URLs by default.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset.
 * @throws {RangeError} when `lang` is not a well-formed language tag.
 */
export function renderHtml(text: Text, options?: HtmlOptions): string;

/**
 * The document as JSON Lines, one object a line, byte for byte what `vorn-render -t json` writes
 * (`parse` gives the same objects as an array). With `sourcepos`, each line has `begin` and `end`.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset.
 */
export function renderJson(text: Text, options?: ParseOptions): string;

/** A check's code: what it finds. */
export type CheckCode = 'unclosed-block' | 'unclosed-span' | 'dropped-url' | 'unknown-emoji' | 'unclosed-media' |
  'empty-header' | 'fence-language';

/** A replacement that mends a finding: `text` in place of `begin` to `end`. */
export interface Fix {
  title: string;
  begin: number;
  end: number;
  text: string;
}

/** What a reader would see amiss; `begin`/`end` index the text as the caller holds it. */
export interface Finding {
  code: CheckCode;
  severity: 'error' | 'warning' | 'info';
  message: string;
  begin: number;
  end: number;
  /** From 1. */
  line: number;
  /** From 1, counting characters. */
  column: number;
  end_line: number;
  end_column: number;
  fixes: Fix[];
}

export interface CheckOptions {
  /** Codes not to report. */
  ignore?: CheckCode[];
}

/**
 * The writer's checks, read as the renderers read it: a block that never closes, a span opener
 * nothing closes on its line, a dropped address, an unknown emoji, a media line without its `)`, an
 * empty header, a fence word that is no language. Positions are UTF-16 code units of a string, or
 * bytes of a Uint8Array.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset, or an unknown code.
 */
export function check(text: Text, options?: CheckOptions): Finding[];

/** An object of the markup, as `outline` gives it: where it is, and what an editor needs of it. */
export type OutlineObject = { begin: number; end: number } & (
  | { type: 'ITALIC' | 'BOLD' | 'EMPHASIS' | 'STRIKETHROUGH' | 'UNDERLINE' | 'INLINECODE' | 'NOTE' | 'WARNING' | 'HR' }
  | { type: 'HEADER'; level: 1 | 2 | 3 }
  /** `language`: the word the HTML names the code's language with, or empty. */
  | { type: 'CODEBLOCK'; language: string }
  /** `href`: the address the HTML writes (percent-encoded), or null where it is dropped as unsafe. */
  | { type: 'URL' | 'IMAGE' | 'VIDEO'; href: string | null }
  /** `emoji`: what the name shows, or null for a name the renderers do not know (it shows as typed). */
  | { type: 'EMOJI'; emoji: string | null }
);

/**
 * The document's markup read as the renderers read it: every object but plain characters and line
 * breaks, in document order, with its range (UTF-16 code units of a string, or bytes of a
 * Uint8Array). A header's inline objects follow it and lie within it. This is what an editor
 * highlights, folds and lists, and it agrees with the rendering because it is the same scan.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset.
 */
export function outline(text: Text): OutlineObject[];

/** Every emoji name the renderers know with its emoji, `[name, emoji]` pairs sorted by name. */
export function emojis(): ReadonlyArray<readonly [string, string]>;

export interface TextOptions extends ReadingOptions {
  /**
   * A link's address after its text, `docs (https://example.org/docs)`, where the text does not
   * already say it and the address is kept: for notifications and mail.
   */
  links?: boolean;
}

/**
 * The document as plain text, byte for byte what `vorn-render -t text` writes.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset.
 */
export function renderText(text: Text, options?: TextOptions): string;

export interface StreamOptions extends ReadingOptions {
  /** What to render: HTML (the default), plain text, or JSON Lines (one object a line, as vorn-render -t json). */
  format?: 'html' | 'text' | 'json';
  /**
   * html: `data-sourcepos`; json: `begin` and `end`. They count UTF-16 code units when the pieces are
   * strings, bytes when they are Uint8Arrays. A paragraph or block then waits whole in the tail until
   * it ends (its start tag says where it ends).
   */
  sourcepos?: boolean;
  /** Keep URLs of every scheme (still encoded). Only for trusted documents. */
  unsafe?: boolean;
  /** text: a link's address after its text, as `renderText` gives it with `links`. */
  links?: boolean;
  /** json: a line's consecutive plain characters as one `TEXT` object, as `parse` gives them with `mergeText`. */
  mergeText?: boolean;
}

/** What a piece changed: the output it made final, and the provisional rest. */
export interface StreamUpdate {
  /** Output that is final: append it to what came before; it is never taken back. */
  committed: string;
  /**
   * The provisional rendering of what is not final yet (the unfinished line, and the end tags of an
   * open paragraph or block): all committed output followed by this tail is the rendering of the text
   * so far. Each tail replaces the one before.
   */
  tail: string;
}

/** A document rendered as it arrives. */
export interface RenderStream {
  /**
   * The next piece of the text. A piece may end anywhere: inside a surrogate pair, a UTF-8 character,
   * a marker. A stream takes strings or Uint8Arrays, not both.
   * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL (naming its index in the whole
   * text, or its byte offset); the stream then stops, and every later call throws the same. The
   * error thrown first has `output`: the rest of the rendering of the text before the fault, which the
   * stream finished as if the text ended there (committed output so far followed by it is that
   * text's complete rendering).
   */
  push(chunk: string | Uint8Array): StreamUpdate;
  /**
   * The end of the text: the rest of the output, final.
   * @throws {TypeError} when the text ends inside a character (its `output`, as for push), or the
   * stream has stopped or finished.
   */
  finish(): string;
}

/**
 * A renderer fed the text in pieces as it arrives (an assistant's reply token by token): after each
 * piece, all `committed` output so far followed by the `tail` is exactly what `renderHtml` (or
 * `renderText`, or vorn-render -t json) gives for the text so far; after `finish()`, the committed
 * output is exactly the rendering of the whole text. A piece costs time in proportion to itself and
 * the unfinished line, never to what came before.
 */
export function createStream(options?: StreamOptions): RenderStream;

/**
 * The same, rendered into `element` (whose content it appends to): a finished block or line is
 * inserted once and never removed or rendered again; only the unfinished line's nodes are replaced by
 * the next piece. At the end the element holds what `renderHtml(text)` gives.
 */
export function streamInto(element: Element, options?: Omit<StreamOptions, 'format'>): RenderStream;

/** The WebAssembly module's memory (it grows as needed and never shrinks) and its heap in use. */
export function memoryUsage(): { memoryBytes: number; heapBytes: number };

export const version: string;
