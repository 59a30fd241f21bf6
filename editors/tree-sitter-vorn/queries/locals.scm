; Each header's section is a scope, named by its header.
(section) @local.scope
(header content: (inline) @local.definition)
