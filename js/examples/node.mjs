// Renders a document given on the command line (or a sample) as HTML, as
// plain text and as objects.
//
//   js/build.sh && node js/examples/node.mjs '# Hi *there* :wave:'
import { parse, renderHtml, renderText } from '../dist/vorn.js';  // from 'vorn' once installed

const doc = process.argv[2] ?? '# Release notes\nFixed **two** bugs :tada: see [the log](https://example.org/log).\n';
console.log(renderHtml(doc));
console.log(renderText(doc));
console.log(parse(doc, { sourcepos: true }).filter((o) => o.type !== 'CHAR'));
try {
  renderHtml('broken \uD800');
} catch (e) {
  console.log(`${e.name}: ${e.message}`);  // TypeError: vorn: the text holds a lone surrogate at index 7
}
