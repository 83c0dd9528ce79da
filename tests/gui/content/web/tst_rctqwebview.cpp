// Web views with the engine: sources, the page bridge both ways, loads
// without the engine's reports of refused navigations, app schemes, new
// windows, the user agent, clearing cookies, the resource scheme and
// certificate errors. One program, as each engine is large; shown views need
// a real X server.
#include "content/web/rctqurlschemehandler.h"
#include "content/web/rctqwebpage.h"
#include "content/web/rctqwebpolicy.h"
#include "content/web/rctqwebview.h"
#include "content/web/rctqwebviewmanager.h"
#include "content/web/wexacefconfig.h"
#include "core/voguientry.h"

#include "viewfixture.h"
#include "votestlog.h"
#include "wexatesthttpserver.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkCookie>
#include <QtTest/QtTest>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineSettings>

namespace {
constexpr int Timeout = 20000;

// A page of the application that uses the bridge: it sends what it is told
// to on load, and echoes what it receives.
const char BridgePage[] = R"(<html><head><title>bridge</title><script>
document.addEventListener('WebViewBridge', function () {
  var b = window.WebViewBridge;
  b.onError = function (text) { b.send('error:' + text); };
  b.onMessage = function (m) { b.send('echo:' + m); };
  b.send(5);
  b.send('a'); b.send('b'); b.send('c');
});
</script></head><body>bridge page</body></html>)";
} // namespace

// Catches the URLs the system's handler would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

class tst_RCTQWebView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bridgeBothWays();
    void bridgeOnlyForTheSourceOrigin();
    void sources_data();
    void sources();
    void missingResourceKeepsThePage();
    void appSchemes_data();
    void appSchemes();
    void newWindowsGoToTheSystem_data();
    void newWindowsGoToTheSystem();
    void controlledUrl();
    void contextMenuEvent();
    void injectedScriptAfterLoad();
    void managerMethods();
    void userAgentTokenOnce();
    void clearCacheRemovesCookies();
    void resourceScheme_data();
    void resourceScheme();
    void certificateErrorRefused();
    void cefConfigDoesNothing();

private:
    RCTQWebView *create(const QVariantMap &props);
    QList<WexaRecord> events(const QString &name)
    {
        return m_kit->records(WEXABridge::ViewEvent, name);
    }
    bool waitEvents(const QString &name, int count)
    {
        return WexaTestKit::waitFor([&] { return events(name).size() >= count; }, Timeout);
    }
    // Runs script in the view's page and waits for its result.
    QVariant run(RCTQWebView *view, const QString &script);

    QScopedPointer<WexaTestKit> m_kit;
    QScopedPointer<ViewFixture> m_views;
    RCTQWebViewManager *m_manager = nullptr;
    int m_nextTag = 10;
    UrlCatcher m_catcher;
};

void tst_RCTQWebView::initTestCase()
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
}

void tst_RCTQWebView::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void tst_RCTQWebView::init()
{
    WexaTestKit::clearLogs();
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_manager = m_kit->module<RCTQWebViewManager>();
    QVERIFY(m_manager);
    m_views.reset(new ViewFixture(QStringLiteral("RCTQWebView")));
    m_views->showHost();
    m_catcher.urls.clear();
}

void tst_RCTQWebView::cleanup()
{
    m_views.reset();
    m_kit.reset();
    m_manager = nullptr;
}

RCTQWebView *tst_RCTQWebView::create(const QVariantMap &props)
{
    RCTQWebView *view = m_views->create<RCTQWebView>(*m_kit, m_nextTag++, props);
    if (view) {
        view->resize(400, 300);
        view->show();
    }
    return view;
}

QVariant tst_RCTQWebView::run(RCTQWebView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    WexaTestKit::waitFor([&] { return done; }, Timeout);
    return result;
}

// Messages sent on load, without a user gesture, arrive in order as one
// event naming their origin; what the application pushes (quotes,
// backslashes, line breaks, separators) reaches the page unchanged. The
// bridge's navigations are not reported as loads.
void tst_RCTQWebView::bridgeBothWays()
{
    RCTQWebView *view = create({{"source", QVariantMap{{"html", BridgePage}, {"baseUrl", "https://app.example/"}}},
                                {"webViewBridge", true},
                                {"onLoadFinished", true},
                                {"onLoadStarted", true},
                                {"onBridgeMessage", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onBridgeMessage"), 1));
    WexaTestKit::waitFor([&] { return false; }, 300); // any later fetch would have arrived by now
    QList<WexaRecord> messages = events(QStringLiteral("onBridgeMessage"));
    QVariantList all;
    for (const WexaRecord &r : messages) {
        all += r.body.toMap().value(QStringLiteral("messages")).toList();
        QCOMPARE(r.body.toMap().value(QStringLiteral("origin")).toString(), QStringLiteral("https://app.example"));
    }
    QCOMPARE(all, (QVariantList{"error:message is type 'number', and it needs to be string", "a", "b", "c"}));

    const QString tricky = QString::fromUtf8("it's a \"test\" \\ with\r\nbreaks\u2028and\u2029separators");
    m_kit->call(m_manager, "sendToBridge", {view->reactTag, tricky});
    QVERIFY(WexaTestKit::waitFor([&] {
        for (const WexaRecord &r : events(QStringLiteral("onBridgeMessage")))
            if (r.body.toMap().value(QStringLiteral("messages")).toList().contains(QString("echo:" + tricky)))
                return true;
        return false;
    }, Timeout));

    const QList<WexaRecord> finished = events(QStringLiteral("onLoadFinished"));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().body.toMap().value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(events(QStringLiteral("onLoadStarted")).size(), 1);
    // Running the bridge script again keeps the page's bridge and handlers.
    run(view, RCTQWebPolicy::bridgeScript());
    QCOMPARE(run(view, QStringLiteral("typeof WebViewBridge.onMessage")).toString(), QStringLiteral("function"));
}

// A page of another origin gets no bridge, and nothing is pushed to it.
void tst_RCTQWebView::bridgeOnlyForTheSourceOrigin()
{
    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    WexaTestHttpServer::Route route;
    route.body = BridgePage;
    route.headers = {{"Content-Type", "text/html"}};
    server.setRoute("/page", route);
    RCTQWebView *view = create({{"source", QVariantMap{{"html", "<p>start</p>"}}},
                                {"webViewBridge", true},
                                {"onLoadFinished", true},
                                {"onBridgeMessage", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    // The engine's own navigation leaves the source's origin.
    view->setUrl(server.url("/page"));
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 2));
    QCOMPARE(run(view, QStringLiteral("typeof window.WebViewBridge")).toString(), QStringLiteral("undefined"));
    VoTestLog log;
    m_kit->call(m_manager, "sendToBridge", {view->reactTag, "hello"});
    m_kit->drain();
    QCOMPARE(VoTestLog::count(2, QStringLiteral("webview"), QStringLiteral("dropped")), 1);
    QVERIFY(events(QStringLiteral("onBridgeMessage")).isEmpty());
}

void tst_RCTQWebView::sources_data()
{
    QTest::addColumn<QVariantMap>("source");
    QTest::addColumn<QString>("sourceUrl");
    QTest::addColumn<QString>("text");
    QTest::newRow("html without base") << QVariantMap{{"html", "<p>one</p>"}} << "about:blank" << "one";
    QTest::newRow("html, empty base") << QVariantMap{{"html", "<p>two</p>"}, {"baseUrl", ""}} << "" << "two";
    QTest::newRow("resource path") << QVariantMap{{"uri", ":/web/a.html"}} << "qrc:///web/a.html"
                                   << "from the resources";
    QTest::newRow("percent-encoded resource") << QVariantMap{{"uri", "%3A/web/my%20page.html"}}
                                              << "qrc:///web/my page.html" << "from the resources";
}

void tst_RCTQWebView::sources()
{
    QFETCH(QVariantMap, source);
    QFETCH(QString, sourceUrl);
    QFETCH(QString, text);
    RCTQWebView *view = create({{"source", source}, {"onLoadFinished", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    QCOMPARE(view->getSourceUrl(), sourceUrl);
    QCOMPARE(view->getSource().toMap(), source);
    QCOMPARE(run(view, QStringLiteral("document.body.innerText")).toString().trimmed(), text);
}

void tst_RCTQWebView::missingResourceKeepsThePage()
{
    RCTQWebView *view = create({{"source", QVariantMap{{"uri", ":/web/a.html"}}}, {"onLoadFinished", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    VoTestLog log;
    const QVariantMap missing{{"uri", ":/web/none.html"}};
    QVERIFY(m_views->update(*m_kit, view->reactTag, {{"source", missing}}));
    QCOMPARE(VoTestLog::count(2, QStringLiteral("webview"), QStringLiteral("open file error: :/web/none.html")), 1);
    QCOMPARE(view->getSourceUrl(), QStringLiteral("qrc:///web/a.html"));
    QCOMPARE(view->getSource().toMap(), missing);
    QCOMPARE(run(view, QStringLiteral("document.title")).toString(), QStringLiteral("Resource page"));
}

void tst_RCTQWebView::appSchemes_data()
{
    QTest::addColumn<QString>("appscheme");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("reported");
    QTest::newRow("* reports a link") << "*" << "location.href='https://other.example/x'"
                                      << "https://other.example/x";
    QTest::newRow("prefix, main frame") << "classroom://" << "location.href='classroom://open?id=3'"
                                        << "classroom://open?id=3";
    QTest::newRow("prefix, a frame")
        << "classroom://"
        << "var f=document.createElement('iframe');f.src='classroom://frame';document.body.appendChild(f)"
        << "classroom://frame";
}

// The scripts hear of app-scheme navigations; the page stays and no failed
// load is reported.
void tst_RCTQWebView::appSchemes()
{
    QFETCH(QString, appscheme);
    QFETCH(QString, script);
    QFETCH(QString, reported);
    RCTQWebView *view = create({{"source", QVariantMap{{"html", "<p>app</p>"}, {"baseUrl", "https://app.example/"}}},
                                {"appscheme", appscheme},
                                {"onLoadFinished", true},
                                {"onAppScheme", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    run(view, script);
    QVERIFY(waitEvents(QStringLiteral("onAppScheme"), 1));
    QCOMPARE(events(QStringLiteral("onAppScheme")).first().body.toMap().value(QStringLiteral("url")).toString(),
             reported);
    WexaTestKit::waitFor([&] { return false; }, 300);
    QCOMPARE(events(QStringLiteral("onLoadFinished")).size(), 1);
    QCOMPARE(view->url(), QUrl(QStringLiteral("https://app.example/")));
}

// Pop-ups open web and mail addresses in the system's handler, and only on
// the user's click; anything else is dropped. The view's page stays.
void tst_RCTQWebView::newWindowsGoToTheSystem_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("click");
    QTest::addColumn<QStringList>("opened");

    // A click anywhere in the view lands on the button or link.
    const QString fill = QStringLiteral("position:fixed;left:0;top:0;width:100%;height:100%");
    QTest::newRow("by itself on load")
        << QStringLiteral("<body onload=\"window.open('https://example.org/load')\"><p>x</p></body>") << false
        << QStringList();
    QTest::newRow("by itself from a timer")
        << QStringLiteral("<body><script>setTimeout(function () { window.open('https://example.org/timer'); }, 0);"
                          "</script></body>")
        << false << QStringList();
    QTest::newRow("on a click") << QStringLiteral("<body><button style='%1' onclick=\"window.open("
                                                  "'https://example.org/lesson')\">open</button></body>")
                                       .arg(fill)
                                << true << QStringList{QStringLiteral("https://example.org/lesson")};
    QTest::newRow("a link with a new-window target on a click")
        << QStringLiteral("<body><a style='%1' target='_blank' href='https://example.org/link'>open</a></body>")
               .arg(fill)
        << true << QStringList{QStringLiteral("https://example.org/link")};
    QTest::newRow("loaded, then on a click")
        << QStringLiteral("<body onload=\"window.open('https://example.org/load')\"><button style='%1' "
                          "onclick=\"window.open('https://example.org/lesson')\">open</button></body>")
               .arg(fill)
        << true << QStringList{QStringLiteral("https://example.org/lesson")};
    QTest::newRow("a file on a click is dropped")
        << QStringLiteral("<body><button style='%1' onclick=\"window.open('file:///etc/passwd')\">open</button>"
                          "</body>")
               .arg(fill)
        << true << QStringList();
}

void tst_RCTQWebView::newWindowsGoToTheSystem()
{
    QFETCH(QString, body);
    QFETCH(bool, click);
    QFETCH(QStringList, opened);

    VoTestLog log;
    RCTQWebView *view = create({{"source", QVariantMap{{"html", body}, {"baseUrl", "https://app.example/"}}},
                                {"onLoadFinished", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    // Whatever the page asked for by itself has been asked for by now.
    QCOMPARE(run(view, QStringLiteral("new Promise(function (r) { setTimeout(r, 0); }); 1")).toInt(), 1);
    WexaTestKit::waitFor([&] { return false; }, 300);
    QCOMPARE(m_catcher.urls, QList<QUrl>());
    if (click) {
        QWidget *input = view->focusProxy();
        QVERIFY(input);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(200, 150));
        if (opened.isEmpty()) {
            QVERIFY(WexaTestKit::waitFor(
                [&] { return WexaTestKit::logCount(2, "webpage", "new window refused: file") == 1; }, Timeout));
        } else {
            QVERIFY(WexaTestKit::waitFor([&] { return !m_catcher.urls.isEmpty(); }, Timeout));
        }
        WexaTestKit::waitFor([&] { return false; }, 300);
    }
    QStringList urls;
    for (const QUrl &url : qAsConst(m_catcher.urls))
        urls << url.toString();
    QCOMPARE(urls, opened);
    QCOMPARE(view->url(), QUrl(QStringLiteral("https://app.example/")));
}

// The "url" prop is a controlled value: dropped while the script is behind
// the view's events.
void tst_RCTQWebView::controlledUrl()
{
    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    WexaTestHttpServer::Route route;
    route.body = "<p>served</p>";
    server.setRoute("/a", route);
    server.setRoute("/b", route);
    RCTQWebView *view = create(
        {{"source", QVariantMap{{"html", "<p>x</p>"}}}, {"onLoadFinished", true}, {"onUrlChanged", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    view->eventCount = 3;
    QVERIFY(m_views->update(*m_kit, view->reactTag,
                            {{"mostRecentEventCount", 2}, {"url", server.url("/a").toString()}}));
    QVERIFY(view->url() != server.url("/a"));
    QVERIFY(m_views->update(*m_kit, view->reactTag,
                            {{"mostRecentEventCount", 3}, {"url", server.url("/b").toString()}}));
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 2));
    QCOMPARE(view->url(), server.url("/b"));
    // The page's own moves are events (the script's "url" is not echoed),
    // with the new address under the key "url", as in the load events.
    const int before = events(QStringLiteral("onUrlChanged")).size();
    run(view, QStringLiteral("location.href = '%1'; 1").arg(server.url("/a").toString()));
    QVERIFY(waitEvents(QStringLiteral("onUrlChanged"), before + 1));
    const QVariantMap changed = events(QStringLiteral("onUrlChanged")).last().body.toMap();
    QVERIFY2(!changed.contains(QStringLiteral("arg0")), qPrintable(changed.keys().join(',')));
    QCOMPARE(changed.value(QStringLiteral("url")).toString(), server.url("/a").toString());
}

void tst_RCTQWebView::contextMenuEvent()
{
    RCTQWebView *view = create({{"source", QVariantMap{{"html", "<p>menu</p>"}}},
                                {"onLoadFinished", true},
                                {"onWebContextMenu", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    // The engine asks for the menu after a real click on its render widget.
    QVERIFY(WexaTestKit::waitFor([&] { return view->focusProxy() != nullptr; }, Timeout));
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, Qt::NoModifier, QPoint(12, 34));
    QVERIFY(waitEvents(QStringLiteral("onWebContextMenu"), 1));
    const QVariantMap data = events(QStringLiteral("onWebContextMenu"))
                                 .first()
                                 .body.toMap()
                                 .value(QStringLiteral("data"))
                                 .toMap();
    QCOMPARE(data.value(QStringLiteral("x")).toInt(), 12);
    QCOMPARE(data.value(QStringLiteral("y")).toInt(), 34);
    QCOMPARE(data.value(QStringLiteral("hasSelection")).toBool(), false);
    QVERIFY(!data.contains(QStringLiteral("linkUrl")));
}

// The injected script runs after the bridge script, after each successful
// load only.
void tst_RCTQWebView::injectedScriptAfterLoad()
{
    RCTQWebView *view = create({{"source", QVariantMap{{"html", "<p>i</p>"}, {"baseUrl", "https://app.example/"}}},
                                {"webViewBridge", true},
                                {"injectedJavaScript", "window.order = typeof WebViewBridge;"},
                                {"onLoadFinished", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    QVERIFY(WexaTestKit::waitFor([&] { return run(view, QStringLiteral("window.order")).toString() == "object"; },
                                 Timeout));
}

void tst_RCTQWebView::managerMethods()
{
    QCOMPARE(m_manager->getConstants().toMap().value(QStringLiteral("ACTION_SELECTALL")).toInt(), 9);
    RCTQWebView *view = create({{"source", QVariantMap{{"html", "<p id=p>text</p>"}}}, {"onLoadFinished", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    VoTestLog log;
    m_kit->call(m_manager, "evaluateJavaScript", {99, "1"});
    m_kit->call(m_manager, "triggerAction", {99, 9, false});
    m_kit->call(m_manager, "triggerAction", {view->reactTag, 100000, false});
    m_kit->drain();
    QCOMPARE(VoTestLog::count(2, QStringLiteral("webviewmgr"), QStringLiteral("invalid view: 99")), 2);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("webviewmgr"), QStringLiteral("invalid action: 100000")), 1);

    m_kit->call(m_manager, "evaluateJavaScript", {view->reactTag, "document.title = 'changed'"});
    QVERIFY(WexaTestKit::waitFor([&] { return view->title() == QLatin1String("changed"); }, Timeout));
    m_kit->call(m_manager, "triggerAction", {view->reactTag, 3, false}); // reload
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 2));
}

void tst_RCTQWebView::userAgentTokenOnce()
{
    RCTQWebViewManager::markUserAgent();
    RCTQWebViewManager second;
    RCTQWebViewManager::markUserAgent();
    const QString agent = QWebEngineProfile::defaultProfile()->httpUserAgent();
    QVERIFY(agent.endsWith(QLatin1String("; quorin_qt")));
    QCOMPARE(agent.count(QLatin1String("quorin_qt")), 1);
    RCTQWebView *view = create({{"source", QVariantMap{{"html", "<p>ua</p>"}}}, {"onLoadFinished", true}});
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    QVERIFY(run(view, QStringLiteral("navigator.userAgent")).toString().endsWith(QLatin1String("quorin_qt")));
}

// clearCache answers [0] and the next request carries no cookie.
void tst_RCTQWebView::clearCacheRemovesCookies()
{
    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    WexaTestHttpServer::Route setter;
    setter.body = "<p>set</p>";
    setter.headers = {{"Set-Cookie", "lesson=42; Path=/"}};
    server.setRoute("/set", setter);
    WexaTestHttpServer::Route plain;
    plain.body = "<p>plain</p>";
    server.setRoute("/check", plain);
    server.setRoute("/again", plain);

    RCTQWebView *view = create({{"source", QVariantMap{{"uri", server.url("/set").toString()}}},
                                {"onLoadFinished", true}});
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    view->setUrl(server.url("/check"));
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 2));
    auto cookieOf = [&](const QByteArray &path) {
        for (const WexaTestHttpServer::Request &r : server.requests())
            if (r.path == path)
                return r.headers.value("cookie");
        return QByteArray("(none)");
    };
    QCOMPARE(cookieOf("/check"), QByteArray("lesson=42"));

    const WexaAnswer answer = m_kit->callAndWait(m_manager, "clearCache", {QVariantMap{{"any", 1}}});
    QVERIFY(answer.answered);
    QCOMPARE(answer.args, QVariantList{0});
    WexaTestKit::waitFor([&] { return false; }, 300); // the store works on the engine's thread
    view->setUrl(server.url("/again"));
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 3));
    QCOMPARE(cookieOf("/again"), QByteArray());
}

void tst_RCTQWebView::resourceScheme_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("served");
    QTest::addColumn<QString>("warning");
    QTest::newRow("text file") << "jsqrc:///web/b.txt" << true << "";
    QTest::newRow("missing") << "jsqrc:///web/none.txt" << false << "open file error: /web/none.txt";
    QTest::newRow("outside the page folder") << "jsqrc:///private/keys.json" << false
                                             << "open file error: /private/keys.json";
}

// The resource scheme on a profile of its own serves the pages' folder only.
void tst_RCTQWebView::resourceScheme()
{
    QFETCH(QString, url);
    QFETCH(bool, served);
    QFETCH(QString, warning);
    QWebEngineProfile profile;
    RCTQUrlSchemeHandler handler;
    profile.installUrlSchemeHandler("jsqrc", &handler);
    QWebEnginePage page(&profile);
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    VoTestLog log;
    page.load(QUrl(url));
    QVERIFY(loaded.wait(Timeout));
    QCOMPARE(loaded.first().first().toBool(), served);
    if (served) {
        QVariant text;
        page.runJavaScript(QStringLiteral("document.body.innerText"), [&](const QVariant &v) { text = v; });
        QVERIFY(WexaTestKit::waitFor([&] { return text.isValid(); }, Timeout));
        QCOMPARE(text.toString(), QStringLiteral("plain text for pages"));
    } else {
        QCOMPARE(VoTestLog::count(2, QStringLiteral("urlscheme"), warning), 1);
    }
}

void tst_RCTQWebView::certificateErrorRefused()
{
    QTemporaryDir dir;
    QSslCertificate cert;
    QSslKey key;
    if (!WexaTestHttpServer::makeCertificate(dir.path(), &cert, &key))
        QSKIP("the openssl tool is missing");
    WexaTestHttpServer server;
    QVERIFY(server.listenTls(cert, key));
    WexaTestHttpServer::Route route;
    route.body = "<p>secret</p>";
    server.setRoute("/", route);
    VoTestLog log;
    RCTQWebView *view = create({{"source", QVariantMap{{"uri", server.url("/").toString()}}}, {"onLoadFinished", true}});
    QVERIFY(waitEvents(QStringLiteral("onLoadFinished"), 1));
    QCOMPARE(events(QStringLiteral("onLoadFinished")).first().body.toMap().value(QStringLiteral("ok")).toBool(), false);
    QVERIFY(VoTestLog::count(2, QStringLiteral("webpage"), QStringLiteral("certificateError: https://127.0.0.1")) >= 1);
    Q_UNUSED(view);
}

void tst_RCTQWebView::cefConfigDoesNothing()
{
    WEXACefConfig::WebConfig config;
    WEXACefConfig::initWebConfig(&config, QStringLiteral("app"));
    QCOMPARE(config.logSeverity, 99);
    QVERIFY(config.appName.isEmpty());
    QCOMPARE(WEXACefConfig::initialize(config, 0, nullptr), -1);
    QCOMPARE(WEXACefConfig::initialize(0, nullptr), -1);
}

int main(int argc, char **argv)
{
    // Chromium refuses to run as root inside its sandbox; the profile's
    // files go to a folder of this run.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    QWebEngineUrlScheme scheme("jsqrc");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_RCTQWebView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rctqwebview.moc"
