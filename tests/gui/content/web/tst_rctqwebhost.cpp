// Runs wexa-host with libvogui on the web example: a page asks through the
// bridge, the script answers, the page shows the answer.
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "../../core/hostrun.h"

class tst_RCTQWebHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void webExample();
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

QTEST_GUILESS_MAIN(tst_RCTQWebHost)
#include "tst_rctqwebhost.moc"
