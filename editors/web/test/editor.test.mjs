// The web editor in Chromium, typed into as a writer types: the preview
// follows, only its changed part is replaced, completion, diagnostics and
// the preview's scrolling with the cursor.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { withPage } from '../../../tests/browser/browser.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const page = readFileSync(new URL('../dist/index.html', import.meta.url), 'utf8');

// Opens the editor on `text` (through the page's saved document) and waits for its first preview.
async function withEditor(text, use) {
  const init = `localStorage.setItem('vorn-playground', ${JSON.stringify(text)})`;
  return withPage(page, dist, async (p) => {
    await p.waitForFunction(() => window.vornEditor && document.querySelector('#preview').children.length > 0);
    return use(p);
  }, { width: 1200, height: 700 }, { init });
}

// Waits until the editor holds `typed` (it reads keys from the page a
// moment after they come) and the preview has been updated for it.
const settled = async (p, typed) => {
  await p.waitForFunction((t) => window.vornEditor.view.state.doc.toString().includes(t), typed);
  await p.waitForFunction(() => window.vornEditor.lastPreview === window.vornEditor.version);
};
const track = (p) => p.evaluate(() => {
  const e = window.vornEditor;
  e.lastPreview = e.version;
  e.onPreview((v) => { e.lastPreview = v; });
});

test('typing updates the preview, replacing only the block that changed', async () => {
  const text = Array.from({ length: 40 }, (_, i) => `Paragraph ${i} with *words*.\n`).join('\n');
  await withEditor(text, async (p) => {
    await track(p);
    // Mark every preview node, so that a replaced one shows.
    await p.evaluate(() => { for (const n of document.querySelector('#preview').children) n.kept = true; });
    const line = await p.locator('.cm-line', { hasText: 'Paragraph 3 ' }).first();
    await line.click();
    await p.keyboard.press('End');
    await p.keyboard.type(' **more**');
    await settled(p, ' **more**');
    const result = await p.evaluate(() => {
      const nodes = [...document.querySelector('#preview').children];
      return { count: nodes.length, fresh: nodes.filter((n) => !n.kept).map((n) => n.outerHTML), replaced: window.vornEditor.preview.replaced };
    });
    assert.equal(result.count, 40);
    assert.deepEqual(result.fresh, ['<p>Paragraph 3 with <em>words</em>. <strong>more</strong></p>']);
    assert.equal(result.replaced, 1);
  });
});

test('completion after ":smi" offers :smile: with its emoji', async () => {
  await withEditor('Hello\n', async (p) => {
    await p.locator('.cm-content').click();
    await p.keyboard.press('Control+End');
    await p.keyboard.type('I am :smi');
    const option = p.locator('.cm-tooltip-autocomplete li').first();
    await option.waitFor();
    assert.match(await option.textContent(), /:smile:/);
    await p.keyboard.press('Enter');
    assert.match(await p.locator('.cm-content').textContent(), /I am :smile:/);
  });
});

test('an unclosed block is an error until it is closed', async () => {
  await withEditor('Intro\n\nmore text\n', async (p) => {
    await track(p);
    await p.locator('.cm-line', { hasText: 'Intro' }).click();
    await p.keyboard.press('End');
    await p.keyboard.type('\n```');
    const error = p.locator('.cm-lintRange-error');
    await error.first().waitFor();
    assert.equal(await error.count(), 1);
    await p.keyboard.press('Control+End');
    await p.keyboard.type('```');
    await error.first().waitFor({ state: 'detached' });
    await settled(p, 'more text\n```');
    assert.match(await p.locator('#preview').innerHTML(), /<pre><code>\nmore text\n<\/code><\/pre>/);
  });
});

test('the preview scrolls with the cursor', async () => {
  const text = Array.from({ length: 300 }, (_, i) => `## Part ${i}\nSome text of part ${i}.\n`).join('');
  await withEditor(text, async (p) => {
    await p.locator('.cm-content').click();
    await p.keyboard.press('Control+Home');
    assert.equal(await p.evaluate(() => document.querySelector('#preview').scrollTop), 0);
    await p.keyboard.press('Control+End');
    await p.waitForFunction(() => document.querySelector('#preview').scrollTop > 1000);
    // The cursor's block, the last one, is in view.
    const visible = await p.evaluate(() => {
      const box = document.querySelector('#preview').getBoundingClientRect();
      const last = document.querySelector('#preview').lastElementChild.getBoundingClientRect();
      return last.top >= box.top && last.bottom <= box.bottom;
    });
    assert.ok(visible);
  });
});
