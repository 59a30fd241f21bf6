; Every capture is a node of the scan's reading: what is highlighted as bold
; is what the renderer makes bold. Markers are captured on their own, so a
; theme can dim them.

(header) @markup.heading
(header_marker) @punctuation.special

(italic text: (span_text) @markup.italic)
(bold text: (span_text) @markup.strong)
(emphasis text: (span_text) @markup.strong @markup.italic)
(strikethrough text: (span_text) @markup.strikethrough)
(underline text: (span_text) @markup.underline)
(code_span) @markup.raw
(delimiter) @punctuation.delimiter

(emoji name: (emoji_name) @string.special.symbol)

(link alt: (link_text) @markup.link.label)
(link_destination) @markup.link.url
(image alt: (link_text) @markup.link.label)
(video alt: (link_text) @markup.link.label)
[(image_marker) (video_marker)] @punctuation.special
(tail) @comment

(rule) @punctuation.special

(fence) @punctuation.delimiter
(language) @label
(info_string) @comment
(code) @markup.raw.block

(block_marker) @punctuation.special
(note text: (block_text) @comment.note)
(warning text: (block_text) @comment.warning)
