-- Neovim loads the compiled grammar and its queries, parses a document and
-- reports the highlight captures at chosen places; a code block's language
-- word injects that language (here vorn itself, the one parser at hand).
-- Run headless: nvim --headless -u NONE -c "luafile highlights.lua"
-- with VORN_GRAMMAR (the grammar's .so), VORN_QUERIES (its queries folder)
-- and VORN_DOC (the document) in the environment.
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

local function read(path)
  local f = assert(io.open(path, 'rb'))
  local text = f:read('*a')
  f:close()
  return text
end

local ok, err = pcall(function()
  vim.treesitter.require_language('vorn', os.getenv('VORN_GRAMMAR'))
  for _, name in ipairs({ 'highlights', 'injections', 'folds', 'locals', 'outline', 'textobjects' }) do
    local text = read(os.getenv('VORN_QUERIES') .. '/' .. name .. '.scm')
    -- Every query must load in this Neovim, the one the machines have.
    local loaded, why = pcall(vim.treesitter.parse_query, 'vorn', text)
    check(loaded, name .. '.scm does not load: ' .. tostring(why))
    if loaded then vim.treesitter.set_query('vorn', name, text) end
  end

  local lines = vim.split(read(os.getenv('VORN_DOC')), '\n', true)
  if lines[#lines] == '' then table.remove(lines) end
  local buf = vim.api.nvim_create_buf(false, true)
  vim.api.nvim_buf_set_lines(buf, 0, -1, false, lines)
  local parser = vim.treesitter.get_parser(buf, 'vorn')
  local tree = parser:parse()[1]
  check(not tree:root():has_error(), 'the tree has an error')

  -- The captures over each place (row, column from 0).
  local query = vim.treesitter.get_query('vorn', 'highlights')
  local function captures_at(row, col)
    local names = {}
    for id, node in query:iter_captures(tree:root(), buf, row, row + 1) do
      local sr, sc, er, ec = node:range()
      local after_start = row > sr or (row == sr and col >= sc)
      local before_end = row < er or (row == er and col < ec)
      if after_start and before_end then names[query.captures[id]] = true end
    end
    return names
  end
  local function expect(row, col, capture)
    local names = captures_at(row, col)
    local seen = {}
    for name in pairs(names) do table.insert(seen, name) end
    table.sort(seen)
    check(names[capture], string.format('%d:%d: expected @%s, got %s', row, col, capture, table.concat(seen, ' ')))
  end
  local function expect_none(row, col, capture)
    check(not captures_at(row, col)[capture], string.format('%d:%d: @%s where the renderer shows none', row, col, capture))
  end

  -- The place of `text` on line `row` (from 0).
  local function at(row, text)
    local col = string.find(lines[row + 1], text, 1, true)
    assert(col, 'no "' .. text .. '" on line ' .. row)
    return row, col - 1
  end
  local function expect_at(row, text, capture)
    local r, c = at(row, text)
    expect(r, c, capture)
  end
  local function expect_none_at(row, text, capture)
    local r, c = at(row, text)
    expect_none(r, c, capture)
  end
  expect(0, 0, 'punctuation.special')                 -- "# "
  expect(0, 4, 'markup.heading')                      -- "Release notes"
  local r, c = at(1, '**bold**')
  expect(r, c, 'punctuation.delimiter')               -- its "**"
  expect(r, c + 2, 'markup.strong')                   -- "bold"
  expect_at(1, 'italic', 'markup.italic')
  expect_at(1, 'gone', 'markup.strikethrough')
  expect_at(2, 'the docs', 'markup.link.label')
  expect_at(2, 'https://', 'markup.link.url')
  expect_at(2, 'www.', 'markup.link.url')            -- a bare address
  expect_none_at(3, '3 *', 'markup.italic')          -- "2 * 3 * 4": no span opens
  expect_at(3, 'smile', 'string.special.symbol')
  expect_at(5, 'vorn', 'label')                      -- the fence's language word
  expect(6, 0, 'markup.raw.block')                    -- the code
  expect(10, 0, 'comment.note')                       -- "A note."

  -- The code block's language word injected its language.
  parser:parse()
  local injected = parser:children()['vorn']
  check(injected ~= nil, 'the code block injected no language')
  if injected ~= nil then
    local found = false
    for _, t in ipairs(injected:trees()) do
      local sr = t:root():range()
      if sr == 6 then found = true end
    end
    check(found, 'no injected tree over the code block')
  end

  -- The highlighter attaches.
  local attached, why = pcall(vim.treesitter.highlighter.new, parser)
  check(attached, 'the highlighter does not attach: ' .. tostring(why))
end)
if not ok then table.insert(failures, 'error: ' .. tostring(err)) end

if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
else
  io.stdout:write('neovim: captures, queries and injection as expected\n')
  vim.cmd('qall!')
end
