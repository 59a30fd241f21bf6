; Header sections (with the sections below them), blocks and paragraphs.
[
  (section)
  (code_block)
  (note)
  (warning)
  (paragraph)
] @fold
