// The preview panel's page: the pieces the extension sends, swapped in block
// by block (the web editor's own preview), and the cursor followed.
import { Preview } from '../../web/src/preview.js';

const element = document.getElementById('preview');
const preview = new Preview(element);
let cursor = 0;
window.addEventListener('message', ({ data }) => {
  if (data.type === 'pieces') {
    preview.updatePieces(data.pieces);
    delete element.dataset.error;
    requestAnimationFrame(() => preview.follow(cursor));
  } else if (data.type === 'cursor') {
    cursor = data.offset;
    preview.follow(cursor);
  } else if (data.type === 'error') {
    element.dataset.error = data.message;
  }
});
