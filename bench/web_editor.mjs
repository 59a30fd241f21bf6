// Typing in the web editor in Chromium, on a document of a corpus (1 MB by
// default): from a key's keydown to the preview updated for it (the server
// in its worker re-read the change and rendered the HTML, the page replaced
// the changed block), measured in the page, median of ROUNDS keystrokes
// (each typed once the one before it shows). Also the page's JavaScript and
// WebAssembly, gzipped.
//
//   node bench/web_editor.mjs [ROUNDS] [SIZE] [CORPUS_FILE]
//
// Needs editors/web built (node build.mjs there) and Debian's Chromium.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { withPage } from '../tests/browser/browser.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const dist = `${root}editors/web/dist/`;
const rounds = Number(process.argv[2] ?? 41);
const size = Number(process.argv[3] ?? 1_000_000);
const corpusFile = process.argv[4] ?? `${root}../shared/corpus/prose-ascii.txt.xz`;
const corpus = corpusFile.endsWith('.xz')
  ? execFileSync('xz', ['-dc', corpusFile], { maxBuffer: 1 << 30 }).toString('utf8')
  : readFileSync(corpusFile, 'utf8');
let text = corpus.slice(0, size);
text = text.slice(0, text.lastIndexOf('\n') + 1);

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const page = readFileSync(`${dist}index.html`, 'utf8');
const init = `localStorage.setItem('vorn-playground', ${JSON.stringify(text)})`;

const times = await withPage(page, dist, async (p) => {
  await p.waitForFunction(() => window.vornEditor && document.querySelector('#preview').children.length > 0,
                          null, { timeout: 60000 });
  await p.evaluate(() => {
    const e = window.vornEditor;
    const doc = e.view.state.doc;
    // The cursor at the start of the middle line.
    e.view.dispatch({ selection: { anchor: doc.line(Math.ceil(doc.lines / 2)).from } });
    e.view.focus();
    e.keyTimes = [];
    e.shown = [];
    window.addEventListener('keydown', () => e.keyTimes.push({ at: performance.now(), version: e.version + 1 }), true);
    e.onPreview((version) => {
      const now = performance.now();
      const keys = e.keyTimes.filter((k) => k.shown === undefined && k.version <= version);
      for (const k of keys) k.shown = now - k.at;
      // Painted: after the next frame (a message posted from its callback runs once it is drawn).
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => { const t = performance.now(); for (const k of keys) k.painted = t - k.at; };
        channel.port2.postMessage(0);
      });
    });
  });
  for (let r = 0; r < rounds + 3; r++) {
    await p.keyboard.press(r % 2 === 0 ? 'x' : 'Backspace');
    await p.waitForFunction((n) => window.vornEditor.keyTimes.length === n && window.vornEditor.keyTimes[n - 1].painted !== undefined, r + 1);
    // A fast typist's pace: the page's work after the preview (its highlighting) is done by the next key.
    await new Promise((resolve) => setTimeout(resolve, 60));
  }
  // The first keystrokes warm the page up.
  return p.evaluate(() => window.vornEditor.keyTimes.slice(3).map((k) => [k.shown, k.painted]));
}, { width: 1400, height: 900 }, { init });

const gz = (f) => gzipSync(readFileSync(`${dist}${f}`), { level: 9 }).length / 1000;
console.log(`document: ${(text.length / 1e6).toFixed(2)} M characters of ${corpusFile.split('/').pop()}`);
for (const [what, i] of [['keystroke to preview updated', 0], ['keystroke to the next frame drawn', 1]]) {
  const xs = times.map((t) => t[i]);
  console.log(`${what} (ms): median ${median(xs).toFixed(2)}, min ${Math.min(...xs).toFixed(2)}, ` +
              `max ${Math.max(...xs).toFixed(2)} (${xs.length} keystrokes)`);
}
console.log(`gzipped: editor.js ${gz('editor.js').toFixed(1)} KB (CodeMirror, its LSP client and the page), ` +
            `worker.js ${gz('worker.js').toFixed(1)} KB (the server with vorn's WebAssembly), ` +
            `editor's own code ${(gzipSync(readFileSync(`${root}editors/web/src/main.js`)).length / 1000 + gzipSync(readFileSync(`${root}editors/web/src/preview.js`)).length / 1000).toFixed(1)} KB (unminified)`);
