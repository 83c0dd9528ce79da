// The image upload panel against the loopback HTTP(S) server: the request
// (method, address, headers, exact body and its MD5), 500 then Retry with the
// whole body again, a cut connection, a redirect, Cancel, a certificate that
// does not verify, the pictures refused before any byte goes out, the
// progress text and the panel's look.
#include <votestimages.h>
#include "whiteboard/upload/qwbuploadwait.h"
#include "whiteboard/qwhiteboard.h"
#include "controls/qelidelabel.h"

#include <wexabridge.h>
#include <wexanetworking.h>
#include <wexatestbrokenanswers.h>
#include <wexatesthttpserver.h>
#include <wexatestkit.h>
#include <wexautils.h>

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <wexahttp.h>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <sys/stat.h>

// Drives the upload panel with real HTTP requests to a loopback server, then compares what the
// server recorded with what the panel reports through its uploaded signal, its error label and the
// log. The server, the kit and the temporary folder live for the whole run, while init builds a
// new host, board and panel for each test function and data row and points file_server at the
// plain server. A test that needs another answer sets its route or address before startUpload.
// Since recorded requests pile up over the run, tests compare with a count taken beforehand. Where
// an upload must fail, they wait for the error label first and then check that uploaded stayed
// silent.
class tst_QWBUploadWait : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void uploadRequest_data();
    void uploadRequest();
    void serverErrorThenRetrySendsAll();
    void failuresAreNotUploads_data();
    void failuresAreNotUploads();
    void fileServerWithAControlCharacter();
    void brokenAnswers_data();
    void brokenAnswers();
    void chunkedEndsRacedUnderLoad();
    void cancelAbortsTheRequest();
    void certificateNotVerifiedFails();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void noNetworkingModule();
    void progressText_data();
    void progressText();
    void look();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QPushButton *button(const QString &text) const;
    // The panel's error line (of m_panel by default).
    QLabel *errorLabel(const QWidget *panel = nullptr) const;

    std::unique_ptr<WexaTestKit> m_kit;
    WexaTestHttpServer m_server;
    QTemporaryDir m_dir;
    QByteArray m_png;
    QImage m_picture;
    QWidget *m_host = nullptr;
    QWhiteBoard *m_board = nullptr;
    QWBUploadWait *m_panel = nullptr;
};

void tst_QWBUploadWait::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_server.listenPlain());
    // uploadRequest expects 64 by 48 both from the panel's image and from the body the server
    // received, so a new size here has to be carried over there.
    m_picture = QImage(64, 48, QImage::Format_RGB32);
    m_picture.fill(QColor(20, 120, 220));
    m_png = voEncodeImage(m_picture, "PNG");
}

void tst_QWBUploadWait::init()
{
    m_kit->bridge()->networking()->updateUrlVars(
        { { QStringLiteral("file_server"), m_server.url("").toString() } });
    // Tests overwrite this route and do not put it back, so the plain answer is set anew before
    // each one.
    WexaTestHttpServer::Route ok;
    ok.body = "ok";
    m_server.setRoute("/upload", ok);
    m_host = new QWidget;
    m_host->resize(800, 600);
    m_board = new QWhiteBoard(m_host, false, m_host);
    m_board->resize(800, 600);
    m_board->setBridge(m_kit->bridge());
    // The two ids come back in the request address: room 7 and user 9 give "owner=7-9" in
    // uploadRequest.
    m_board->setRoomId(7);
    m_board->setUserId(9);
    m_host->show();
    m_panel = new QWBUploadWait(m_board);
    m_panel->setGeometry(0, 0, 800, 600);
    // Several tests expect a log line exactly once, so lines left by earlier tests or by the
    // set-up above must be gone.
    WexaTestKit::clearLogs();
}

void tst_QWBUploadWait::cleanup()
{
    // The panel is a child of the board's viewport, so it goes before the host that holds them.
    // cancelAbortsTheRequest leaves m_panel null, which delete accepts.
    delete m_panel;
    m_panel = nullptr;
    delete m_host;
    m_host = nullptr;
    m_board = nullptr;
}

// Truncates an existing file, so rows that reuse a name such as "d.png" get just their own bytes.
// The file is closed on return, which puts everything on disk before startUpload reads it. Returns
// an empty path when the file cannot be opened.
QString tst_QWBUploadWait::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(bytes);
    return path;
}

// Finds a button by its exact text and gives null when there is none. Callers use the result
// unchecked, so a renamed button ends the test program with a crash rather than a failed check.
QPushButton *tst_QWBUploadWait::button(const QString &text) const
{
    for (QPushButton *b : m_panel->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The label is known only by the colour in its style sheet, written "221,19,3" without spaces.
// Another colour or spacing in the panel makes this return null, and the callers do not check for
// that.
QLabel *tst_QWBUploadWait::errorLabel(const QWidget *panel) const
{
    for (QLabel *l : (panel ? panel : m_panel)->findChildren<QLabel *>())
        if (l->styleSheet().contains(QLatin1String("221,19,3")))
            return l;
    return nullptr;
}

void tst_QWBUploadWait::uploadRequest_data()
{
    QTest::addColumn<QString>("name");      // empty: the picture from memory
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("png file") << "a.png" << m_png << QByteArray("image/png");
    // The extension is matched whatever its case: "b.JPEG" must still be sent as image/jpeg.
    // Without a JPEG encoder the bytes are empty and the row is skipped.
    QTest::newRow("upper-case JPEG") << "b.JPEG" << voEncodeImage(m_picture, "JPEG") << QByteArray("image/jpeg");
    QTest::newRow("memory") << QString() << m_png << QByteArray("image/png");
}

void tst_QWBUploadWait::uploadRequest()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    if (bytes.isEmpty())
        QSKIP("no encoder for this format");
    QString path;
    if (!name.isEmpty())
        path = writeFile(name, bytes);
    QSignalSpy uploaded(m_panel, &QWBUploadWait::uploaded);
    const int before = m_server.requests().size();
    QVERIFY(m_panel->startUpload(path, name.isEmpty() ? m_picture : QImage()));
    QVERIFY(uploaded.wait(30000));

    const QList<WexaTestHttpServer::Request> requests = m_server.requests();
    QCOMPARE(requests.size(), before + 1);
    const WexaTestHttpServer::Request &r = requests.last();
    // A picture from memory is encoded on the way out, so its bytes are not known beforehand and
    // need not equal m_png. The received body then serves as the reference, and the file id, the
    // content length and the decoded size are checked against it.
    const QByteArray body = name.isEmpty() ? r.body : bytes;
    // The file id is the MD5 of the exact bytes sent, so a single changed byte would show in the
    // signal, in fileId() and in the address.
    const QString fileId = QString::fromLatin1(hbDataMd5(body));
    QCOMPARE(uploaded.first().first().toString(), fileId);
    QCOMPARE(m_panel->fileId(), fileId);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, "/upload?fileid=" + fileId.toLatin1() + "&kind=wbimg&owner=7-9");
    QCOMPARE(r.body, body);
    QCOMPARE(r.headers.value("content-length"), QByteArray::number(body.size()));
    QCOMPARE(r.headers.value("content-type"), contentType);
    // The picture decoded from exactly those bytes is what the board shows.
    QCOMPARE(m_panel->image().size(), QSize(64, 48));
    QCOMPARE(QImage::fromData(r.body).size(), QSize(64, 48));
    QCOMPARE(m_panel->uploadSize(), qint64(body.size()));
    // For the memory row path is empty, so the expected line ends right after the id and its
    // colon.
    QCOMPARE(WexaTestKit::logCount(4, "upwait", QStringLiteral("start upload image: %1: %2").arg(fileId, path)), 1);
}

void tst_QWBUploadWait::serverErrorThenRetrySendsAll()
{
    WexaTestHttpServer::Route fail;
    fail.status = 500;
    fail.body = "busy";
    m_server.setRoute("/upload", fail);
    QSignalSpy uploaded(m_panel, &QWBUploadWait::uploaded);
    const int before = m_server.requests().size();
    QVERIFY(m_panel->startUpload(QString(), m_picture));
    QVERIFY(WexaTestKit::waitFor([&] { return errorLabel()->isVisibleTo(m_panel); }));
    QVERIFY(errorLabel()->text().startsWith(QLatin1String("Network error: ")));
    QVERIFY(button("Retry")->isVisibleTo(m_panel));
    // Runs the event loop a little longer, so that an uploaded signal arriving after the error
    // would be caught.
    QTest::qWait(50);
    QCOMPARE(uploaded.count(), 0);

    // The good answer has to be in place before the click, since the click starts the second
    // request.
    WexaTestHttpServer::Route ok;
    ok.body = "ok";
    m_server.setRoute("/upload", ok);
    QTest::mouseClick(button("Retry"), Qt::LeftButton);
    // No event loop runs between the click and these two checks, so the click itself must hide the
    // error and the button.
    QVERIFY(!errorLabel()->isVisibleTo(m_panel));
    QVERIFY(!button("Retry")->isVisibleTo(m_panel));
    QVERIFY(uploaded.wait(30000));
    const QList<WexaTestHttpServer::Request> requests = m_server.requests();
    QCOMPARE(requests.size(), before + 2);
    // Both attempts carried the whole picture.
    QCOMPARE(requests.at(before + 1).body, requests.at(before).body);
    // The id must still fit the body of the second attempt: Retry neither encodes the picture
    // differently nor changes its id.
    QCOMPARE(QString::fromLatin1(hbDataMd5(requests.last().body)), m_panel->fileId());
    QCOMPARE(requests.last().body.size(), int(m_panel->uploadSize()));
}

void tst_QWBUploadWait::failuresAreNotUploads_data()
{
    QTest::addColumn<int>("status");
    // 0 and 1 belong to the two rows with a cut, -1 to the rows whose answer comes whole.
    QTest::addColumn<qint64>("cutAfter");
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("cut connection") << 200 << qint64(0) << QByteArray();
    QTest::newRow("cut body") << 200 << qint64(1) << QByteArray();
    QTest::newRow("302 to a 200") << 302 << qint64(-1) << QByteArray("/stored");
    QTest::newRow("204 is fine") << 204 << qint64(-1) << QByteArray();
    QTest::newRow("404") << 404 << qint64(-1) << QByteArray();
}

void tst_QWBUploadWait::failuresAreNotUploads()
{
    QFETCH(int, status);
    QFETCH(qint64, cutAfter);
    QFETCH(QByteArray, location);
    WexaTestHttpServer::Route route;
    route.status = status;
    // HTTP allows no body in a 204 answer, so that row sends none.
    route.body = status == 204 ? QByteArray() : QByteArray("answer");
    route.cutAfter = cutAfter;
    if (!location.isEmpty())
        route.location = m_server.url(location).toEncoded();
    m_server.setRoute("/upload", route);
    // The redirect's target answers properly, so a client that followed it would reach a good
    // answer and be caught by the silent signal and by the request count.
    WexaTestHttpServer::Route stored;
    stored.body = "stored";
    m_server.setRoute("/stored", stored);
    const int before = m_server.requests().size();

    QSignalSpy uploaded(m_panel, &QWBUploadWait::uploaded);
    QVERIFY(m_panel->startUpload(writeFile("d.png", m_png), QImage()));
    // Success is not tied to status 200: an empty 204 counts as an upload too.
    if (status == 204) {
        QVERIFY(uploaded.wait(30000));
        return;
    }
    QVERIFY(WexaTestKit::waitFor([&] { return errorLabel()->isVisibleTo(m_panel); }));
    QVERIFY(button("Retry")->isVisibleTo(m_panel));
    QTest::qWait(100);
    QCOMPARE(uploaded.count(), 0);
    // A redirect is not followed: the picture went to one place only.
    QCOMPARE(m_server.requests().size(), before + 1);
}

// A file server whose address holds a control character is refused before
// the picture goes anywhere: Qt's tolerant reading would send it to
// 127.0.0.1:PORT, not to the server the script named.
void tst_QWBUploadWait::fileServerWithAControlCharacter()
{
    // The length is given because the text holds a zero byte, where fromUtf8 would otherwise stop:
    // 16 characters up to the address's end, the zero, then 9 more make 26. The port is filled in
    // afterwards.
    const QString server = QString::fromUtf8("http://127.0.0.1\0INJ: 1:%1", 26).arg(m_server.serverPort());
    m_kit->bridge()->networking()->updateUrlVars({{QStringLiteral("file_server"), server}});
    // Connections are counted instead of requests, so even a connection that never carried a
    // request would show.
    const int before = m_server.connections();
    QSignalSpy uploaded(m_panel, &QWBUploadWait::uploaded);
    QVERIFY(m_panel->startUpload(writeFile("c.png", m_png), QImage()));
    QVERIFY(WexaTestKit::waitFor([&] { return errorLabel()->isVisibleTo(m_panel); }));
    // The refusal comes through the same label as a network failure, with the number of Qt's
    // ProtocolUnknownError, 301.
    QCOMPARE(errorLabel()->text(), QStringLiteral("Network error: %1").arg(int(QNetworkReply::ProtocolUnknownError)));
    QTest::qWait(100);
    QCOMPARE(uploaded.count(), 0);
    QCOMPARE(m_server.connections(), before);
}

// addColumn and QFETCH carry values in a QVariant, which needs the type declared before its first
// use there.
Q_DECLARE_METATYPE(WexaTestHttpServer::Route)

void tst_QWBUploadWait::brokenAnswers_data()
{
    QTest::addColumn<WexaTestHttpServer::Route>("route");
    // 0 marks an answer that must count as an upload. Other values are the number the panel has to
    // show.
    QTest::addColumn<int>("code");
    // A body without an end gets a time limit of its own, the other rows 60 seconds.
    QTest::addColumn<int>("timeout");
    const QList<WexaBrokenAnswer> rows = wexaBrokenAnswers(QByteArray(300000, 's'));
    for (const WexaBrokenAnswer &row : rows) {
        // A redirect is the upload's answer (see failuresAreNotUploads).
        if (!row.redirect)
            QTest::newRow(row.name) << row.route << row.error << (row.endlessBody ? WexaEndlessBodyTimeout : 60000);
    }
}

// An answer that does not come whole is no upload: the panel says the
// error's number and offers Retry.
void tst_QWBUploadWait::brokenAnswers()
{
    QFETCH(WexaTestHttpServer::Route, route);
    QFETCH(int, code);
    QFETCH(int, timeout);
    m_server.setRoute("/upload", route);
    QSignalSpy uploaded(m_panel, &QWBUploadWait::uploaded);
    QVERIFY(m_panel->startUpload(writeFile("d.png", m_png), QImage()));
    // Either end, an upload or an error, ends the wait.
    QVERIFY(WexaTestKit::waitFor([&] { return uploaded.count() > 0 || errorLabel()->isVisibleTo(m_panel); }, timeout));
    if (!code) {
        QCOMPARE(uploaded.count(), 1);
        return;
    }
    QCOMPARE(errorLabel()->text(), QStringLiteral("Network error: %1").arg(code));
    QVERIFY(button("Retry")->isVisibleTo(m_panel));
    QCOMPARE(uploaded.count(), 0);
}

// An answer whose chunked body is closed right after a whole chunk, before
// its last one: several panels upload at once beside busy threads; none
// counts as an upload.
void tst_QWBUploadWait::chunkedEndsRacedUnderLoad()
{
    const QString file = writeFile("raced.png", m_png);
    // Named so that it lives until the test returns; an unnamed temporary would be destroyed
    // before the first round.
    const WexaBusyThreads busy;
    for (int round = 0; round < WexaRacedRounds; ++round) {
        // round % 2 passes 0 and 1 in turn, so successive rounds use both forms of the cut route.
        m_server.setRoute("/upload", wexaChunkedCutRoute(QByteArray(200000, 's'), round % 2));
        // The shared pointers destroy the panels at the end of each round, while m_board still
        // lives. The board's viewport is their parent, so if the board went first they would be
        // deleted twice.
        QList<QSharedPointer<QWBUploadWait>> panels;
        QList<QSharedPointer<QSignalSpy>> uploaded;
        for (int i = 0; i < WexaRacedAtOnce; ++i) {
            panels.append(QSharedPointer<QWBUploadWait>::create(m_board));
            uploaded.append(QSharedPointer<QSignalSpy>::create(panels.last().data(), &QWBUploadWait::uploaded));
            QVERIFY(panels.last()->startUpload(file, QImage()));
        }
        // Waiting is a loop of its own: all the uploads are started before the first wait, which
        // is what makes them overlap.
        for (int i = 0; i < WexaRacedAtOnce; ++i) {
            QWBUploadWait *panel = panels.at(i).data();
            QVERIFY(WexaTestKit::waitFor(
                [&] { return uploaded.at(i)->count() > 0 || errorLabel(panel)->isVisibleTo(panel); }, 60000));
            QCOMPARE(uploaded.at(i)->count(), 0);
            QCOMPARE(errorLabel(panel)->text(),
                     QStringLiteral("Network error: %1").arg(int(QNetworkReply::RemoteHostClosedError)));
        }
    }
}

void tst_QWBUploadWait::cancelAbortsTheRequest()
{
    WexaTestHttpServer::Route slow;
    // 8 << 20 is 8 MiB, and with a pause of 20 ms between chunks the answer should still be coming
    // when Cancel is clicked after 100 ms.
    slow.generatedSize = 8 << 20;
    slow.chunkDelayMs = 20;
    m_server.setRoute("/upload", slow);
    QSignalSpy uploaded(m_panel, &QWBUploadWait::uploaded);
    QSignalSpy cancelled(m_panel, &QWBUploadWait::cancel);
    QVERIFY(m_panel->startUpload(QString(), m_picture));
    // A QPointer turns null when its object is destroyed, which lets the test see the request's
    // end after the panel is gone.
    QPointer<WEXAHttpReply> reply = m_panel->reply();
    QVERIFY(reply);
    QTest::qWait(100);
    QTest::mouseClick(button("Cancel"), Qt::LeftButton);
    // The click only emits the signal; the test then takes the board's part and deletes the panel.
    QCOMPARE(cancelled.count(), 1);
    // The board destroys the panel, which aborts and frees the request.
    delete m_panel;
    m_panel = nullptr;
    // Checked without running the event loop, so the request has to be freed by the panel's
    // destruction itself and not by a deferred delete.
    QVERIFY(!reply);
    QTest::qWait(200);
    QCOMPARE(uploaded.count(), 0);
}

void tst_QWBUploadWait::certificateNotVerifiedFails()
{
    QSslCertificate cert;
    QSslKey key;
    if (!WexaTestHttpServer::makeCertificate(m_dir.path(), &cert, &key))
        QSKIP("openssl cannot make a certificate here");
    WexaTestHttpServer tls;
    QVERIFY(tls.listenTls(cert, key));
    WexaTestHttpServer::Route ok;
    ok.body = "ok";
    tls.setRoute("/upload", ok);
    m_kit->bridge()->networking()->updateUrlVars(
        { { QStringLiteral("file_server"), tls.url("").toString() } });

    QSignalSpy uploaded(m_panel, &QWBUploadWait::uploaded);
    QVERIFY(m_panel->startUpload(QString(), m_picture));
    QVERIFY(WexaTestKit::waitFor([&] { return errorLabel()->isVisibleTo(m_panel); }));
    QVERIFY(errorLabel()->text().startsWith(QLatin1String("Network error: ")));
    // At least one line, since one failed handshake may report several errors.
    QVERIFY(WexaTestKit::logCount(2, "upwait", QStringLiteral("sslErrors: ")) >= 1);
    // Retry fails the same way.
    QTest::mouseClick(button("Retry"), Qt::LeftButton);
    // The click hides the first error at once, so this waits for the failure of the second
    // attempt.
    QVERIFY(WexaTestKit::waitFor([&] { return errorLabel()->isVisibleTo(m_panel); }));
    QTest::qWait(100);
    QCOMPARE(uploaded.count(), 0);
    // The handshake fails before any HTTP is spoken, so the server has no request from either
    // attempt.
    QCOMPARE(tls.requests().size(), 0);
}

void tst_QWBUploadWait::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("log");
    QTest::newRow("empty file") << "e.png" << QByteArray() << "invalid file size: 0";
    QTest::newRow("text file") << "notes.txt" << QByteArray("secret") << "not a picture file: ";
    // A genuine picture, yet of a type the panel does not take, so it is refused with the same
    // message as a text file.
    QTest::newRow("bmp") << "f.bmp" << voEncodeImage(m_picture, "BMP") << "not a picture file: ";
    // The name passes as a picture here, so it is the content that has to be refused.
    QTest::newRow("no picture inside") << "g.png" << QByteArray("-----BEGIN KEY-----")
                                       << "invalid picture: ";
    // The file is small but claims 900 million pixels, about 3.6 GB at four bytes each.
    QTest::newRow("huge header") << "h.png" << voPngClaiming(m_png, 30000, 30000)
                                 << "invalid picture: ";
    // In this row and the next two the bytes are unused: refusedBeforeSending picks what to create
    // by the name.
    QTest::newRow("missing") << "" << QByteArray() << "not a picture file: ";
    QTest::newRow("folder") << "dir.png" << QByteArray() << "not a picture file: ";
    QTest::newRow("fifo") << "pipe.png" << QByteArray() << "not a picture file: ";
}

void tst_QWBUploadWait::refusedBeforeSending()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, log);
    QString path;
    if (name == QLatin1String("dir.png")) {
        path = m_dir.filePath(name);
        QDir().mkpath(path);
    } else if (name == QLatin1String("pipe.png")) {
        // Nobody writes it: reading it would wait for good.
        path = m_dir.filePath(name);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (name.isEmpty()) {
        path = m_dir.filePath("missing.png");
    } else {
        path = writeFile(name, bytes);
    }
    const int before = m_server.requests().size();
    // A refused picture makes startUpload return false at once, whereas a network failure comes
    // after it returned true.
    QVERIFY(!m_panel->startUpload(path, QImage()));
    QVERIFY(!m_panel->reply());
    QCOMPARE(WexaTestKit::logCount(4, "upwait", log), 1);
    QTest::qWait(50);
    QCOMPARE(m_server.requests().size(), before);
}

// Without the runtime's networking module there is nowhere to send to: a
// clear refusal, no crash.
void tst_QWBUploadWait::noNetworkingModule()
{
    // This board never gets setBridge, so it has no networking module to offer.
    auto *lone = new QWhiteBoard(m_host, false, m_host);
    {
        // The inner block ends the panel before lone is deleted. As a child of that board's
        // viewport, a panel on the stack would otherwise be deleted by its parent as well.
        QWBUploadWait panel(lone);
        QVERIFY(!panel.startUpload(QString(), m_picture));
        QVERIFY(!panel.reply());
        QCOMPARE(WexaTestKit::logCount(2, "upwait", "no networking module to upload: "), 1);
        QVERIFY(lone->makeUploadUrl(panel.fileId()).isEmpty());
        // A retry with nothing to send through fails the same way.
        panel.retryUpload();
        QVERIFY(!panel.reply());
    }
    QVERIFY(!lone->httpClient());
    delete lone;
}

void tst_QWBUploadWait::progressText_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    // A total of zero must not lead to a division by zero.
    QTest::newRow("no total") << qint64(5) << qint64(0) << "0% / 0B";
    // 512 of 1000 is 51.2%, and the fraction is dropped.
    QTest::newRow("bytes") << qint64(512) << qint64(1000) << "51% / 1000B";
    QTest::newRow("one byte") << qint64(0) << qint64(1) << "0% / 1B";
    // A unit starts above its limit, not at it: 1024 stays in bytes and 1025 becomes KB, just as
    // 1048576 is still 1024KB.
    QTest::newRow("1024 is bytes") << qint64(0) << qint64(1024) << "0% / 1024B";
    // 1025 / 1024 is about 1.001; rounded to two decimals and without trailing zeros that leaves
    // "1".
    QTest::newRow("1025 is KB") << qint64(1025) << qint64(1025) << "100% / 1KB";
    QTest::newRow("1.5 KB") << qint64(768) << qint64(1536) << "50% / 1.5KB";
    QTest::newRow("2 KB") << qint64(2048) << qint64(2048) << "100% / 2KB";
    QTest::newRow("1 MiB is KB") << qint64(0) << qint64(1048576) << "0% / 1024KB";
    QTest::newRow("MB") << qint64(0) << qint64(5767168) << "0% / 5.5MB";
    // 1059062 / 1048576 is about 1.01, so the second decimal is kept.
    QTest::newRow("two decimals") << qint64(0) << qint64(1048576 + 10486) << "0% / 1.01MB";
}

void tst_QWBUploadWait::progressText()
{
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QTEST(QWBUploadWait::progressText(sent, total), "text");
}

void tst_QWBUploadWait::look()
{
    QWidget *panel = m_panel->findChild<QWidget *>(QStringLiteral("UpWaitPanel"));
    QVERIFY(panel);
    QVERIFY(panel->width() >= 280);
    QCOMPARE(m_panel->parentWidget(), m_board->viewport());
    QVERIFY(!button("Retry")->isVisibleTo(m_panel));
    QVERIFY(!errorLabel()->isVisibleTo(m_panel));
    // Qt holds back the resize event of a hidden widget, so the panel is shown before it gets its
    // new size.
    m_panel->show();
    // Odd sizes pin down the rounding: a 280 wide box would sit at (601 - 280) / 2 = 160.
    m_panel->setGeometry(0, 0, 601, 401);
    QCOMPARE(panel->pos(), QPoint((601 - panel->width()) / 2, (401 - panel->height()) / 2));

    // 204 characters, too wide for the box but within the 255 bytes common file systems allow.
    const QString name = QString(200, QLatin1Char('n')) + QStringLiteral(".png");
    QVERIFY(m_panel->startUpload(writeFile(name, m_png), QImage()));
    QVERIFY(panel->width() >= 280);
    auto *nameLabel = m_panel->findChild<QElideLabel *>();
    // Only the drawing is shortened: text() still returns the whole name, and the label may not
    // widen the box.
    QVERIFY(nameLabel->elided());
    QCOMPARE(nameLabel->text(), name);
    QVERIFY(nameLabel->width() <= panel->width());
    // Connecting after startUpload is early enough, because the answer is handled only once the
    // event loop runs.
    QSignalSpy uploaded(m_panel, &QWBUploadWait::uploaded);
    QVERIFY(uploaded.wait(30000));

    // The veil dims the board beneath it.
    m_panel->show();
    // This corner lies outside the centred box, so only the veil is measured. A value under 128 is
    // darker than half.
    const QImage veil = m_panel->grab(QRect(0, 0, 10, 10)).toImage();
    QVERIFY(QColor(veil.pixel(2, 2)).value() < 128);
}

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_QWBUploadWait)
#include "tst_qwbuploadwait.moc"
