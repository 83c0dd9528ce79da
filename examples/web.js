// A web page that talks to the script through the page bridge: the page
// asks a question when it has loaded, the script answers, the page shows the
// answer and says it has done so, and the run ends.
//
//   wexa-host --load vogui examples/web.js
//
// It runs on a display and, without one, on Qt's offscreen platform like
// the other examples. As root, Chromium's sandbox needs
// QTWEBENGINE_DISABLE_SANDBOX=1 (scripts/env.sh turns the sandbox off).
const win = NativeModules.RCTQWinManager;
const web = NativeModules.RCTQWebViewManager;
const WINDOW = 1;

// The page: it waits for the bridge, sends its question and shows what the
// application pushes back. Messages are texts; this page sends JSON.
const page = `<html><head><title>Bridge</title><script>
document.addEventListener('WebViewBridge', function () {
  var bridge = window.WebViewBridge;
  bridge.onMessage = function (text) {
    document.getElementById('status').textContent = 'The application answers:';
    document.getElementById('answer').textContent = text;
    bridge.send(JSON.stringify({ shown: text }));
  };
  bridge.send(JSON.stringify({ question: 'What is 6 x 7?' }));
});
</script></head><body><p id="status">Waiting for the application...</p><p id="answer"></p></body></html>`;

let viewTag = 0;
AppRegistry.registerComponent("WebExample", rootTag => {
    viewTag = UIManager.allocateTag();
    UIManager.createView(viewTag, "RCTQWebView", rootTag, {
        // The bridge is offered to pages of the source's origin only.
        source: { html: page, baseUrl: "https://example.invalid/lesson/" },
        webViewBridge: true,
        onLoadFinished: event => console.log("page loaded: ok " + event.ok + ", title " + event.title),
        onBridgeMessage: event => {
            for (const text of event.messages) {
                const message = JSON.parse(text);
                if (message.question) {
                    console.log("the page (" + event.origin + ") asks: " + message.question);
                    web.sendToBridge(viewTag, "42 – it's \"the answer\"");
                } else if (message.shown) {
                    console.log("the page shows: " + message.shown);
                    setTimeout(() => wexa.exit(0), 100);
                }
            }
        },
        style: { left: 0, top: 0, width: 480, height: 320 },
    });
    UIManager.setChildren(rootTag, [viewTag]);
});

win.createWindow(WINDOW, {
    title: "Web page bridge",
    app_name: "WebExample",
    geometry: { width: 480, height: 320 },
}, () => console.log("window open"));
