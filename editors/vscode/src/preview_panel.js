// A preview panel's side in the extension: it asks the server for the
// preview in pieces (sending the ids the page holds, so that only the rest
// come with their HTML), one request at a time with the edits made
// meanwhile taken by the next, and tells the page where the cursor is.
// Nothing here needs VS Code: `webview` is anything with VS Code's
// WebviewPanel's `webview.html`, `webview.postMessage` and `reveal`.

const crypto = require('node:crypto');

class PreviewPanel {
  constructor(panel, { uri, request, assets, cspSource }) {
    this.panel = panel;
    this.uri = uri;
    this.request = request;
    this.have = [];
    this.busy = false;
    this.again = false;
    const nonce = crypto.randomBytes(16).toString('base64');
    panel.webview.html = `<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src ${cspSource}; script-src 'nonce-${nonce}'; img-src ${cspSource} https: data:; media-src ${cspSource} https:">
<link rel="stylesheet" href="${assets('style.css')}"><link rel="stylesheet" href="${assets('preview.css')}">
</head><body><div id="preview" class="vorn"></div>
<script nonce="${nonce}" src="${assets('webview.js')}"></script></body></html>`;
  }

  reveal(column) {
    this.panel.reveal(column);
  }

  async refresh() {
    if (this.busy) {
      this.again = true;
      return;
    }
    this.busy = true;
    this.again = false;
    try {
      const answer = await this.request('vorn/previewPieces', { textDocument: { uri: this.uri }, have: this.have });
      if (answer) {
        this.have = answer.pieces.map((p) => p.id);
        await this.panel.webview.postMessage({ type: 'pieces', pieces: answer.pieces });
      }
    } catch (error) {
      await this.panel.webview.postMessage({ type: 'error', message: String(error?.message ?? error) });
    } finally {
      this.busy = false;
      if (this.again) await this.refresh();
    }
  }

  follow(offset) {
    void this.panel.webview.postMessage({ type: 'cursor', offset });
  }
}

module.exports = { PreviewPanel };
