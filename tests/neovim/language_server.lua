-- Neovim's own LSP client attaches vorn-language-server to a buffer, types
-- into it, and reads what a writer gets: diagnostics (and one quick fix
-- applied), the outline, folds, completion after ":smi", hover and semantic
-- tokens. Run headless: nvim --headless -u NONE -c "luafile language_server.lua"
-- with VORN_NODE (node) and VORN_SERVER (the server's server.cjs) in the
-- environment.
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

-- How many times diagnostics were published: a count to wait on is only
-- known to hold once the server has spoken after the edit.
local published = 0
local publish = vim.lsp.handlers['textDocument/publishDiagnostics']
vim.lsp.handlers['textDocument/publishDiagnostics'] = function(...)
  published = published + 1
  return publish(...)
end

local ok, err = pcall(function()
  local buf = vim.api.nvim_create_buf(true, false)
  vim.api.nvim_set_current_buf(buf)
  vim.api.nvim_buf_set_name(buf, vim.fn.tempname() .. '.vorn')
  vim.api.nvim_buf_set_lines(buf, 0, -1, false, {
    '# Notes',
    'Plain text with **bold**.',
    '## Code',
    '```py!',  -- a fence word the HTML does not use: its check is turned off below
    'print(1)',
    '```',
    '# Links',
    'See [docs](https://example.org/docs).',
  })

  local client_id = vim.lsp.start_client({
    name = 'vorn',
    cmd = { os.getenv('VORN_NODE'), os.getenv('VORN_SERVER'), '--stdio' },
    root_dir = vim.fn.getcwd(),
    settings = { vorn = { check = { ignore = { 'fence-language' } } } },
    -- This Neovim sends no settings by itself; its configurations send them so.
    on_init = function(client)
      client.notify('workspace/didChangeConfiguration', { settings = client.config.settings })
    end,
  })
  check(client_id ~= nil, 'the server does not start')
  vim.lsp.buf_attach_client(buf, client_id)
  check(vim.wait(10000, function()
    local client = vim.lsp.get_client_by_id(client_id)
    return client ~= nil and client.initialized
  end, 20), 'the server does not initialize')

  local function request(method, params)
    params = params or {}
    params.textDocument = vim.lsp.util.make_text_document_params(buf)
    local answers, why = vim.lsp.buf_request_sync(buf, method, params, 5000)
    check(answers ~= nil, method .. ': no answer (' .. tostring(why) .. ')')
    local answer = answers and answers[client_id]
    check(answer ~= nil and answer.err == nil, method .. ': ' .. vim.inspect(answer and answer.err))
    return answer and answer.result
  end
  local seen = 0
  local function diagnostics_become(count)
    local ok = vim.wait(5000, function() return published > seen and #vim.diagnostic.get(buf) == count end, 20)
    seen = published
    return ok
  end

  check(diagnostics_become(0), 'a clean document has diagnostics: ' .. vim.inspect(vim.diagnostic.get(buf)))

  -- Typing: an unclosed span, an unknown emoji and a block that never closes.
  vim.api.nvim_buf_set_text(buf, 1, 25, 1, 25, { ' Then **more :smil:' })
  vim.api.nvim_buf_set_lines(buf, -1, -1, false, { ':::', 'never closed' })
  check(diagnostics_become(3), 'typing gives three diagnostics: ' .. vim.inspect(vim.diagnostic.get(buf)))
  local by_code = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do by_code[d.user_data.lsp.code] = d end
  check(by_code['unclosed-span'] and by_code['unclosed-span'].lnum == 1 and by_code['unclosed-span'].col == 31,
        'the unclosed span is at line 2, column 32')
  check(by_code['unknown-emoji'] and by_code['unknown-emoji'].message:find(':smile:', 1, true),
        'the unknown emoji names :smile:')
  check(by_code['unclosed-block'] and by_code['unclosed-block'].severity == vim.diagnostic.severity.ERROR,
        'the unclosed block is an error')

  -- A quick fix, applied as the client applies workspace edits.
  local d = by_code['unknown-emoji']
  local actions = request('textDocument/codeAction', {
    range = { start = { line = d.lnum, character = d.col }, ['end'] = { line = d.end_lnum, character = d.end_col } },
    -- The line's diagnostics as the client hands them back to a server.
    context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(buf, d.lnum) },
  }) or {}
  local fix
  for _, a in ipairs(actions) do
    if a.diagnostics[1].code == 'unknown-emoji' and fix == nil then fix = a end
  end
  check(fix and fix.title == 'write :smile:' and fix.isPreferred, 'the emoji\'s first fix writes :smile:: ' .. vim.inspect(actions))
  if fix then vim.lsp.util.apply_workspace_edit(fix.edit, 'utf-16') end
  check(vim.api.nvim_buf_get_lines(buf, 1, 2, false)[1]:find(':smile:', 1, true), 'the fix is in the buffer')
  check(diagnostics_become(2), 'the fix mends its finding')

  -- The outline: headers nested by level.
  local symbols = request('textDocument/documentSymbol') or {}
  check(#symbols == 2 and symbols[1].name == 'Notes' and symbols[1].children[1].name == 'Code'
        and symbols[2].name == 'Links', 'the outline: ' .. vim.inspect(symbols))

  -- Folds: the sections and the code block.
  local folds = request('textDocument/foldingRange') or {}
  local spans = {}
  for _, f in ipairs(folds) do table.insert(spans, f.startLine .. '-' .. f.endLine) end
  check(vim.tbl_contains(spans, '0-5') and vim.tbl_contains(spans, '3-5') and vim.tbl_contains(spans, '2-5'),
        'folds: ' .. table.concat(spans, ' '))

  -- Completion after ":smi" typed at the end of the first paragraph line.
  local line = vim.api.nvim_buf_get_lines(buf, 1, 2, false)[1]
  vim.api.nvim_buf_set_text(buf, 1, #line, 1, #line, { ' :smi' })
  local completion = request('textDocument/completion', { position = { line = 1, character = #line + 5 } }) or {}
  local items = completion.items or completion
  check(#items > 0 and items[1].label == ':smile:' and items[1].detail == '😄',
        'completion after :smi: ' .. vim.inspect(items[1]))

  -- Hover over the link.
  local hover = request('textDocument/hover', { position = { line = 7, character = 6 } })
  check(hover and hover.contents.value == 'Link to `https://example.org/docs`', 'hover: ' .. vim.inspect(hover))

  -- Semantic tokens: the headers first, "# Notes" at 0:0, 7 long, a heading.
  local tokens = request('textDocument/semanticTokens/full') or {}
  check(tokens.data and tokens.data[1] == 0 and tokens.data[2] == 0 and tokens.data[3] == 7 and tokens.data[4] == 0,
        'semantic tokens: ' .. vim.inspect(tokens.data and vim.list_slice(tokens.data, 1, 10)))

  vim.lsp.stop_client(client_id)
end)
if not ok then table.insert(failures, 'error: ' .. tostring(err)) end

if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
else
  io.stdout:write('neovim: diagnostics, fixes, outline, folds, completion, hover and tokens as expected\n')
  vim.cmd('qall!')
end
