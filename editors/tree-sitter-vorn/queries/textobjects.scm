; Sections as classes, blocks as blocks, links and spans as parameters:
; the names editors' text-object plugins know.
(section) @class.outer
(section (header) (_) @class.inner)

(code_block code: (code) @block.inner) @block.outer
(note text: (block_text) @block.inner) @block.outer
(warning text: (block_text) @block.inner) @block.outer
(paragraph) @block.outer

(link) @parameter.outer
(link alt: (link_text) @parameter.inner)
[(italic) (bold) (emphasis) (strikethrough) (underline) (code_span)] @parameter.outer
