/*
 * Follows a style sheet from the script call to the widget. Literal text is expected on the widget
 * as soon as the call returns, while an address creates a network handler that styleTasks maps to
 * its window id until the load ends. The tests therefore wait for styleTasks to become empty and
 * then compare the widget's style, the log and the number of live handlers. initTestCase() must
 * run first, as Qt Test ensures, since the data functions use its directory and the URLs of its
 * two servers.
 */
#include "winfixture.h"

#include <wexatestbrokenanswers.h>
#include <wexatesthttpserver.h>

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslConfiguration>

namespace {

// Expected content of the sheet at :/styles/window.qss. The comparison is exact, so the final
// newline counts too.
const char *const ResourceSheet = "QWidget { background: #102030; }\n";

// How long a load may take before the test calls it hung: never a bound on
// its speed. The https body without end passes 128 MiB through TLS, with
// the test's server on the same thread; under the sanitizers, beside other
// work, that takes from a few seconds to more than half a minute.
constexpr int LoadBound = 240000;

// Wraps text in the map form that marks it as style text; a bare string is taken as an address
// instead.
QVariantMap qss(const QString &text)
{
    return QVariantMap{{QStringLiteral("qss"), text}};
}

// Tests take this count before an operation and compare it afterwards, so a handler that was
// started needlessly or never freed shows up as a difference.
int liveHandlers()
{
    return WEXAObject::liveCount("NetworkTaskHandler");
}

} // namespace

// Window style sheets: text applied at once, addresses loaded through the
// runtime's networking (resources, files, verified TLS servers) and applied
// when their load ends.
class tst_RCTQWinStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textAppliesAtOnce_data();
    void textAppliesAtOnce();
    void textForUnknownWindow();
    void loads_data();
    void loads();
    void styleOptionAtCreation();
    void refusedAddresses_data();
    void refusedAddresses();
    void failedLoadKeepsStyle_data();
    void failedLoadKeepsStyle();
    void chunkedEndsRacedUnderLoad();
    void windowRemovedBeforeLoadEnds();
    void textEndsAtZeroByte();
    void strayCompletions();
    void pendingLoadsAtTeardown();

private:
    QString writeFile(const QString &name, const QByteArray &data);

    // Holds the certificate files and the style sheets written by the tests; Qt removes the
    // directory when the test object is destroyed.
    QTemporaryDir m_dir;
    WexaTestHttpServer m_tls;
    // Serves the same sheet as the TLS server, so a plain http address is refused because of its
    // scheme and not because nothing answers there.
    WexaTestHttpServer m_plain;
};

void tst_RCTQWinStyle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QSslCertificate cert;
    QSslKey key;
    QVERIFY(WexaTestHttpServer::makeCertificate(m_dir.path(), &cert, &key));
    QVERIFY(m_tls.listenTls(cert, key));
    QVERIFY(m_plain.listenPlain());
    // The test server's certificate is the one trusted authority.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // This replaces the list of authorities instead of adding to it. It becomes the default for
    // later connections, so it has to be in place before the first https load.
    conf.setCaCertificates({cert});
    QSslConfiguration::setDefaultConfiguration(conf);

    WexaTestHttpServer::Route sheet;
    sheet.body = "QWidget { color: #0a0b0c; }";
    m_tls.setRoute("/window.qss", sheet);
    m_plain.setRoute("/window.qss", sheet);
    WexaTestHttpServer::Route missing;
    missing.status = 404;
    missing.body = "QWidget { color: red; }"; // an error page is never applied
    m_tls.setRoute("/missing.qss", missing);
}

// Returns the full path, or an empty string if the file cannot be opened or not all bytes are
// written. The file is closed when the function returns, so a load started afterwards reads the
// whole content.
QString tst_RCTQWinStyle::writeFile(const QString &name, const QByteArray &data)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

void tst_RCTQWinStyle::textAppliesAtOnce_data()
{
    QTest::addColumn<int>("winId");
    QTest::newRow("window 3") << 3;
    // Guards against 0 being taken for a missing id.
    QTest::newRow("window 0, an id like any other") << 0;
}

void tst_RCTQWinStyle::textAppliesAtOnce()
{
    QFETCH(int, winId);
    WinFixture f;
    QVERIFY(f.create(winId, QVariantMap{}).answered);
    const int handlers = liveHandlers();
    QVERIFY(f.op("setStyleSheet", {winId, qss(QStringLiteral("QWidget { margin: 3px; }"))}));
    // Nothing waits between the call and these checks, so the text must have been applied within
    // the call, both in the window's own record and on the widget.
    QCOMPARE(f.manager->findWindow(winId)->rawStyleSheet(), QStringLiteral("QWidget { margin: 3px; }"));
    QCOMPARE(f.widget(winId)->styleSheet(), QStringLiteral("QWidget { margin: 3px; }"));
    QCOMPARE(liveHandlers(), handlers);
    QVERIFY(f.d()->styleTasks.isEmpty());
    QVERIFY(WexaTestKit::logs().isEmpty());
}

// The call itself goes through; the unknown id is reported by exactly one log entry, and nothing
// is left in styleTasks.
void tst_RCTQWinStyle::textForUnknownWindow()
{
    WinFixture f;
    QVERIFY(f.op("setStyleSheet", {7, qss(QStringLiteral("QWidget {}"))}));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid style window: 7")), 1);
    QVERIFY(f.d()->styleTasks.isEmpty());
}

void tst_RCTQWinStyle::loads_data()
{
    QTest::addColumn<QVariant>("style");
    QTest::addColumn<QString>("expected");
    // Written while the rows are built, because both file rows need its real path.
    const QString file = writeFile(QStringLiteral("file.qss"), "QWidget { border: 1px; }");
    QVERIFY(!file.isEmpty());
    const QString https = m_tls.url("/window.qss").toString();
    QTest::newRow("file path") << QVariant(file) << "QWidget { border: 1px; }";
    QTest::newRow("file URL") << QVariant(QUrl::fromLocalFile(file).toString()) << "QWidget { border: 1px; }";
    QTest::newRow("resource path") << QVariant(QStringLiteral(":/styles/window.qss")) << ResourceSheet;
    QTest::newRow("resource URL") << QVariant(QStringLiteral("qrc:/styles/window.qss")) << ResourceSheet;
    QTest::newRow("https URL") << QVariant(https) << "QWidget { color: #0a0b0c; }";
    QTest::newRow("https request map") << QVariant(QVariantMap{{QStringLiteral("uri"), https}})
                                       << "QWidget { color: #0a0b0c; }";
    // Empty text does not count as a style, so the address in the same map is used.
    QTest::newRow("map with empty qss and an address")
        << QVariant(QVariantMap{{QStringLiteral("qss"), QString()}, {QStringLiteral("uri"), https}})
        << "QWidget { color: #0a0b0c; }";
}

void tst_RCTQWinStyle::loads()
{
    QFETCH(QVariant, style);
    QFETCH(QString, expected);
    WinFixture f;
    QVERIFY(f.create(2, QVariantMap{}).answered);
    const int handlers = liveHandlers();
    QVERIFY(f.op("setStyleSheet", {2, style}));
    // Applied when the load ends, not before.
    QCOMPARE(f.d()->styleTasks.size(), 1);
    // The value stored for the handler is the id of the window that gets the sheet.
    QCOMPARE(f.d()->styleTasks.first(), 2);
    QVERIFY(f.manager->findWindow(2)->rawStyleSheet().isEmpty());
    QVERIFY(WexaTestKit::waitFor([&] { return f.d()->styleTasks.isEmpty(); }, LoadBound));
    QCOMPARE(f.manager->findWindow(2)->rawStyleSheet(), expected);
    // Retried for a while, since a handler may live slightly longer than its entry in styleTasks.
    QTRY_COMPARE(liveHandlers(), handlers);
    QVERIFY(WexaTestKit::logs().isEmpty());
}

// The style property given at creation starts the same kind of load as setStyleSheet, for windows
// and for popups.
void tst_RCTQWinStyle::styleOptionAtCreation()
{
    WinFixture f;
    QVERIFY(f.create(4, QVariantMap{{QStringLiteral("style"), QStringLiteral(":/styles/window.qss")}}).answered);
    QVERIFY(WexaTestKit::waitFor([&] { return f.d()->styleTasks.isEmpty(); }));
    QCOMPARE(f.widget(4)->styleSheet(), QString::fromLatin1(ResourceSheet));

    QVERIFY(f.create(5, QVariantMap{{QStringLiteral("style"), QStringLiteral(":/styles/window.qss")}},
                     "createPopup")
                .answered);
    QVERIFY(WexaTestKit::waitFor([&] { return f.d()->styleTasks.isEmpty(); }));
    QCOMPARE(f.widget(5)->styleSheet(), QString::fromLatin1(ResourceSheet));
}

void tst_RCTQWinStyle::refusedAddresses_data()
{
    QTest::addColumn<QVariant>("style");
    // The server behind this address is running and has the sheet, so a load that was started by
    // mistake would reach it.
    QTest::newRow("plain http") << QVariant(m_plain.url("/window.qss").toString());
    QTest::newRow("plain http request map")
        << QVariant(QVariantMap{{QStringLiteral("uri"), m_plain.url("/window.qss").toString()}});
    QTest::newRow("data URL") << QVariant(QStringLiteral("data:text/plain,QWidget%20%7B%7D"));
    QTest::newRow("relative path") << QVariant(QStringLiteral("window.qss"));
    // Empty text without an address beside it leaves nothing to load.
    QTest::newRow("map with empty qss") << QVariant(qss(QString()));
    QTest::newRow("not a style at all") << QVariant(42);
}

void tst_RCTQWinStyle::refusedAddresses()
{
    QFETCH(QVariant, style);
    WinFixture f;
    // A known style is set first, so a refusal that cleared or replaced it would be noticed.
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("style"), qss(QStringLiteral("QWidget { margin: 1px; }"))}})
                .answered);
    // The server is shared by the whole test class, so only the growth of its request list counts.
    const int requests = m_plain.requests().size();
    const int handlers = liveHandlers();
    QVERIFY(f.op("setStyleSheet", {1, style}));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("style url refused: ")), 1);
    QVERIFY(f.d()->styleTasks.isEmpty());
    QCOMPARE(liveHandlers(), handlers);
    QCOMPARE(f.widget(1)->styleSheet(), QStringLiteral("QWidget { margin: 1px; }"));
    // No load was started: no handler, and the server heard nothing.
    QCoreApplication::processEvents();
    // Counted after a pass of the event loop: the server runs on this thread and could not have
    // noticed a connection before that.
    QCOMPARE(m_plain.requests().size(), requests);
}

void tst_RCTQWinStyle::failedLoadKeepsStyle_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("error");
    QTest::newRow("https 404") << m_tls.url("/missing.qss").toString() << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("absent.qss"))
                                  << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("missing resource") << QStringLiteral(":/styles/absent.qss")
                                      << int(QNetworkReply::ContentNotFoundError);
    // An https style sheet that does not come whole is not applied.
    QByteArray sheet;
    // Adds whole lines of 28 bytes until the limit is reached: 7143 lines, 200004 bytes.
    while (sheet.size() < 200000)
        sheet += "QWidget { color: #0a0b0c; }\n";
    const QList<WexaBrokenAnswer> rows = wexaBrokenAnswers(sheet);
    for (int i = 0; i < rows.size(); ++i) {
        // Rows without an expected error are skipped, since this test is about loads that fail.
        if (!rows.at(i).error)
            continue;
        // The row index gives each broken answer its own route, so the rows do not overwrite one
        // another.
        const QByteArray path = "/broken" + QByteArray::number(i) + ".qss";
        m_tls.setRoute(path, rows.at(i).route);
        QTest::addRow("https, %s", rows.at(i).name) << m_tls.url(path).toString() << rows.at(i).error;
    }
}

void tst_RCTQWinStyle::failedLoadKeepsStyle()
{
    QFETCH(QString, address);
    QFETCH(int, error);
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("style"), qss(QStringLiteral("QWidget { margin: 1px; }"))}})
                .answered);
    const int handlers = liveHandlers();
    QVERIFY(f.op("setStyleSheet", {1, address}));
    QVERIFY(WexaTestKit::waitFor([&] { return f.d()->styleTasks.isEmpty(); }, LoadBound));
    QCOMPARE(f.widget(1)->styleSheet(), QStringLiteral("QWidget { margin: 1px; }"));
    // The log names the Qt error number; a 404, for example, gives "style load failed: 203: ".
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("style load failed: %1: ").arg(error)),
             1);
    QTRY_COMPARE(liveHandlers(), handlers);
}

// An https style sheet whose chunked body is closed right after a whole
// chunk, before its last one: several windows load theirs at once beside
// busy threads; none is applied.
void tst_RCTQWinStyle::chunkedEndsRacedUnderLoad()
{
    // The body is large, so it takes many chunks and the connection can close while data is still
    // being handled.
    QByteArray sheet;
    while (sheet.size() < 200000)
        sheet += "QWidget { color: #0a0b0c; }\n";
    WinFixture f;
    for (int id = 1; id <= WexaRacedAtOnce; ++id)
        QVERIFY(f.create(id, QVariantMap{{QStringLiteral("style"), qss(QStringLiteral("QWidget { margin: 1px; }"))}})
                    .answered);
    // Lives until the end of the function, so the load lasts through all the rounds; the windows
    // were created before it began.
    const WexaBusyThreads busy;
    for (int round = 0; round < WexaRacedRounds; ++round) {
        // The second argument alternates between 0 and 1, so both variants of the cut take turns.
        // Setting the route again replaces the one of the round before.
        m_tls.setRoute("/chunks.qss", wexaChunkedCutRoute(sheet, round % 2));
        // Cleared in each round so that the count below covers this round alone.
        WexaTestKit::clearLogs();
        // All loads are started before the first wait, which is what makes them overlap.
        for (int id = 1; id <= WexaRacedAtOnce; ++id)
            QVERIFY(f.op("setStyleSheet", {id, m_tls.url("/chunks.qss").toString()}));
        QVERIFY(WexaTestKit::waitFor([&] { return f.d()->styleTasks.isEmpty(); }, LoadBound));
        for (int id = 1; id <= WexaRacedAtOnce; ++id)
            QCOMPARE(f.widget(id)->styleSheet(), QStringLiteral("QWidget { margin: 1px; }"));
        // One failure per window is expected, so a load that ended without an error, or reported
        // it twice, changes the count.
        QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"),
                                       QStringLiteral("style load failed: %1: ").arg(int(QNetworkReply::RemoteHostClosedError))),
                 WexaRacedAtOnce);
    }
}

void tst_RCTQWinStyle::windowRemovedBeforeLoadEnds()
{
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{}).answered);
    const int handlers = liveHandlers();
    QVERIFY(f.op("setStyleSheet", {1, QStringLiteral(":/styles/window.qss")}));
    // Removed straight after the load was started and before anything waits for it, so the load
    // ends when its window is already gone.
    QVERIFY(f.op("removeWindow", {1}));
    QVERIFY(WexaTestKit::waitFor([&] { return f.d()->styleTasks.isEmpty(); }));
    // The completion looks the window up by its id, finds none and logs the same message as text
    // for an unknown window. The entry and the handler must still be cleaned up.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid style window: 1")), 1);
    QTRY_COMPARE(liveHandlers(), handlers);
}

void tst_RCTQWinStyle::textEndsAtZeroByte()
{
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{}).answered);
    // The length is explicit because QByteArray would otherwise stop at the zero byte: 11
    // characters of style, the zero and 14 trailing characters make 26.
    const QString path = writeFile(QStringLiteral("zero.qss"), QByteArray("QWidget { }\0trailing bytes", 26));
    QVERIFY(f.op("setStyleSheet", {1, path}));
    QVERIFY(WexaTestKit::waitFor([&] { return f.d()->styleTasks.isEmpty(); }));
    QCOMPARE(f.widget(1)->styleSheet(), QStringLiteral("QWidget { }"));
}

void tst_RCTQWinStyle::strayCompletions()
{
    WinFixture f;
    // The completion slot called without a handler as its sender.
    QVERIFY(QMetaObject::invokeMethod(f.manager, "dataLoaderCompletion", Q_ARG(int, 5), Q_ARG(QString, QString())));
    // Without a sender the slot can only report the id that it was called with.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("not network handler: 5")), 1);
    // A handler that carries no style load.
    auto *handler = new NetworkTaskHandler;
    QObject::connect(handler, SIGNAL(dataLoaderCompletion(int,QString)), f.manager,
                     SLOT(dataLoaderCompletion(int,QString)));
    // Signal and slot are on the same thread, so the slot has run by the time this statement ends
    // and the log can be checked at once.
    Q_EMIT handler->dataLoaderCompletion(6, QString());
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid network handler: 6")), 1);
    // The slot does not take over a handler that is missing from styleTasks, so the test gives up
    // its own.
    handler->release();
}

void tst_RCTQWinStyle::pendingLoadsAtTeardown()
{
    // Loads still recorded when the module goes are counted and released.
    const int handlers = liveHandlers();
    // Created without the fixture so that the test decides when it is destroyed.
    auto *manager = new RCTQWinManager;
    // The handlers are entered directly, with no load started, so nothing can complete and remove
    // them before the destructor runs.
    RCTQWinManagerPrivate::get(manager)->styleTasks.insert(new NetworkTaskHandler, 1);
    RCTQWinManagerPrivate::get(manager)->styleTasks.insert(new NetworkTaskHandler, 2);
    WexaTestKit::clearLogs();
    delete manager;
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("2 pending style tasks!!!")), 1);
    // The count was taken before the two handlers were made, so equality means that the destructor
    // released both.
    QCOMPARE(liveHandlers(), handlers);
}

QTEST_MAIN(tst_RCTQWinStyle)
#include "tst_rctqwinstyle.moc"
