// The tour document as a standalone page, screenshot in Chromium: the page
// loads with its image and the screenshot is a real picture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

test('the tour renders as a page and screenshots', () => {
  const dir = mkdtempSync(join(tmpdir(), 'vorn-tour-'));
  try {
    const png = join(dir, 'tour.png');
    execFileSync(process.execPath,
                 [fileURLToPath(new URL('../../scripts/screenshot-tour.mjs', import.meta.url)), png]);
    const bytes = readFileSync(png);
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.ok(bytes.readUInt32BE(20) > 600, 'a page taller than the viewport\'s first screen');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
