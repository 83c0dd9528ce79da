// The web views' decisions that need no engine: navigations, the push
// script's string literal, origins, permissions, new windows and the
// resource scheme's paths.
#include "content/web/rctqwebpolicy.h"

#include <QtTest/QtTest>

using namespace RCTQWebPolicy;

Q_DECLARE_METATYPE(RCTQWebPolicy::NavigationAction)
Q_DECLARE_METATYPE(QWebEnginePage::Feature)

class tst_RCTQWebPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void navigation_data();
    void navigation();
    void engineSchemes_data();
    void engineSchemes();
    void stringLiteral_data();
    void stringLiteral();
    void origins_data();
    void origins();
    void permissions_data();
    void permissions();
    void newWindows_data();
    void newWindows();
    void resourcePaths_data();
    void resourcePaths();
};

void tst_RCTQWebPolicy::navigation_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("appscheme");
    QTest::addColumn<QString>("sourceUrl");
    QTest::addColumn<bool>("known");
    QTest::addColumn<NavigationAction>("action");

    const QString src = QStringLiteral("https://example.org/app.html");
    QTest::newRow("bridge signal") << "wvb://message1700000000000" << "" << src << false << FetchBridge;
    QTest::newRow("bridge, other suffix") << "wvbx://a" << "" << src << false << FetchBridge;
    QTest::newRow("bare bridge scheme") << "wvb:" << "" << src << false << FetchBridge;
    QTest::newRow("bridge before app scheme *") << "wvb://m" << "*" << src << false << FetchBridge;
    QTest::newRow("plain load") << "https://example.org/b.html" << "" << src << true << Follow;
    QTest::newRow("* reports others") << "https://example.org/b.html" << "*" << src << true << ReportAppScheme;
    QTest::newRow("* follows the source") << src << "*" << src << true << Follow;
    QTest::newRow("prefix matches") << "classroom://open?id=3" << "classroom://" << src << false << ReportAppScheme;
    QTest::newRow("prefix is case-sensitive") << "Classroom://open" << "classroom://" << src << false << RefuseScheme;
    QTest::newRow("prefix, other web load") << "https://example.org/c" << "classroom://" << src << true << Follow;
    QTest::newRow("unknown scheme refused") << "ms-settings:privacy" << "" << src << false << RefuseScheme;
    QTest::newRow("file link refused when unknown") << "smb://host/share" << "" << src << false << RefuseScheme;
}

void tst_RCTQWebPolicy::navigation()
{
    QFETCH(QString, url);
    QFETCH(QString, appscheme);
    QFETCH(QString, sourceUrl);
    QFETCH(bool, known);
    QFETCH(NavigationAction, action);
    QCOMPARE(navigationAction(url, "wvb", appscheme, sourceUrl, known), action);
}

void tst_RCTQWebPolicy::engineSchemes_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("engine");
    for (const char *s : {"http", "HTTPS", "file", "qrc", "data", "about", "blob", "ws", "wss"})
        QTest::newRow(s) << QString::fromLatin1(s) << true;
    for (const char *s : {"wvb", "mailto", "ms-settings", "smb", "steam", ""})
        QTest::newRow(*s ? s : "empty") << QString::fromLatin1(s) << false;
}

void tst_RCTQWebPolicy::engineSchemes()
{
    QFETCH(QString, scheme);
    QFETCH(bool, engine);
    QCOMPARE(isEngineScheme(scheme), engine);
}

void tst_RCTQWebPolicy::stringLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "hello" << "'hello'";
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("quote") << "it's" << "'it\\'s'";
    QTest::newRow("double quote kept") << "say \"hi\"" << "'say \"hi\"'";
    QTest::newRow("backslash") << "a\\b" << "'a\\\\b'";
    QTest::newRow("line breaks") << "a\r\nb" << "'a\\r\\nb'";
    QTest::newRow("separators") << QString::fromUtf8("a\u2028b\u2029c") << "'a\\u2028b\\u2029c'";
    QTest::newRow("closing a script tag") << "</script>'+alert(1)+'" << "'</script>\\'+alert(1)+\\''";
}

void tst_RCTQWebPolicy::stringLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(scriptStringLiteral(text), literal);
    QVERIFY(pushScript(text).contains(literal));
}

void tst_RCTQWebPolicy::origins_data()
{
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("same page") << QUrl("https://example.org/a") << "https://example.org/b" << true;
    QTest::newRow("host case") << QUrl("https://EXAMPLE.org/a") << "https://example.org/" << true;
    QTest::newRow("other host") << QUrl("https://evil.example/a") << "https://example.org/" << false;
    QTest::newRow("other port") << QUrl("https://example.org:8443/") << "https://example.org/" << false;
    QTest::newRow("other scheme") << QUrl("http://example.org/") << "https://example.org/" << false;
    QTest::newRow("given html") << QUrl("about:blank") << "about:blank" << true;
    QTest::newRow("given html, empty base") << QUrl("data:text/html,x") << "" << true;
    QTest::newRow("web page, html source") << QUrl("https://example.org/") << "about:blank" << false;
    QTest::newRow("resource") << QUrl("qrc:///web/a.html") << "qrc:///web/index.html" << true;
}

void tst_RCTQWebPolicy::origins()
{
    QFETCH(QUrl, page);
    QFETCH(QString, source);
    QFETCH(bool, allowed);
    QCOMPARE(bridgeAllowed(page, source), allowed);
}

void tst_RCTQWebPolicy::permissions_data()
{
    QTest::addColumn<QUrl>("origin");
    QTest::addColumn<QWebEnginePage::Feature>("feature");
    QTest::addColumn<QUrl>("current");
    QTest::addColumn<bool>("granted");
    const QUrl page("https://class.example/room");
    const QUrl origin("https://class.example/");
    QTest::newRow("camera") << origin << QWebEnginePage::MediaVideoCapture << page << true;
    QTest::newRow("microphone") << origin << QWebEnginePage::MediaAudioCapture << page << true;
    QTest::newRow("both") << origin << QWebEnginePage::MediaAudioVideoCapture << page << true;
    QTest::newRow("notifications") << origin << QWebEnginePage::Notifications << page << true;
    QTest::newRow("location") << origin << QWebEnginePage::Geolocation << page << true;
    QTest::newRow("desktop video") << origin << QWebEnginePage::DesktopVideoCapture << page << false;
    QTest::newRow("desktop audio+video") << origin << QWebEnginePage::DesktopAudioVideoCapture << page << false;
    QTest::newRow("mouse lock") << origin << QWebEnginePage::MouseLock << page << false;
    QTest::newRow("other origin") << QUrl("https://ads.example/") << QWebEnginePage::MediaVideoCapture << page
                                  << false;
    QTest::newRow("navigated away from the source")
        << QUrl("https://elsewhere.example/") << QWebEnginePage::MediaVideoCapture
        << QUrl("https://elsewhere.example/x") << false;
}

void tst_RCTQWebPolicy::permissions()
{
    QFETCH(QUrl, origin);
    QFETCH(QWebEnginePage::Feature, feature);
    QFETCH(QUrl, current);
    QFETCH(bool, granted);
    QCOMPARE(permissionGranted(origin, feature, current, QStringLiteral("https://class.example/index.html")),
             granted);
}

void tst_RCTQWebPolicy::newWindows_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("external");
    QTest::newRow("https") << QUrl("https://example.org/") << true;
    QTest::newRow("http") << QUrl("http://example.org/") << true;
    QTest::newRow("mailto") << QUrl("mailto:teacher@example.org") << true;
    QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
    QTest::newRow("custom handler") << QUrl("steam://run/1") << false;
    QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
    QTest::newRow("empty") << QUrl() << false;
}

void tst_RCTQWebPolicy::newWindows()
{
    QFETCH(QUrl, url);
    QFETCH(bool, external);
    QCOMPARE(opensExternally(url), external);
}

void tst_RCTQWebPolicy::resourcePaths_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::newRow("page") << "jsqrc:///web/index.html" << ":/web/index.html";
    QTest::newRow("host plays no role") << "jsqrc://any/web/a.js" << ":/web/a.js";
    QTest::newRow("percent-encoded blank") << "jsqrc:///web/my%20page.html" << ":/web/my page.html";
    QTest::newRow("outside the folder") << "jsqrc:///config/keys.json" << "";
    QTest::newRow("climbing") << "jsqrc:///web/../config/keys.json" << "";
    QTest::newRow("encoded climbing") << "jsqrc:///web/%2E%2E/config/keys.json" << "";
    QTest::newRow("folder itself") << "jsqrc:///web/" << "";
    QTest::newRow("prefix lookalike") << "jsqrc:///website/a.html" << "";
}

void tst_RCTQWebPolicy::resourcePaths()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    QCOMPARE(resourcePath(QUrl(url)), path);
}

QTEST_MAIN(tst_RCTQWebPolicy)
#include "tst_rctqwebpolicy.moc"
