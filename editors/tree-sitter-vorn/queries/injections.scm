; A code block's language word injects that language into its code. Two
; spellings of the same rule: @injection.language/@injection.content for
; Neovim 0.9 and later, Helix and Zed; @language/@content for older Neovim.

(code_block
  language: (language) @injection.language
  code: (code) @injection.content)

(code_block
  language: (language) @language
  code: (code) @content)
