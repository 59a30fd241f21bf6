#!/usr/bin/env node
// Takes the chat example's screenshot in Debian's Chromium mid-stream: the
// reply stopped after most of its tokens, its last line still being
// written: doc/chat.png, shown in docs/rendering.md.
//
//   (cd js && ./build.sh) && npm ci && node scripts/screenshot-chat.mjs [out.png]
//
// Emoji need a font the machine may lack (Debian: fonts-noto-color-emoji).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { withPage } from '../tests/browser/browser.mjs';

const js = fileURLToPath(new URL('../js/', import.meta.url));
const html = readFileSync(js + 'examples/chat.html', 'utf8');
const out = process.argv[2] ?? fileURLToPath(new URL('../doc/chat.png', import.meta.url));
await withPage(html, js, async (page) => {
  await page.waitForFunction(() => window.chat !== undefined);
  await page.evaluate(() => window.chat.done);
  await page.screenshot({ path: out, fullPage: true });
}, { width: 760, height: 600 }, { query: '?rate=1000&stop=206' });
