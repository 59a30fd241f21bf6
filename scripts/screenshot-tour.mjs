#!/usr/bin/env node
// Renders examples/tour.vorn as a standalone page with vorn-render and takes
// its screenshot in Debian's Chromium: doc/tour.png, shown in the README.
//
//   npm ci && node scripts/screenshot-tour.mjs [out.png]   (VORN_RENDER: the tool)
//
// Emoji and CJK characters need fonts the machine may lack (Debian:
// fonts-noto-color-emoji, fonts-noto-cjk).
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { renderer, screenshot } from '../tests/browser/browser.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));
const html = execFileSync(renderer(), ['--standalone', repo + 'examples/tour.vorn']).toString();
await screenshot(html, repo + 'examples', process.argv[2] ?? repo + 'doc/tour.png');
