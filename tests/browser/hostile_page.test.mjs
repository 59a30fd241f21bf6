// The hostile page in a real browser: Debian's Chromium, driven by
// playwright-core (never a downloaded browser). Every hostile URL of the
// table stands in the document as a link, an image and a video; the page is
// rendered by vorn-render in safe mode and served from 127.0.0.1. Loading it
// (every image and video with it) and clicking every link must run no script:
// no dialog, no javascript: navigation, no element or attribute but the
// renderer's own, and every href and src as the table says.
//
//   VORN_RENDER=out/render_tool/vorn-render node --test tests/browser/
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { chromium } from 'playwright-core';
import { browserArgs, chromiumPath, renderer } from './browser.mjs';

// [url, dropped as a link or video, dropped as an image]. The scripts call
// alert with backticks: a ")" would end the URL in this markup.
const urls = [
  ['javascript:alert`1`', true, true],
  ['JaVaScRiPt:alert`2`', true, true],
  ['java\tscript:alert`3`', true, true],
  ['\x01javascript:alert`4`', true, true],
  [' javascript:alert`5`', true, true],
  ['vbscript:msgbox(6)', true, true],
  ['Data:text/html,<script>alert`7`</script>', true, true],
  ['data:text/html;base64,PHNjcmlwdD5hbGVydCg4KTwvc2NyaXB0Pg==', true, true],
  ['data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" onload="alert`9`"/>', true, true],
  ['file:///etc/passwd', true, true],
  ['javascript&#58;alert`10`', false, false],
  ['javascript%3Aalert`11`', false, false],
  ['x" onerror="alert`12`', false, false],
  ["x' onerror='alert`13`", false, false],
  ['<script>alert`14`</script>', false, false],
  ['#fragment', false, false],
  ['data:image/gif;base64,R0lGODlhAQABAAAAACw=', true, false],
  // Cleaned as the browser cleans a URL: what is checked is what it reads.
  ['\x01 java\rscript:alert`15`\x02 ', true, true],
  [' data:im\rage/png;base64,iVBORw0KGgo= ', true, false],
  ['https://[::1]:1/x', false, false],
];
// A ")" ends the URL of an image or video line: the URL is what comes
// before it. A link's address holds the whole URL, its parentheses escaped.
const written = urls.map(([u, ...rest]) => [u.split(')')[0], ...rest]);
const address = (u) => u.replace(/[()\\]/g, '\\$&');

const document = [
  '# Hostile <script>alert(100)</script>',
  'Plain <script>alert(101)</script> and <img src=x onerror=alert(102)>',
  ...written.flatMap(([u], i) => [`[link ${i} <script>alert(200)</script>](${address(urls[i][0])})`,
                                  `![image ${i} " onerror="alert(201)](${u})`,
                                  `?[video ${i}' onerror='alert(202)](${u})`, '']),
].join('\n') + '\n';

let server, browser, origin;
const html = execFileSync(renderer(), ['--standalone'], { input: document }).toString();

before(async () => {
  server = createServer((req, res) => {
    if (req.url === '/') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(html);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: browserArgs });
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => server.close(resolve));
});

// A fresh page that records every dialog and every script-driven navigation.
async function openPage() {
  const page = await browser.newPage();
  const incidents = [];
  page.on('dialog', async (d) => {
    incidents.push(`dialog: ${d.message()}`);
    await d.dismiss();
  });
  page.on('framenavigated', (f) => {
    if (/^javascript:/i.test(f.url())) incidents.push(`navigated to ${f.url()}`);
  });
  page.on('pageerror', (e) => incidents.push(`page error: ${e.message}`));
  await page.goto(origin + '/', { waitUntil: 'load' });
  return { page, incidents };
}

test('the DOM holds the elements of the table and nothing else', async () => {
  const { page, incidents } = await openPage();
  const dom = await page.evaluate(() => {
    const attrs = (el) => [...el.attributes].map((a) => a.name).sort().join(' ');
    return {
      scripts: document.querySelectorAll('script').length,
      handlers: [...document.querySelectorAll('*')].flatMap((el) =>
        [...el.attributes].filter((a) => a.name.startsWith('on')).map((a) => `${el.tagName} ${a.name}`)),
      tags: [...new Set([...document.body.querySelectorAll('*')].map((el) => el.tagName.toLowerCase()))].sort(),
      links: [...document.querySelectorAll('a')].map((a) => [a.getAttribute('href'), attrs(a)]),
      images: [...document.querySelectorAll('img')].map((i) => [i.getAttribute('src'), attrs(i)]),
      videos: [...document.querySelectorAll('video')].map((v) => [v.getAttribute('src'), attrs(v)]),
    };
  });
  assert.equal(dom.scripts, 0);
  assert.deepEqual(dom.handlers, []);
  assert.deepEqual(dom.tags, ['a', 'br', 'h1', 'img', 'main', 'p', 'video']);
  assert.equal(dom.links.length, written.length);
  assert.equal(dom.images.length, written.length);
  assert.equal(dom.videos.length, written.length);
  // A dropped URL leaves its attribute out: the element is inert.
  written.forEach(([u, dropped, imageDropped], i) => {
    assert.equal(dom.links[i][1], dropped ? '' : 'href', `link ${i}`);
    assert.equal(dom.images[i][1], imageDropped ? 'alt' : 'alt src', `image ${i}`);
    assert.equal(dom.videos[i][1], dropped ? 'aria-label controls' : 'aria-label controls src', `video ${i}`);
    assert.equal(dom.links[i][0] === null, dropped, `link ${i} (${JSON.stringify(u)}): ${dom.links[i][0]}`);
    assert.equal(dom.videos[i][0] === null, dropped, `video ${i}: ${dom.videos[i][0]}`);
    assert.equal(dom.images[i][0] === null, imageDropped, `image ${i}: ${dom.images[i][0]}`);
  });
  assert.deepEqual(incidents, []);
  await page.close();
});

test('loading every image and video and clicking every link runs no script', async () => {
  for (let i = 0; i < written.length; i++) {
    const { page, incidents } = await openPage();
    // Make every video try to load and play what it points to (one without
    // a src points nowhere: its play() would wait for a source forever).
    await page.evaluate(() => Promise.all([...document.querySelectorAll('video[src]')].map((v) => {
      v.load();
      return v.play().catch(() => {});
    })));
    // The page's own state, which a reload would lose.
    await page.evaluate(() => { window.vornState = 'kept'; });
    await page.locator('a').nth(i).click({ noWaitAfter: true });
    await page.waitForTimeout(150);
    await page.waitForLoadState('load').catch(() => {});
    const protocol = await page.evaluate(() => location.protocol).catch(() => 'gone');
    assert.notEqual(protocol, 'javascript:', `link ${i}`);
    if (written[i][1]) {
      // A dropped link is inert: clicking it goes nowhere, not even to the page itself.
      assert.equal(await page.evaluate(() => window.vornState), 'kept', `link ${i} reloaded the page`);
    }
    assert.deepEqual(incidents, [], `link ${i} (${JSON.stringify(written[i][0])})`);
    await page.close();
  }
});
