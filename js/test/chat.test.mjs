// The chat example in Chromium: the reply streams into the page token by
// token, the element ends holding what renderHtml gives for the whole reply,
// and no node once inserted for a finished line is ever removed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { withPage } from '../../tests/browser/browser.mjs';

const jsDir = fileURLToPath(new URL('..', import.meta.url));

// Before the page's own script: every node removed from the reply, and a
// way to tell, at the end, whether a node still in it was ever removed.
function watchRemovals() {
  window.removed = new Set();
  new MutationObserver((records) => {
    for (const r of records) {
      if (!document.getElementById('reply')?.contains(r.target)) continue;
      for (const node of r.removedNodes) window.removed.add(node);
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

test('the chat example streams its reply exactly, inserting each finished node once', async () => {
  const html = readFileSync(new URL('../examples/chat.html', import.meta.url), 'utf8');
  const result = await withPage(html, jsDir, async (page) => {
    await page.waitForFunction(() => window.chat !== undefined);
    const finished = await page.evaluate(() => window.chat.done);
    return page.evaluate(async ({ finished }) => {
      const { renderHtml } = await import('/dist/vorn.js');
      const reply = document.getElementById('reply');
      const expected = document.createElement('div');
      expected.innerHTML = renderHtml(window.chat.reply);
      const walker = document.createTreeWalker(reply);
      let kept = 0;
      let removedButShown = 0;
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        kept++;
        if (window.removed.has(node)) removedButShown++;
      }
      return {
        finished, same: reply.innerHTML === expected.innerHTML, kept, removedButShown,
        removed: window.removed.size, links: reply.querySelectorAll('a:not([href])').length,
        blocks: [...reply.children].map((e) => e.tagName).join(' '),
      };
    }, { finished });
  }, { width: 900, height: 600 }, { query: '?rate=1000', init: watchRemovals });
  assert.equal(result.finished, true);
  assert.equal(result.same, true, 'the element holds what renderHtml gives');
  assert.equal(result.removedButShown, 0, 'no node of the final reply was ever removed');
  assert.ok(result.removed > 0, 'the unfinished line was shown, and replaced');
  assert.ok(result.kept > 50);
  assert.equal(result.links, 1, 'the javascript: link keeps its words, not its URL: it is inert');
  assert.match(result.blocks, /^H2 P H3 P PRE DIV H3 P DIV P$/);
});

// streamInto on random documents, one character at a time: after every
// piece the element shows what renderHtml gives for the text so far.
test('streamInto shows the rendering of the text so far after every piece', async () => {
  const page = `<!DOCTYPE html><meta charset="utf-8"><body><script type="module">
    import { renderHtml, streamInto } from '/dist/vorn.js';
    const pieces = ['a', 'word ', '中', '😀', '*', '**', '\`', ':tada:', '[a](b)', '[x](javascript:y)', '\\n',
      '\\n', '\\r\\n', '# ', '## ', '\\n\`\`\`js\\n', '\\n:::\\n', '\\n!!!\\n', '\`\`\`', '\\n![i](x.png)\\n',
      '\\n?[v](m.mp4)\\n', '\\n___\\n', '<&>', '\\n\\n', ' www.a.b', ' https://x.y/(z)', ' * ', 'x__y'];
    let seed = 3;
    const random = (n) => (seed = (seed * 1103515245 + 12345) >>> 0, (seed >>> 16) % n);
    const expected = document.createElement('div');
    const failures = [];
    for (let d = 0; d < 40 && failures.length === 0; d++) {
      let doc = '';
      for (let k = random(30); k > 0; k--) doc += pieces[random(pieces.length)];
      const element = document.createElement('div');
      const view = streamInto(element, { exact: d % 2 === 1 });
      for (let at = 0; at < doc.length && failures.length === 0; at++) {
        view.push(doc[at]);
        const prefix = /[\\uD800-\\uDBFF]$/.test(doc.slice(0, at + 1)) ? doc.slice(0, at) : doc.slice(0, at + 1);
        expected.innerHTML = renderHtml(prefix, { exact: d % 2 === 1 });
        if (element.innerHTML !== expected.innerHTML) failures.push({ doc, at, got: element.innerHTML, want: expected.innerHTML });
      }
      view.finish();
      expected.innerHTML = renderHtml(doc, { exact: d % 2 === 1 });
      if (failures.length === 0 && element.innerHTML !== expected.innerHTML) failures.push({ doc, at: 'end' });
    }
    window.failures = failures;
  </script></body>`;
  const failures = await withPage(page, jsDir, async (p) => {
    await p.waitForFunction(() => window.failures !== undefined);
    return p.evaluate(() => window.failures);
  });
  assert.deepEqual(failures, []);
});
