/**
 * The vorn markup as its renderers read it (the display reading).
 *
 * The reading is line-local and every decision in it looks ahead on its own
 * line only (does this "*" close on the line, is this "[" a link), so the
 * external scanner in src/scanner.c makes every token, and this grammar only
 * puts them together: a document of blocks, header sections nested by level,
 * paragraphs of consecutive text lines, and the inline objects of each line.
 * Every node that stands for an object covers exactly the bytes the renderer
 * gives that object; markers are nodes of their own so that a theme can dim
 * them. Plain characters and line ends get no nodes.
 */

const SPANS = ['italic', 'bold', 'emphasis', 'strikethrough', 'underline'];

// A note or warning block: its marker line, then its text up to the same
// marker line or the end of the document.
function noteOrWarning($, kind) {
  return seq(
    $[`_line_${kind}`],
    alias($[`_${kind}_open`], $.block_marker),
    optional(
      seq(
        $._block_newline,
        optional(field('text', alias($[`_${kind}_text`], $.block_text))),
        optional(alias($[`_${kind}_close`], $.block_marker)),
      ),
    ),
  );
}

module.exports = grammar({
  name: 'vorn',

  extras: () => [],

  // A byte-order mark at the very start is no part of the document: the
  // tree-sitter lexer passes over it by itself.
  externals: ($) => [
    // Zero-width: what kind of line starts here, read from the whole line.
    $._line_text,
    $._line_h1,
    $._line_h2,
    $._line_h3,
    $._line_image,
    $._line_video,
    $._line_rule,
    $._line_fence,
    $._line_note,
    $._line_warning,
    // Line ends: between the lines of a paragraph, after a block's opening
    // line, and every other one.
    $._newline,
    $._soft_break,
    $._block_newline,
    // Zero-width: whether a paragraph goes on at a line end, and where a
    // header's section ends. Each is inside the node whose extent it
    // decides and reads the next line to tell, so that an edit there makes
    // the parser look again at that node.
    $._paragraph_end,
    $._paragraph_goes_on,
    $._section1_end,
    $._section2_end,
    $._section3_end,
    // Zero-width: the ends of the chunks that group a level's blocks, four
    // deep (chunks of blocks, chunks of those, ...), at line starts picked
    // by the line's first bytes alone, so that an edit moves no boundary but
    // its own. The parser reuses a chunk whole; a flat list it would take
    // apart item by item on every edit.
    ...[0, 1, 2, 3].flatMap((n) => [0, 1, 2, 3].map((d) => $[`_chunk${n}_${d}_end`])),
    // Line constructs.
    $._header_marker,
    $._image_marker,
    $._video_marker,
    $._media_alt,
    $._media_mid,
    $._media_url,
    $._media_close,
    $._media_tail,
    $._rule_marker,
    $._fence_open,
    $._language,
    $._info,
    $._code,
    $._fence_close,
    $._note_open,
    $._note_text,
    $._note_close,
    $._warning_open,
    $._warning_text,
    $._warning_close,
    // Inline objects.
    $._text,
    $._italic_open,
    $._italic_text,
    $._italic_close,
    $._bold_open,
    $._bold_text,
    $._bold_close,
    $._emphasis_open,
    $._emphasis_text,
    $._emphasis_close,
    $._strikethrough_open,
    $._strikethrough_text,
    $._strikethrough_close,
    $._underline_open,
    $._underline_text,
    $._underline_close,
    $._code_span_open,
    $._code_span_text,
    $._code_span_close,
    $._emoji_open,
    $._emoji_name,
    $._emoji_close,
    $._link_open,
    $._link_text,
    $._link_mid,
    $._link_destination,
    $._link_close,
    $._autolink,
    // Never in a rule: valid only while the parser recovers from an error.
    $._error_sentinel,
  ],

  rules: {
    document: ($) => repeat($._chunk0_3),

    // What a level holds: the document's top level (0) or a header's section
    // (1 to 3), whose subsections nest in it.
    _item0: ($) => choice($._block, $._newline, $._section1, $._section2, $._section3),
    _item1: ($) => choice($._block, $._newline, $._section2, $._section3),
    _item2: ($) => choice($._block, $._newline, $._section3),
    _item3: ($) => choice($._block, $._newline),
    // The parser marks a node built by a repetition as fragile, not to be
    // reused, and so is a node whose first or last child is fragile: a chunk
    // starts with a part of its own and ends with a token.
    ...Object.fromEntries(
      [0, 1, 2, 3].flatMap((n) =>
        [0, 1, 2, 3].map((d) => {
          const part = d === 0 ? `_item${n}` : `_chunk${n}_${d - 1}`;
          return [`_chunk${n}_${d}`, ($) => seq($[part], repeat($[part]), $[`_chunk${n}_${d}_end`])];
        }),
      ),
    ),

    // A header's section: the header and what follows it up to the next
    // header of its level or a higher one.
    _section1: ($) => alias($._section1_body, $.section),
    _section2: ($) => alias($._section2_body, $.section),
    _section3: ($) => alias($._section3_body, $.section),
    _section1_body: ($) => seq(alias($._header1, $.header), repeat($._chunk1_3), $._section1_end),
    _section2_body: ($) => seq(alias($._header2, $.header), repeat($._chunk2_3), $._section2_end),
    _section3_body: ($) => seq(alias($._header3, $.header), repeat($._chunk3_3), $._section3_end),

    _header1: ($) => seq($._line_h1, $._header_rest),
    _header2: ($) => seq($._line_h2, $._header_rest),
    _header3: ($) => seq($._line_h3, $._header_rest),
    _header_rest: ($) =>
      seq(field('level', alias($._header_marker, $.header_marker)), optional(field('content', $.inline))),

    _block: ($) => choice($.paragraph, $.image, $.video, $.rule, $.code_block, $.note, $.warning),

    paragraph: ($) =>
      seq(
        $._line_text,
        repeat1($._inline),
        repeat(seq($._paragraph_goes_on, $._soft_break, $._line_text, repeat1($._inline))),
        $._paragraph_end,
      ),

    inline: ($) => repeat1($._inline),

    image: ($) => seq($._line_image, alias($._image_marker, $.image_marker), optional($._media_rest)),
    video: ($) => seq($._line_video, alias($._video_marker, $.video_marker), optional($._media_rest)),
    // The language's own reading of a media line: the alt up to "]", the two
    // characters after it passed over, the address up to ")", then the rest.
    _media_rest: ($) =>
      choice(
        seq(field('alt', alias($._media_alt, $.link_text)), optional($._media_after_alt)),
        $._media_after_alt,
      ),
    _media_after_alt: ($) =>
      seq(
        alias($._media_mid, $.delimiter),
        optional(field('address', alias($._media_url, $.link_destination))),
        optional(seq(alias($._media_close, $.delimiter), optional(alias($._media_tail, $.tail)))),
      ),

    rule: ($) => seq($._line_rule, $._rule_marker),

    code_block: ($) =>
      seq(
        $._line_fence,
        alias($._fence_open, $.fence),
        optional(field('language', alias($._language, $.language))),
        optional(alias($._info, $.info_string)),
        optional(
          seq($._block_newline, optional(field('code', alias($._code, $.code))), optional(alias($._fence_close, $.fence))),
        ),
      ),

    note: ($) => noteOrWarning($, 'note'),
    warning: ($) => noteOrWarning($, 'warning'),

    _inline: ($) =>
      choice(
        $._text,
        ...SPANS.map((name) => $[name]),
        $.code_span,
        $.emoji,
        $.link,
        $.autolink,
      ),

    ...Object.fromEntries(
      SPANS.map((name) => [
        name,
        ($) =>
          seq(
            alias($[`_${name}_open`], $.delimiter),
            field('text', alias($[`_${name}_text`], $.span_text)),
            alias($[`_${name}_close`], $.delimiter),
          ),
      ]),
    ),

    code_span: ($) =>
      seq(
        alias($._code_span_open, $.delimiter),
        optional(field('text', alias($._code_span_text, $.code_span_text))),
        alias($._code_span_close, $.delimiter),
      ),

    emoji: ($) =>
      seq(alias($._emoji_open, $.delimiter), field('name', alias($._emoji_name, $.emoji_name)), alias($._emoji_close, $.delimiter)),

    link: ($) =>
      seq(
        alias($._link_open, $.delimiter),
        optional(field('alt', alias($._link_text, $.link_text))),
        alias($._link_mid, $.delimiter),
        optional(field('address', alias($._link_destination, $.link_destination))),
        alias($._link_close, $.delimiter),
      ),

    // A bare web address.
    autolink: ($) => field('address', alias($._autolink, $.link_destination)),
  },
});
