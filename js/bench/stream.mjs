// A streamed reply rendered as it arrives: vorn's createStream (committed
// output and tail after every piece) against what chat pages do today,
// markdown-it rendering the whole text so far on every piece, and against
// @incremark/core's incremental parser fed the same pieces. Replies of 20 KB
// and 1 MB, in pieces of 4 and of 20 characters; one process, the paths
// taking turns, after a second of warm-up each. A turn runs its path for a
// fifth of a second (once at least) and gives the median run; the figure is
// the median of ROUNDS turns. Each path runs in a worker of its own, so
// that none runs in a heap that another has filled (markdown-it leaves
// megabytes of garbage a piece), and a turn of a few runs does not time
// the machine waking up from the others' turn: on these machines the first
// milliseconds after a pause run at half speed.
//
//   node bench/stream.mjs [ROUNDS] [20KB|1MB]   (default: both replies)
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import MarkdownIt from 'markdown-it';
import { createIncremarkParser } from '@incremark/core';
import { createStream } from '../dist/vorn.js';

const rounds = Number(process.argv[2] ?? 7);
const only = process.argv[3]?.replace(/\s/g, '').toUpperCase();

// An assistant's reply, written so that both markups read it alike:
// headers, paragraphs with emphasis, links and inline code, code blocks.
function reply(size) {
  const parts = [];
  let n = 0;
  let length = 0;
  while (length < size) {
    const part =
      `## Step ${n}\n\n` +
      `To set this up, open the *settings* page and choose **Accounts**. The \`sync\` option ` +
      `keeps both machines in step; see [the guide](https://example.org/guide/${n}) for details.\n` +
      `If it fails, check the log first: most errors name the file and the line.\n\n` +
      '```sh\n' +
      `vorn-render --to html notes-${n}.vorn > notes-${n}.html\n` +
      `echo done ${n}\n` +
      '```\n\n' +
      `That is all for step ${n}. The next one builds on it.\n\n`;
    parts.push(part);
    length += part.length;
    n++;
  }
  return parts.join('').slice(0, size);
}

function pieces(text, size) {
  const out = [];
  for (let i = 0; i < text.length; i += size) out.push(text.slice(i, i + size));
  return out;
}

const paths = {
  vorn(chunks) {
    const stream = createStream();
    let committed = '';
    let shown = '';
    for (const chunk of chunks) {
      const r = stream.push(chunk);
      committed += r.committed;
      shown = r.tail;
    }
    committed += stream.finish();
    return committed.length + shown.length;
  },
  incremark(chunks) {
    const parser = createIncremarkParser();
    let blocks = 0;
    for (const chunk of chunks) blocks += parser.append(chunk).pending.length;
    parser.finalize();
    return blocks;
  },
  'markdown-it'(chunks) {
    const md = new MarkdownIt();
    let text = '';
    let out = 0;
    for (const chunk of chunks) {
      text += chunk;
      out += md.render(text).length;
    }
    return out;
  },
};

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

if (!isMainThread) {
  // A worker: one path on one case, a run each time it is asked.
  const { name, size, piece } = workerData;
  const chunks = pieces(reply(size), piece);
  const until = process.hrtime.bigint() + 1_000_000_000n;
  do paths[name](chunks); while (process.hrtime.bigint() < until);
  parentPort.on('message', () => {
    const runs = [];
    const turnEnds = process.hrtime.bigint() + 200_000_000n;
    do {
      const start = process.hrtime.bigint();
      paths[name](chunks);
      runs.push(Number(process.hrtime.bigint() - start) / 1e6);
    } while (process.hrtime.bigint() < turnEnds);
    parentPort.postMessage(median(runs));
  });
  parentPort.postMessage('ready');
} else {
  const next = (worker) => new Promise((resolve) => worker.once('message', resolve));
  for (const [label, size] of [['20 KB', 20 * 1024], ['1 MB', 1024 * 1024]]) {
    if (only && label.replace(' ', '') !== only) continue;
    for (const piece of [4, 20]) {
      // Re-rendering a megabyte on every piece takes hours: markdown-it only on the 20 KB reply.
      const names = Object.keys(paths).filter((p) => p !== 'markdown-it' || label === '20 KB');
      const workers = {};
      for (const name of names) {
        workers[name] = new Worker(new URL(import.meta.url), { workerData: { name, size, piece } });
        await next(workers[name]);  // warmed up, one at a time
      }
      const times = {};
      for (let r = 0; r < rounds; r++) {
        for (const name of names) {
          workers[name].postMessage('run');
          (times[name] ??= []).push(await next(workers[name]));
        }
      }
      for (const w of Object.values(workers)) await w.terminate();
      const count = Math.ceil(reply(size).length / piece);
      const m = Object.fromEntries(names.map((n) => [n, median(times[n])]));
      const vs = names.filter((n) => n !== 'vorn').map((n) => `${n} ${m[n].toFixed(2)} ms (${(m[n] / m.vorn).toFixed(1)}x)`);
      console.log(`${label} reply, ${piece}-character pieces (${count}): vorn ${m.vorn.toFixed(2)} ms; ${vs.join('; ')}`);
    }
  }
}
