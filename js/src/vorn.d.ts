// Types of the vorn package.

/** A document as UTF-8: a string (no lone surrogates) or its bytes. */
export type Text = string | Uint8Array;

/** Source positions: the half-open byte range of the UTF-8 text the object came from. */
export interface Positions {
  begin?: number;
  end?: number;
}

export type VornObject = Positions &
  (
    | { type: 'NL' }
    | { type: 'HR' }
    | { type: 'CHAR'; char: string }
    | { type: 'ITALIC' | 'BOLD' | 'EMPHASIS' | 'STRIKETHROUGH' | 'UNDERLINE'; text: string }
    | { type: 'NOTE' | 'WARNING'; text: string }
    | { type: 'EMOJI'; name: string }
    | { type: 'INLINECODE'; code: string }
    | { type: 'URL' | 'IMAGE' | 'VIDEO'; alt: string; url: string }
    | { type: 'CODEBLOCK'; language: string; code: string }
    | { type: 'HEADER'; level: 1 | 2 | 3; text: string }
  );

export interface ParseOptions {
  /** Add `begin` and `end` to every object. */
  sourcepos?: boolean;
}

export interface HtmlOptions {
  /** A whole page: doctype, charset, title, stylesheet. */
  standalone?: boolean;
  /** The page's title; by default the plain text of the first header, or "vorn". */
  title?: string;
  /** URL of a stylesheet to link instead of the built-in one. */
  css?: string;
  /** `data-sourcepos="B-E"` (byte offsets) on block elements. */
  sourcepos?: boolean;
  /** Keep URLs of every scheme (still encoded). Only for trusted documents. */
  unsafe?: boolean;
}

/**
 * The document's objects in order, shaped like vorn-render's JSON Lines.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset.
 */
export function parse(text: Text, options?: ParseOptions): VornObject[];

/**
 * The document as HTML, byte for byte what `vorn-render` writes: safe URLs by default.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset.
 */
export function renderHtml(text: Text, options?: HtmlOptions): string;

/**
 * The document as plain text, byte for byte what `vorn-render -t text` writes.
 * @throws {TypeError} on a lone surrogate, ill-formed UTF-8 or a NUL, naming the offset.
 */
export function renderText(text: Text): string;

/** The WebAssembly module's memory (it grows as needed and never shrinks) and its heap in use. */
export function memoryUsage(): { memoryBytes: number; heapBytes: number };

export const version: string;
