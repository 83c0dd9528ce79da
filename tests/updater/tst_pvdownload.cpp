/*
 * Downloads from local servers with PvDownload and checks two things each time: what
 * downloadFinished reports and what is left at the target path. The tests expect a refused start
 * to return false without a signal, a success to be reported once with code 0, and a failure to
 * leave an earlier file untouched. Each test sets a route on the shared server, attaches its spies
 * before the start so that no signal is missed, and then lets the event loop run. Routes and files
 * outlive the test that made them, so tests use names of their own.
 */
#include "pvdownload.h"

#include "pvupdatetestutil.h"
#include "votestsmalldisk.h"

#include <wexatesthttpserver.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <wexahttp.h>
#include <wexatestbrokenanswers.h>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

// Gives a marker for a file that cannot be opened, so that a missing file does not compare equal
// to an empty one, which the "empty" row of success() expects.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A QVERIFY that fails here records the failure but returns from this helper alone, so the calling
// test goes on. The data is flushed when the file object goes, before the caller starts its
// download.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Makes each byte from its index with the test server's own function, so the same size gives the
// same bytes again: brokenAnswers() rebuilds the body it expects instead of being handed it.
QByteArray generated(qint64 size)
{
    QByteArray data(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[int(i)] = WexaTestHttpServer::generatedByte(i);
    return data;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, initTestCase() first. A slot
// that ends in _data fills the table for the slot of the same name, which then runs once for each
// row.
class tst_PvDownload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void success_data();
    void success();
    void redirectFollowed();
    void failureKeepsTarget_data();
    void failureKeepsTarget();
    void connectionRefused();
    void urlWithAControlCharacter();
    void untrustedCertificate();
    void missingFolder();
    void secondStartRefused();
    void noNetworkManager();
    void destroyedMidTransfer();
    void fullDisk_data();
    void fullDisk();
    void stalledTransfers();
    void brokenAnswers_data();
    void brokenAnswers();
    void chunkedEndsRacedUnderLoad();
    void trickledHeadersAreHeard();

private:
    QString target(const char *name) const { return m_tmp.filePath(QLatin1String(name)); }

    // Declared first and so destroyed last: the server and the client are gone before the folder
    // is removed.
    QTemporaryDir m_tmp;
    WEXAHttpClient m_manager;
    WexaTestHttpServer m_server;
};

void tst_PvDownload::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Every later test needs the folder and the server; a failure in initTestCase() makes QtTest
    // skip them.
    QVERIFY(m_server.listenPlain());
}

void tst_PvDownload::success_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("existing");

    QTest::newRow("with length") << QByteArray("{\"response\":{}}") << true << false;
    QTest::newRow("without length") << QByteArray("no size announced") << false << false;
    // An empty body is a success too and must leave an empty file, not a missing one.
    QTest::newRow("empty") << QByteArray() << true << false;
    // The size is 3145745 bytes; the odd 17 keep it from being a whole number of blocks of any
    // power of two above 1.
    QTest::newRow("large without length") << generated(3 * 1024 * 1024 + 17) << false << false;
    QTest::newRow("replaces existing") << QByteArray("new") << true << true;
}

// Runs one download to its end and checks the single report, the file's bytes and the progress
// figures.
void tst_PvDownload::success()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, contentLength);
    QFETCH(bool, existing);

    WexaTestHttpServer::Route route;
    route.body = body;
    route.contentLength = contentLength;
    m_server.setRoute("/ok", route);
    const QString path = target("ok.bin");
    // The rows share one path, so the file of the row before has to go, or "existing" would be
    // true for every row but the first.
    QFile::remove(path);
    if (existing)
        writeFile(path, "an older and longer content");

    PvDownload download;
    QSignalSpy progress(&download, &PvDownload::downloadProgress);
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    QVERIFY(download.startDownload(&m_manager, m_server.url("/ok").toString(), path));
    QVERIFY(finished.wait(30000));
    // Gives a second report the time to arrive, so that the count below would catch it.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(readAll(path), body);
    // Without a length the total stays -1; the network layer's closing
    // report may give the final size.
    for (int i = 0; i + 1 < progress.size(); ++i) {
        if (!contentLength)
            QCOMPARE(progress.at(i).at(1).toLongLong(), qint64(-1));
    }
    // The last progress report must account for the whole body. An empty body is left out.
    if (!progress.isEmpty() && !body.isEmpty())
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(body.size()));
}

void tst_PvDownload::redirectFollowed()
{
    WexaTestHttpServer::Route moved;
    // The redirect carries a body of its own. The comparison at the end shows that the file holds
    // the second answer alone, with nothing of "moved page" in it.
    moved.status = 301;
    moved.body = "moved page";
    moved.location = m_server.url("/real").toEncoded();
    m_server.setRoute("/moved", moved);
    WexaTestHttpServer::Route real;
    real.body = "package bytes";
    m_server.setRoute("/real", real);

    const QString path = target("moved.bin");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    QVERIFY(download.startDownload(&m_manager, m_server.url("/moved").toString(), path));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(readAll(path), QByteArray("package bytes"));
}

// A code of -1 leaves the kind of error open, and the test then asks just for one that is not 0. A
// cutAfter of -1 stands for a body that is not cut.
void tst_PvDownload::failureKeepsTarget_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("cutAfter");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("emissions");

    QTest::newRow("404") << 404 << qint64(-1) << int(QNetworkReply::ContentNotFoundError) << 2;
    QTest::newRow("500") << 500 << qint64(-1) << int(QNetworkReply::InternalServerError) << 2;
    QTest::newRow("300 without location")
            << 300 << qint64(-1) << int(QNetworkReply::ProtocolFailure) << 2;
    // The one row with a success status: here the failure has to come from the body, which stops
    // after 5 of its 27 bytes.
    QTest::newRow("short body") << 200 << qint64(5) << -1 << 2;
}

void tst_PvDownload::failureKeepsTarget()
{
    QFETCH(int, status);
    QFETCH(qint64, cutAfter);
    QFETCH(int, code);
    QFETCH(int, emissions);

    WexaTestHttpServer::Route route;
    route.status = status;
    route.body = "an error page or a cut body";
    route.cutAfter = cutAfter;
    m_server.setRoute("/fail", route);
    const QString path = target("fail.bin");
    writeFile(path, "previous package");

    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    // Takes one matching warning out of the log, and fails the test if none comes, so the warning
    // itself is part of what is checked.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^download error: "));
    QVERIFY(download.startDownload(&m_manager, m_server.url("/fail").toString(), path));
    // Waits for the expected number of reports, then a little longer, so that one report too many
    // fails the second comparison.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), emissions, 30000);
    QTest::qWait(50);
    QCOMPARE(finished.size(), emissions);
    const int first = finished.at(0).at(0).toInt();
    QVERIFY(first != 0);
    if (code >= 0)
        QCOMPARE(first, code);
    // Both reports of a failure must agree in code and text, so a receiver may act on either.
    for (const QList<QVariant> &args : finished) {
        QCOMPARE(args.at(0).toInt(), first);
        QCOMPARE(args.at(1).toString(), finished.at(0).at(1).toString());
    }
    QCOMPARE(readAll(path), QByteArray("previous package"));
}

// Listening on a port the system picks and closing again gives a number on which nothing listens,
// so the connection is refused at once rather than timing out.
void tst_PvDownload::connectionRefused()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    const QString path = target("refused.bin");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^download error: "));
    QVERIFY(download.startDownload(&m_manager, QStringLiteral("http://127.0.0.1:%1/x").arg(port),
                                   path));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QNetworkReply::ConnectionRefusedError));
    QCOMPARE(finished.at(1).at(0).toInt(), int(QNetworkReply::ConnectionRefusedError));
    // There was no file before, and the failed download must not leave an empty or partial one.
    QVERIFY(!QFile::exists(path));
}

// A URL that holds a control character is refused before a connection is
// made: Qt's tolerant reading would fetch http://127.0.0.1:PORT/pkg, not
// the place the feed named.
void tst_PvDownload::urlWithAControlCharacter()
{
    WexaTestHttpServer::Route route;
    route.body = "a package of another place";
    m_server.setRoute("/pkg", route);
    const int before = m_server.connections();
    const QString path = target("control.bin");
    writeFile(path, "previous package");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^download error: "));
    // The length is given because the text holds a zero byte, at which fromUtf8() would otherwise
    // stop. The 30 bytes are 16 up to the address's end, the zero byte and 13 after it; the port
    // replaces %1 afterwards.
    const QString url = QString::fromUtf8("http://127.0.0.1\0INJ: 1:%1/pkg", 30).arg(m_server.serverPort());
    // The start itself succeeds: a bad URL is reported through the signal, like a network failure,
    // not by the return value.
    QVERIFY(download.startDownload(&m_manager, url, path));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    for (const QList<QVariant> &args : qAsConst(finished)) {
        QCOMPARE(args.at(0).toInt(), int(QNetworkReply::ProtocolUnknownError));
        QCOMPARE(args.at(1).toString(), QStringLiteral("invalid URL: Invalid hostname (character '\\u0000' not permitted)"));
    }
    // An unchanged count shows that the refusal came before any connection to the server, which
    // would have answered /pkg.
    QCOMPARE(m_server.connections(), before);
    QCOMPARE(readAll(path), QByteArray("previous package"));
}

// Serves the package over TLS with a certificate made for this test, which the shared client is
// not told to accept. The handshake must fail before any of the body reaches the target.
void tst_PvDownload::untrustedCertificate()
{
    QTemporaryDir certDir;
    QSslCertificate cert;
    QSslKey key;
    if (!WexaTestHttpServer::makeCertificate(certDir.path(), &cert, &key))
        QSKIP("openssl could not make a certificate");
    WexaTestHttpServer tls;
    QVERIFY(tls.listenTls(cert, key));
    WexaTestHttpServer::Route route;
    route.body = "secret package";
    tls.setRoute("/pkg", route);

    const QString path = target("tls.bin");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^download error: "));
    QVERIFY(download.startDownload(&m_manager, tls.url("/pkg").toString(), path));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QNetworkReply::SslHandshakeFailedError));
    QVERIFY(!QFile::exists(path));
}

// A target that cannot be opened is known before the transfer, so the start returns false and no
// signal follows, unlike the failures of the network. A caller that waits for downloadFinished has
// to check the return value first.
void tst_PvDownload::missingFolder()
{
    const QString path = target("no/such/folder/x.bin");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    QSignalSpy progress(&download, &PvDownload::downloadProgress);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^open local file error: "));
    QVERIFY(!download.startDownload(&m_manager, m_server.url("/ok").toString(), path));
    QTest::qWait(50);
    QVERIFY(finished.isEmpty());
    QVERIFY(progress.isEmpty());
    QVERIFY(!QFile::exists(path));
}

// One PvDownload serves one start. A second is refused while the first runs and also after it has
// ended, with the same warning, and neither attempt disturbs the first download's report or file.
void tst_PvDownload::secondStartRefused()
{
    WexaTestHttpServer::Route route;
    route.body = "once";
    m_server.setRoute("/once", route);
    const QString path = target("once.bin");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    QVERIFY(download.startDownload(&m_manager, m_server.url("/once").toString(), path));
    QTest::ignoreMessage(QtWarningMsg, "pending download reply!!!");
    QVERIFY(!download.startDownload(&m_manager, m_server.url("/once").toString(), path));
    // The first refusal must not have stopped the running transfer, which still ends with its own
    // report.
    QVERIFY(finished.wait(30000));
    QTest::ignoreMessage(QtWarningMsg, "pending download reply!!!");
    QVERIFY(!download.startDownload(&m_manager, m_server.url("/once").toString(), path));
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(readAll(path), QByteArray("once"));
}

// A null client is refused like a target that cannot be opened: false, no signal and no file.
void tst_PvDownload::noNetworkManager()
{
    const QString path = target("nomanager.bin");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    // The warning names what is missing, not a pending reply.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^download error: no HTTP client for "));
    QVERIFY(!download.startDownload(nullptr, m_server.url("/ok").toString(), path));
    QTest::qWait(50);
    QVERIFY(finished.isEmpty());
    QVERIFY(!QFile::exists(path));
}

// Deletes the object while data is arriving. It must neither report an end nor touch the installed
// file, which shows that the new bytes do not go straight into the target.
void tst_PvDownload::destroyedMidTransfer()
{
    WexaTestHttpServer::Route route;
    route.generatedSize = 8 * 1024 * 1024;
    route.chunkDelayMs = 20;
    m_server.setRoute("/slow", route);
    const QString path = target("slow.bin");
    writeFile(path, "installed package");

    PvDownload *download = new PvDownload;
    QSignalSpy progress(download, &PvDownload::downloadProgress);
    QSignalSpy finished(download, &PvDownload::downloadFinished);
    QVERIFY(download->startDownload(&m_manager, m_server.url("/slow").toString(), path));
    // The first progress report proves that the transfer has begun; 8 MiB sent with a pause of 20
    // ms between chunks are then far from done.
    QVERIFY(progress.wait(30000));
    delete download;
    QTest::qWait(50);
    // The spies live on after the object they watched, so their records can still be read.
    QVERIFY(finished.isEmpty());
    QCOMPARE(readAll(path), QByteArray("installed package"));
}

void tst_PvDownload::fullDisk_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("existing");
    QTest::newRow("size announced") << true << false;
    QTest::newRow("size announced, replacing a file") << true << true;
    QTest::newRow("no size announced") << false << false;
}

// A package larger than the free space ends the download at the first
// write that fails, with the system's reason, whether or not the server
// announced a size; what was written goes, and an older file stays.
void tst_PvDownload::fullDisk()
{
    QFETCH(bool, contentLength);
    QFETCH(bool, existing);
    const QString folder = target("small");
    // Declared before the download, so it is unmounted after the download has gone. Each row
    // mounts a new, empty disk on the same folder.
    const VoTest::SmallDisk disk(folder);
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    WexaTestHttpServer::Route route;
    // Four times the 1 MiB the disk holds, so the space runs out well before the body ends.
    route.generatedSize = 4 * 1024 * 1024;
    route.contentLength = contentLength;
    m_server.setRoute("/large", route);
    const QString path = folder + QStringLiteral("/large.bin");
    if (existing)
        writeFile(path, "previous package");

    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    // The reason is taken from strerror() at run time, so the comparison does not depend on the
    // wording of the C library.
    const QString text = QStringLiteral("write file error: ") + QString::fromLocal8Bit(std::strerror(ENOSPC));
    // The quotes belong to the expected text: qDebug-style streams print a QString inside them.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("download error: \"%1\"").arg(text)));
    QVERIFY(download.startDownload(&m_manager, m_server.url("/large").toString(), path));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    // The number of reports is left open here, but each one must give the same code and reason.
    for (const QList<QVariant> &args : finished) {
        QCOMPARE(args.at(0).toInt(), int(QNetworkReply::UnknownContentError));
        QCOMPARE(args.at(1).toString(), text);
    }
    // Hidden entries are listed too, so a temporary file left behind under a dotted name would
    // fail the comparison. It is retried because the first report may come before the cleanup.
    const QStringList left = existing ? QStringList{"large.bin"} : QStringList();
    QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), left,
                              30000);
    if (existing)
        QCOMPARE(readAll(path), QByteArray("previous package"));
}

// A server that stops sending, before its headers or in the middle of the
// body, without closing: the transfer ends once it has received nothing
// for PvDownload::StallTimeoutMs, with a timeout that says so, and the
// file at the target stays as it was. Both transfers run at once, so that
// the test waits the time once.
void tst_PvDownload::stalledTransfers()
{
    // The first server accepts the request and sends nothing; the second sends its headers and
    // 1000 of 4096 bytes. They stand for a stall before the answer and one within it.
    StallingHttpServer silent(4096, -1);
    StallingHttpServer cut(4096, 1000);
    QVERIFY(silent.listenLocal());
    QVERIFY(cut.listenLocal());
    const QString silentPath = target("silent.bin");
    const QString cutPath = target("cut.bin");
    writeFile(cutPath, "previous package");
    const QString text = QStringLiteral("no data received for %1 s").arg(PvDownload::StallTimeoutMs / 1000);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("download error: \"%1\"").arg(text)));
    // One call covers one message, and each of the two downloads gives its own warning.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("download error: \"%1\"").arg(text)));

    PvDownload silentDownload;
    PvDownload cutDownload;
    QSignalSpy silentFinished(&silentDownload, &PvDownload::downloadFinished);
    QSignalSpy cutFinished(&cutDownload, &PvDownload::downloadFinished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(silentDownload.startDownload(&m_manager, silent.url("/silent").toString(), silentPath));
    QVERIFY(cutDownload.startDownload(&m_manager, cut.url("/cut").toString(), cutPath));
    // Both transfers must have given their two reports; the extra minute is room for a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(silentFinished.size() == 2 && cutFinished.size() == 2,
                             PvDownload::StallTimeoutMs + 60000);
    // The lower bound shows that neither wait was cut short.
    QVERIFY(clock.elapsed() >= PvDownload::StallTimeoutMs);
    // One answer on each server means that the client did not send the request again after the
    // stall.
    QCOMPARE(silent.answered(), 1);
    QCOMPARE(cut.answered(), 1);
    for (const QSignalSpy *finished : {&silentFinished, &cutFinished}) {
        for (const QList<QVariant> &args : *finished) {
            QCOMPARE(args.at(0).toInt(), int(QNetworkReply::TimeoutError));
            QCOMPARE(args.at(1).toString(), text);
        }
    }
    QVERIFY(!QFile::exists(silentPath));
    QCOMPARE(readAll(cutPath), QByteArray("previous package"));
    // The two patterns find visible and hidden names around the target, such as a temporary file
    // with a suffix or a leading dot. Just the target itself may remain.
    QCOMPARE(QDir(m_tmp.path()).entryList({QStringLiteral("*.bin*"), QStringLiteral(".*.bin*")},
                                          QDir::Files | QDir::Hidden).filter(QStringLiteral("cut")),
             QStringList{"cut.bin"});
}

// A test column stores its values as QVariant, which needs the type declared before addColumn()
// uses it.
Q_DECLARE_METATYPE(WexaTestHttpServer::Route)

void tst_PvDownload::brokenAnswers_data()
{
    QTest::addColumn<WexaTestHttpServer::Route>("route");
    QTest::addColumn<int>("code");
    // The size has to match the one brokenAnswers() rebuilds for its comparison.
    const QList<WexaBrokenAnswer> rows = wexaBrokenAnswers(generated(300000));
    for (const WexaBrokenAnswer &row : rows) {
        // The package goes to a file: a body without end has no bound.
        if (!row.endlessBody)
            QTest::newRow(row.name) << row.route << row.error;
    }
}

// The update document and the package replace their file only with a body
// that came whole.
void tst_PvDownload::brokenAnswers()
{
    // The code decides everything expected below: 0 means one report and the new body in the file,
    // any other value a warning, two reports and the old file.
    QFETCH(WexaTestHttpServer::Route, route);
    QFETCH(int, code);
    m_server.setRoute("/answer", route);
    const QString path = target("answer.bin");
    writeFile(path, "previous package");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    if (code)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^download error: "));
    QVERIFY(download.startDownload(&m_manager, m_server.url("/answer").toString(), path));
    // A failure is said twice (error, then end), in one turn.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
    QCOMPARE(finished.first().at(0).toInt(), code);
    QTRY_COMPARE(finished.size(), code ? 2 : 1);
    QVERIFY(readAll(path) == (code ? QByteArray("previous package") : generated(300000)));
}

// A chunked body closed right after a whole chunk, before its last one:
// several downloads at once beside busy threads; each ends as cut and
// leaves its file as it was.
void tst_PvDownload::chunkedEndsRacedUnderLoad()
{
    // Lives to the end of the test, so the load lasts through every round.
    const WexaBusyThreads busy;
    for (int round = 0; round < WexaRacedRounds; ++round) {
        // The second argument alternates between 0 and 1, so both forms of the route get their
        // turn over the rounds.
        m_server.setRoute("/chunks", wexaChunkedCutRoute(generated(200000), round % 2));
        // QObjects cannot be copied, so the lists hold pointers. The spies' list is declared
        // second and is destroyed first.
        QList<QSharedPointer<PvDownload>> downloads;
        QList<QSharedPointer<QSignalSpy>> spies;
        for (int i = 0; i < WexaRacedAtOnce; ++i) {
            const QString path = m_tmp.filePath(QStringLiteral("raced%1.bin").arg(i));
            // Written anew in each round, so every download starts with an older file to keep.
            writeFile(path, "previous package");
            downloads.append(QSharedPointer<PvDownload>::create());
            spies.append(QSharedPointer<QSignalSpy>::create(downloads.last().data(), &PvDownload::downloadFinished));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^download error: "));
            // No event loop runs between these starts, so the downloads of a round all get under
            // way together.
            QVERIFY(downloads.last()->startDownload(&m_manager, m_server.url("/chunks").toString(), path));
        }
        for (int i = 0; i < WexaRacedAtOnce; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(!spies.at(i)->isEmpty(), 60000);
            // The connection's early close has to be reported as such, even though the chunks that
            // did arrive were complete.
            QCOMPARE(spies.at(i)->first().at(0).toInt(), int(QNetworkReply::RemoteHostClosedError));
            QCOMPARE(readAll(m_tmp.filePath(QStringLiteral("raced%1.bin").arg(i))), QByteArray("previous package"));
        }
    }
}

// Headers that come one byte a second, for longer than the stall bound: the
// transfer hears each byte and is never cut.
void tst_PvDownload::trickledHeadersAreHeard()
{
    WexaTestHttpServer::Route route;
    // These are 42 bytes, 38 of headers and 4 of body, so at one a second the body begins after
    // about 38 seconds.
    route.raw = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\npack";
    route.trickleMs = 1000;
    // Keeps the test meaningful if the stall bound is raised: 42000 ms must exceed it by more than
    // 5 seconds, or the transfer would end without outlasting it.
    QVERIFY(route.raw.size() * route.trickleMs > PvDownload::StallTimeoutMs + 5000);
    m_server.setRoute("/trickle", route);
    const QString path = target("trickle.bin");
    PvDownload download;
    QSignalSpy finished(&download, &PvDownload::downloadFinished);
    QVERIFY(download.startDownload(&m_manager, m_server.url("/trickle").toString(), path));
    // The trickle itself takes 42 seconds, and a minute is added to that.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, route.raw.size() * route.trickleMs + 60000);
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QCOMPARE(readAll(path), QByteArray("pack"));
}

// Making the mounts private keeps those of the test from spreading to the namespace it came from.
// Without the rights for unshare() the program goes on: a small disk that cannot be mounted makes
// fullDisk() skip, and the other tests do not need one.
int main(int argc, char **argv)
{
    // Before any thread exists: the small disk is mounted in this
    // process's own mount namespace, and vanishes with it.
    if (::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    QCoreApplication app(argc, argv);
    // Created after the application object and destroyed before it, because its client and server
    // rely on the event loop.
    tst_PvDownload test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pvdownload.moc"
