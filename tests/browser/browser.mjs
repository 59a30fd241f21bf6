// What the browser tests share: Debian's Chromium and the flags it needs on a
// machine without a network, and the vorn-render to test.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export function chromiumPath() {
  const path = process.env.VORN_CHROMIUM ?? '/usr/bin/chromium';
  if (!existsSync(path)) throw new Error(`no Chromium at ${path} (Debian: apt-get install chromium)`);
  return path;
}

export const browserArgs = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

export function renderer() {
  return process.env.VORN_RENDER ??
    fileURLToPath(new URL('../../out/vorn-render', import.meta.url));
}

// Serves `html` at / and the files under `root` beside it on 127.0.0.1,
// opens it in Chromium (`viewport`: its size; `query`: the page's query
// string; `init`: a script to run in the page before its own), calls
// `use(page)` once it has loaded, and stops everything; returns what `use`
// returned.
export async function withPage(html, root, use, viewport = { width: 900, height: 600 },
                               { query = '', init = null } = {}) {
  const { createServer } = await import('node:http');
  const { readFile } = await import('node:fs/promises');
  const { join, normalize } = await import('node:path');
  const { chromium } = await import('playwright-core');
  const server = createServer(async (req, res) => {
    if (new URL(req.url, 'http://x').pathname === '/') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      return res.end(html);
    }
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    let body = null;
    try {
      if (!path.includes('..')) body = await readFile(join(root, path));
    } catch {
      // missing: 404 below
    }
    // A module script loads only with a JavaScript type.
    const types = {
      '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
      '.wasm': 'application/wasm',
    };
    const type = types[path.slice(path.lastIndexOf('.'))];
    res.writeHead(body === null ? 404 : 200, type ? { 'content-type': type } : {});
    res.end(body ?? undefined);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: browserArgs });
  try {
    const page = await browser.newPage({ viewport });
    if (init) await page.addInitScript(init);
    await page.goto(`http://127.0.0.1:${server.address().port}/${query}`, { waitUntil: 'load' });
    return await use(page);
  } finally {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
  }
}

// A full-page screenshot of `html` (files under `root` beside it) into `pngPath`.
export function screenshot(html, root, pngPath) {
  return withPage(html, root, (page) => page.screenshot({ path: pngPath, fullPage: true }));
}
