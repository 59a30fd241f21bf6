; The outline: every header, its section nested in the one above it.
(section
  (header
    level: (header_marker) @context
    content: (inline) @name)) @item
