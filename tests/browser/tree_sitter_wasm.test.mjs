// The tree-sitter grammar built to WebAssembly with the project's emscripten
// (a side module), loaded by web-tree-sitter in Chromium: its tree of each
// document has a node for every object of the renderer's reading but plain
// characters and line ends, over the same text, as vorn-render -t json
// --sourcepos gives them.
//
//   VORN_RENDER=... VORN_TREE_SITTER_WASM=.../tree-sitter-vorn.wasm node --test tests/browser/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { renderer, withPage } from './browser.mjs';

const wasm = process.env.VORN_TREE_SITTER_WASM;
const runtime = fileURLToPath(new URL('../../node_modules/web-tree-sitter/', import.meta.url));

// Node types and the objects they stand for.
const objectOf = {
  header: 'HEADER', paragraph: null, image: 'IMAGE', video: 'VIDEO', rule: 'HR', code_block: 'CODEBLOCK',
  note: 'NOTE', warning: 'WARNING', italic: 'ITALIC', bold: 'BOLD', emphasis: 'EMPHASIS',
  strikethrough: 'STRIKETHROUGH', underline: 'UNDERLINE', code_span: 'INLINECODE', emoji: 'EMOJI', link: 'URL',
  autolink: 'URL',
};

const documents = [
  '# Release notes\nPlain text, then **bold**, *italic* and ~~gone~~.\n',
  'See [the docs](https://example.org/a_(b)) or www.example.org. 2 * 3 * 4 :smile: `x`\n',
  '```py\nprint(1)\n```\n![alt](a.png) tail\n?[clip](v.mp4)\n___\n:::\nnote\n:::\n!!!\nwarn\n',
  '## Zwei\nÄrger *über* 😀 __init__ snake__case__name C:\\path \\*x\\*\r\nline two\r\n',
  '\uFEFF# mark\n### three\n# one\n',
];

// A document's objects, but plain characters and line ends, with ranges in
// UTF-16 code units as JavaScript counts them.
function expectedObjects(text) {
  const out = execFileSync(renderer(), ['-t', 'json', '--sourcepos'], { input: text }).toString();
  const bytes = Buffer.from(text, 'utf8');
  const unit = (offset) => bytes.subarray(0, offset).toString('utf8').length;
  return out.split('\n').filter(Boolean).map((line) => JSON.parse(line))
    .filter((o) => o.type !== 'CHAR' && o.type !== 'NL')
    .map((o) => `${o.type} ${unit(o.begin)}-${unit(o.end)}`);
}

test('the WebAssembly grammar loads in Chromium and agrees with the renderer', { skip: !wasm && 'no VORN_TREE_SITTER_WASM' },
  async () => {
    assert.ok(existsSync(wasm), `no grammar at ${wasm}`);
    const root = mkdtempSync(join(tmpdir(), 'vorn-ts-'));
    try {
      copyFileSync(join(runtime, 'tree-sitter.js'), join(root, 'tree-sitter.js'));
      copyFileSync(join(runtime, 'tree-sitter.wasm'), join(root, 'tree-sitter.wasm'));
      copyFileSync(wasm, join(root, 'tree-sitter-vorn.wasm'));
      const html = '<!DOCTYPE html><meta charset="utf-8"><script src="/tree-sitter.js"></script>';
      const got = await withPage(html, root, (page) => page.evaluate(async ({ docs, objectOf }) => {
        await TreeSitter.init({ locateFile: () => '/tree-sitter.wasm' });
        const vorn = await TreeSitter.Language.load('/tree-sitter-vorn.wasm');
        const parser = new TreeSitter();
        parser.setLanguage(vorn);
        return docs.map((doc) => {
          const tree = parser.parse(doc);
          const items = [];
          const walk = (node) => {
            if (node.type === 'ERROR' || node.isMissing) items.push(`ERROR ${node.startIndex}`);
            const object = objectOf[node.type];
            if (object) items.push(`${object} ${node.startIndex}-${node.endIndex}`);
            for (const child of node.children) walk(child);
          };
          walk(tree.rootNode);
          return items;
        });
      }, { docs: documents, objectOf }));
      documents.forEach((doc, i) => assert.deepEqual(got[i], expectedObjects(doc), JSON.stringify(doc)));
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
