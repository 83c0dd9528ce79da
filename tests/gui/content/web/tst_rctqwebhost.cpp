// Runs wexa-host with libvogui on the web example: a page asks through the
// bridge, the script answers, the page shows the answer. A page that hands
// over objects keyed "__proto__" instead of texts.
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "../../core/hostrun.h"

class tst_RCTQWebHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void webExample();
    void bridgeKeys();
};

void tst_RCTQWebHost::webExample()
{
    // The host inherits these: no Chromium sandbox as root, and a profile
    // folder of this run.
    QTemporaryDir home;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/web.js"));
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{
                          QStringLiteral("window open"),
                          QStringLiteral("page loaded: ok true, title Bridge"),
                          QStringLiteral("the page (https://example.invalid) asks: What is 6 x 7?"),
                          QString::fromUtf8("the page shows: 42 – it's \"the answer\""),
                      }));
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));
}

// A page may hand the bridge objects instead of texts (its own __fetch__):
// their keys reach the script as members, whatever their names, and the
// batch reaches it whole.
void tst_RCTQWebHost::bridgeKeys()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    QFile script(home.filePath(QStringLiteral("keys.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(R"(
const page = `<html><head><title>Keys</title><script>
document.addEventListener('WebViewBridge', function () {
  var bridge = window.WebViewBridge;
  bridge.__fetch__ = function () {
    return [JSON.parse('{"__proto__": {"x": 1}, "a": 2}'), JSON.parse('{"__proto__": 3}'), 'text'];
  };
  bridge.send('signal');
});
</script></head><body></body></html>`;
AppRegistry.registerComponent("KeysPage", rootTag => {
    const tag = UIManager.allocateTag();
    UIManager.createView(tag, "RCTQWebView", rootTag, {
        source: { html: page, baseUrl: "https://example.invalid/keys/" },
        webViewBridge: true,
        onBridgeMessage: event => {
            for (const m of event.messages) {
                if (typeof m === "string") {
                    console.log("text", m);
                    continue;
                }
                console.log("message", Object.keys(m).join(","), JSON.stringify(m.__proto__),
                            Object.getPrototypeOf(m) === Object.prototype ? "plain" : "prototype changed");
            }
            wexa.exit(0);
        },
        style: { left: 0, top: 0, width: 200, height: 100 },
    });
    UIManager.setChildren(rootTag, [tag]);
});
NativeModules.RCTQWinManager.createWindow(1, { title: "Keys", app_name: "KeysPage", geometry: { width: 200, height: 100 } },
                                          () => {});
)");
    script.close();
    const HostRun run = runHost(script.fileName());
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{
                          QStringLiteral("message __proto__,a {\"x\":1} plain"),
                          QStringLiteral("message __proto__ 3 plain"),
                          QStringLiteral("text text"),
                      }));
}

QTEST_GUILESS_MAIN(tst_RCTQWebHost)
#include "tst_rctqwebhost.moc"
