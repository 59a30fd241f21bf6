// The VS Code extension: the TextMate grammar and the language
// configuration (in package.json) highlight at once; vorn-language-server,
// bundled in, gives the rest; the preview panel shows its HTML. The code
// here only wires VS Code to those parts, which are tested where they run.
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');
const { PreviewPanel } = require('./preview_panel.js');

let client;

async function activate(context) {
  const server = { module: context.asAbsolutePath('dist/server.cjs'), transport: TransportKind.stdio };
  client = new LanguageClient('vorn', 'vorn', { run: server, debug: server }, {
    documentSelector: [{ language: 'vorn' }],
    synchronize: { configurationSection: 'vorn' },
  });
  await client.start();

  const request = (method, params) => client.sendRequest(method, params);
  const panels = new Map();  // document URI -> its preview
  const show = (column) => {
    const editor = vscode.window.activeTextEditor;
    if (!editor || editor.document.languageId !== 'vorn') return;
    const key = editor.document.uri.toString();
    const existing = panels.get(key);
    if (existing) return existing.reveal(column);
    const webview = vscode.window.createWebviewPanel('vorn.preview', `Preview ${editor.document.fileName.split(/[\\/]/).pop()}`,
      { viewColumn: column, preserveFocus: true },
      { enableScripts: true, localResourceRoots: [vscode.Uri.joinPath(context.extensionUri, 'dist')] });
    const panel = new PreviewPanel(webview, {
      uri: key,
      request,
      assets: (file) => webview.webview.asWebviewUri(vscode.Uri.joinPath(context.extensionUri, 'dist', file)).toString(),
      cspSource: webview.webview.cspSource,
    });
    panels.set(key, panel);
    webview.onDidDispose(() => panels.delete(key));
    panel.follow(editor.document.offsetAt(editor.selection.active));
    panel.refresh();
  };
  context.subscriptions.push(
    vscode.commands.registerCommand('vorn.showPreview', () => show(vscode.ViewColumn.Active)),
    vscode.commands.registerCommand('vorn.showPreviewToSide', () => show(vscode.ViewColumn.Beside)),
    vscode.workspace.onDidChangeTextDocument((e) => panels.get(e.document.uri.toString())?.refresh()),
    vscode.window.onDidChangeTextEditorSelection((e) => {
      const panel = panels.get(e.textEditor.document.uri.toString());
      panel?.follow(e.textEditor.document.offsetAt(e.selections[0].active));
    }),
  );
}

function deactivate() {
  return client?.stop();
}

module.exports = { activate, deactivate };
