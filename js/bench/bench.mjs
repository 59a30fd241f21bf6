// renderHtml against markdown-it's render, in one process, taking turns,
// medians: on both corpora whole, and cut into messages of about 120 bytes
// (one call each); parse throughput; the package's size, gzipped.
//
//   node bench/bench.mjs [ROUNDS]     (VORN_BENCH_DATA_DIR: the unpacked corpora)
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import MarkdownIt from 'markdown-it';
import { parse, renderHtml } from '../dist/vorn.js';

const rounds = Number(process.argv[2] ?? 7);
const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const dataDir = process.env.VORN_BENCH_DATA_DIR ?? here('../../out-bench/bench-data');

function corpus(name) {
  const file = `${dataDir}/${name}.txt`;
  if (existsSync(file)) return readFileSync(file, 'utf8');
  return execFileSync('xz', ['-dc', here(`../../../shared/corpus/${name}.txt.xz`)], { maxBuffer: 1 << 30 }).toString();
}

// Cut at a space or line feed at or after `size` bytes, as the C++ benchmark does.
function messages(text, size = 120) {
  const out = [];
  let at = 0;
  while (at < text.length) {
    let end = at + size;
    while (end < text.length && text[end] !== ' ' && text[end] !== '\n') end++;
    end = Math.min(end + 1, text.length);
    out.push(text.slice(at, end));
    at = end;
  }
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
function time(fn) {
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const md = new MarkdownIt();
const report = [];
for (const name of ['prose-ascii', 'prose-utf8']) {
  const text = corpus(name);
  const mb = Buffer.byteLength(text) / 1e6;
  const parts = messages(text);
  const paths = {
    vorn_whole: () => renderHtml(text),
    markdown_it_whole: () => md.render(text),
    vorn_messages: () => { for (const m of parts) renderHtml(m); },
    markdown_it_messages: () => { for (const m of parts) md.render(m); },
  };
  const times = Object.fromEntries(Object.keys(paths).map((k) => [k, []]));
  for (const fn of Object.values(paths)) fn();  // warm up
  for (let r = 0; r < rounds; r++) for (const [k, fn] of Object.entries(paths)) times[k].push(time(fn));
  const ms = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
  const slice = text.slice(0, 2_000_000);
  const parseMs = median(Array.from({ length: rounds }, () => time(() => parse(slice))));
  report.push(`${name} (${mb.toFixed(0)} MB, ${parts.length} messages), median of ${rounds}:`);
  for (const [k, v] of Object.entries(ms)) report.push(`  ${k.padEnd(22)} ${v.toFixed(1).padStart(8)} ms  ${(mb / v * 1e3).toFixed(0).padStart(5)} MB/s`);
  report.push(`  renderHtml / markdown-it: whole ${(ms.markdown_it_whole / ms.vorn_whole).toFixed(2)}x, ` +
              `messages ${(ms.markdown_it_messages / ms.vorn_messages).toFixed(2)}x`);
  report.push(`  parse (first ${(Buffer.byteLength(slice) / 1e6).toFixed(1)} MB): ${(Buffer.byteLength(slice) / 1e6 / parseMs * 1e3).toFixed(0)} MB/s`);
}
const js = readFileSync(here('../dist/vorn.js'));
report.push(`package: dist/vorn.js ${js.length} bytes, ${gzipSync(js, { level: 9 }).length} gzipped (the WebAssembly inside it)`);
const wasmFile = here('../build/vorn.wasm');
if (existsSync(wasmFile)) {
  report.push(`  the WebAssembly alone: ${statSync(wasmFile).size} bytes, ${gzipSync(readFileSync(wasmFile), { level: 9 }).length} gzipped`);
}
console.log(report.join('\n'));
