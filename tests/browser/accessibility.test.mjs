// Standalone pages as accessibility auditors check them: axe-core (pinned in
// the root lock file) in Debian's Chromium, WCAG 2 A and AA and the best
// practices, on the tour and on a page of every construct. Only what a
// document's own content decides may be flagged: its heading levels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { renderer, withPage } from './browser.mjs';

const repo = fileURLToPath(new URL('../../', import.meta.url));
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
// Heading levels are the writer's: a document may start at ### or skip one.
const contentRules = new Set(['heading-order', 'page-has-heading-one']);

const everyConstruct = [
  '# Every construct', '## Spans', '### Smallest header',
  'Plain, *italic*, **bold**, ***emphasis***, ~~struck~~, __underlined__, `code`, :tada: :nope:.',
  'A [link](https://example.org), a bare one [](https://example.org/bare) and a [blocked one](javascript:x).',
  'A second line of the same paragraph.', '',
  '![A diagram](images/diagram.png)', '![](images/diagram.png)', '?[A short video](media/intro.webm)', '___',
  '```js', 'const x = 1 < 2;', '```', ':::', 'A note.', ':::', '!!!', 'A warning.', '!!!', 'é 中 😀', '',
].join('\n');

async function audit(html, viewport) {
  return withPage(html, repo + 'examples', async (page) => {
    await page.addScriptTag({ path: axePath });
    return page.evaluate(async () => {
      const result = await window.axe.run(document, {
        runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] },
      });
      return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.html) }));
    });
  }, viewport);
}

for (const [name, args, input] of [
  ['the tour', ['--standalone', repo + 'examples/tour.vorn'], undefined],
  ['a page of every construct', ['--standalone'], everyConstruct],
  ['a page of every construct, with a language', ['--standalone', '--lang', 'pt-BR'], everyConstruct],
]) {
  test(`${name}: no accessibility violation but the document's own`, async () => {
    const html = execFileSync(renderer(), args, { input }).toString();
    for (const viewport of [{ width: 900, height: 600 }, { width: 360, height: 740 }]) {
      const violations = (await audit(html, viewport)).filter((v) => !contentRules.has(v.id));
      assert.deepEqual(violations, [], `${viewport.width}px wide`);
    }
  });
}
