// The playground page: the editor on the left, the preview on the right, the
// tour of the markup to start with (or the document saved in this browser).
import { createEditor } from './main.js';
import tour from '../../../examples/tour.vorn';

const saved = localStorage.getItem('vorn-playground');
const editor = createEditor({
  parent: document.getElementById('editor'),
  previewElement: document.getElementById('preview'),
  worker: new Worker(new URL('./worker.js', import.meta.url), { type: 'module' }),
  text: saved ?? tour,
});
const status = document.getElementById('status');
let saving = -1;
editor.onPreview((version, replaced) => {
  status.textContent = `version ${version}: ${replaced} block${replaced === 1 ? '' : 's'} of the preview replaced`;
  clearTimeout(saving);
  saving = setTimeout(() => localStorage.setItem('vorn-playground', editor.view.state.doc.toString()), 1000);
});
document.getElementById('reset').addEventListener('click', () => {
  localStorage.removeItem('vorn-playground');
  editor.view.dispatch({ changes: { from: 0, to: editor.view.state.doc.length, insert: tour } });
});
window.vornEditor = editor;
