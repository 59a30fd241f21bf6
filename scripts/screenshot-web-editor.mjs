#!/usr/bin/env node
// Takes the web editor's screenshot in Debian's Chromium: the tour in the
// editor with an unknown emoji typed and the completion menu open after
// ":smi", the preview beside it: doc/web-editor.png, shown in
// editors/web/README.md.
//
//   node editors/web/build.mjs && node scripts/screenshot-web-editor.mjs [out.png]
//
// Emoji need a font the machine may lack (Debian: fonts-noto-color-emoji).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { withPage } from '../tests/browser/browser.mjs';

const dist = fileURLToPath(new URL('../editors/web/dist/', import.meta.url));
const out = process.argv[2] ?? fileURLToPath(new URL('../doc/web-editor.png', import.meta.url));
await withPage(readFileSync(`${dist}index.html`, 'utf8'), dist, async (page) => {
  await page.waitForFunction(() => window.vornEditor && document.querySelector('#preview').children.length > 0);
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('Typed here: :tada: and :smil: then **bold');
  await page.keyboard.press('Enter');
  await page.keyboard.type('Feeling :smi');
  await page.locator('.cm-tooltip-autocomplete li').first().waitFor();
  await page.locator('.cm-lintRange-warning').first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ path: out });
}, { width: 1200, height: 640 });
