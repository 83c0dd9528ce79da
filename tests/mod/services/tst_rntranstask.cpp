// Uploads and downloads of the file manager against the test kit's loopback
// HTTP(S) server.

#include "rnhangbound.h"
#include "rnheldbodyserver.h"
#include "rntestevents.h"

#include "services/vomodentry.h"
#include "services/rnfilemanager.h"
#include <wexatestbrokenanswers.h>
#include <wexatesthttpserver.h>
#include "vomodulefixture.h"
#include "votestacl.h"
#include "votestfilesize.h"
#include "votestsmalldisk.h"
#include "votestuser.h"
#include "volazyload.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Timeout = 30000;

QByteArray generated(qint64 size)
{
    QByteArray data(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[int(i)] = WexaTestHttpServer::generatedByte(i);
    return data;
}

WexaTestHttpServer::Route generatedRoute(qint64 size, bool contentLength = true)
{
    WexaTestHttpServer::Route route;
    route.generatedSize = size;
    route.contentLength = contentLength;
    return route;
}

WexaTestHttpServer::Route statusRoute(int status, const QByteArray &body, const QByteArray &location = {})
{
    WexaTestHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.location = location;
    return route;
}

// A body that takes far longer than any test waits for it.
WexaTestHttpServer::Route slowRoute()
{
    WexaTestHttpServer::Route route = generatedRoute(256 << 20);
    route.chunkDelayMs = 20;
    return route;
}

} // namespace

class tst_RNTransTask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void download_data();
    void download();
    void redirectFollowed();
    void failureKeepsTarget_data();
    void failureKeepsTarget();
    void failedReplaceIsAnError();
    void failedWriteIsAnError_data();
    void failedWriteIsAnError();
    void fullDisk();
    void temporaryFileIsTheUsers_data();
    void temporaryFileIsTheUsers();
    void startFailure_data();
    void startFailure();
    void upload_data();
    void upload();
    void taskIds();
    void reusedIdKeepsNewTask();
    void destroyedWithRunningTransfer();
    void stoppedInTheTurnItStarted_data();
    void stoppedInTheTurnItStarted();
    void downloadsIntoOneFile_data();
    void downloadsIntoOneFile();
    void targetOfARemovedTaskIsFree();
    void removedDownloadLogsNothing();
    void endOfRunNamesRunningTransfers_data();
    void endOfRunNamesRunningTransfers();
    void noBearerPluginsInTheHost();
    void downloadsOfTwoRunsIntoOneFile();
    void brokenAnswers_data();
    void brokenAnswers();
    void chunkedEndsRacedUnderLoad();
    void answersWithoutABodyKeepTheTarget_data();
    void answersWithoutABodyKeepTheTarget();
    void urlWithAControlCharacter_data();
    void urlWithAControlCharacter();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    static void writeFile(const QString &file, const QByteArray &data);
    static QByteArray readFile(const QString &file);
    QStringList filesInDir() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }
    // Runs fn on the script thread, as one turn of its event loop.
    void onScriptThread(const std::function<void()> &fn) { m_fx->runtime()->runOnJsThreadAndWait(fn); }

    QScopedPointer<QTemporaryDir> m_dir;
    VoModuleFixture<RNFileManager> m_fx;
    QScopedPointer<WexaTestHttpServer> m_server;
    RNTestEvents m_events;
    bool m_privateMounts = false;
};

void tst_RNTransTask::initTestCase()
{
    // The tmpfs mounted here are this process's own: none outlives a test
    // that ends early.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        m_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void tst_RNTransTask::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(m_fx.load(&wexa_load_module));
    m_events = RNTestEvents(m_fx.kit(), QStringLiteral("trans_events"), Timeout);
    m_server.reset(new WexaTestHttpServer);
    QVERIFY(m_server->listenPlain());
}

void tst_RNTransTask::cleanup()
{
    m_fx.reset();
    m_server.reset();
    m_dir.reset();
    QCOMPARE(WEXAObject::liveCount("RNTransTask"), 0);
}

void tst_RNTransTask::writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), qint64(data.size()));
}

QByteArray tst_RNTransTask::readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void tst_RNTransTask::download_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("existingTarget");
    QTest::newRow("with length") << qint64(3 << 20) << true << false;
    QTest::newRow("with length, replacing a file") << qint64(3 << 20) << true << true;
    QTest::newRow("without length") << qint64(3 << 20) << false << false;
    QTest::newRow("without length, replacing a file") << qint64(200000) << false << true;
    QTest::newRow("empty body") << qint64(0) << true << true;
}

void tst_RNTransTask::download()
{
    QFETCH(qint64, size);
    QFETCH(bool, contentLength);
    QFETCH(bool, existingTarget);
    m_server->setRoute("/file", generatedRoute(size, contentLength));
    const QString target = path(QStringLiteral("target.bin"));
    if (existingTarget)
        writeFile(target, "old content");

    QVERIFY(m_fx.call("download", {1, m_server->url("/file").toString(), target}).ok);
    QVERIFY(m_events.waitFor(1, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.names(1, false), QStringList{QStringLiteral("finished")});
    const QVariantMap finished = m_events.last(1, QStringLiteral("finished"));
    QCOMPARE(finished, (QVariantMap{{"event", "finished"}, {"taskId", 1}, {"error", 0}}));
    QVERIFY(readFile(target) == generated(size));
    QCOMPARE(filesInDir(), QStringList{QStringLiteral("target.bin")});

    // Progress only while the total is known; the last one is complete and
    // none comes after the end.
    const QList<QVariantMap> all = m_events.of(1);
    QList<QVariantMap> progress;
    for (const QVariantMap &e : all) {
        if (e.value(QStringLiteral("event")) == QLatin1String("downloadProgress"))
            progress.append(e);
    }
    if (!contentLength || size == 0) {
        QVERIFY(progress.isEmpty());
        return;
    }
    QVERIFY(!progress.isEmpty());
    QCOMPARE(all.last().value(QStringLiteral("event")).toString(), QStringLiteral("finished"));
    qint64 previous = 0;
    for (const QVariantMap &p : qAsConst(progress)) {
        QCOMPARE(p.value(QStringLiteral("total")).toLongLong(), size);
        QVERIFY(p.value(QStringLiteral("received")).toLongLong() > previous);
        previous = p.value(QStringLiteral("received")).toLongLong();
    }
    QCOMPARE(previous, size);
}

void tst_RNTransTask::redirectFollowed()
{
    const qint64 size = 300000;
    m_server->setRoute("/file", generatedRoute(size));
    m_server->setRoute("/moved", statusRoute(302, "moved elsewhere", m_server->url("/file").toEncoded()));
    const QString target = path(QStringLiteral("target.bin"));
    writeFile(target, "old content");

    QVERIFY(m_fx.call("download", {2, m_server->url("/moved").toString(), target}).ok);
    QVERIFY(m_events.waitFor(2, QStringLiteral("finished")));

    QCOMPARE(m_events.last(2, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(), 0);
    QVERIFY(readFile(target) == generated(size));
    QStringList paths;
    const QList<WexaTestHttpServer::Request> requests = m_server->requests();
    for (const auto &r : requests)
        paths << QString::fromLatin1(r.method + ' ' + r.path);
    QCOMPARE(paths, (QStringList{"GET /moved", "GET /file"}));
}

Q_DECLARE_METATYPE(WexaTestHttpServer::Route)

enum class Failure { Status404, Status500, CutShort, LengthAboveBody, RedirectTo404, UnfollowedRedirect, RedirectWithoutLocation, Stop, UntrustedCertificate };
Q_DECLARE_METATYPE(Failure)

void tst_RNTransTask::failureKeepsTarget_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("code");
    QTest::newRow("404") << Failure::Status404 << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("500") << Failure::Status500 << int(QNetworkReply::InternalServerError);
    QTest::newRow("body cut short") << Failure::CutShort << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("length above the body") << Failure::LengthAboveBody << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("redirect to 404") << Failure::RedirectTo404 << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("300 without location") << Failure::UnfollowedRedirect << int(QNetworkReply::ProtocolFailure);
    QTest::newRow("301 without location") << Failure::RedirectWithoutLocation
                                          << int(QNetworkReply::ProtocolUnknownError);
    QTest::newRow("stopped") << Failure::Stop << int(QNetworkReply::OperationCanceledError);
    QTest::newRow("untrusted certificate") << Failure::UntrustedCertificate
                                           << int(QNetworkReply::SslHandshakeFailedError);
}

void tst_RNTransTask::failureKeepsTarget()
{
    QFETCH(Failure, failure);
    QFETCH(int, code);
    QScopedPointer<QTemporaryDir> certDir;
    QScopedPointer<WexaTestHttpServer> tlsServer;
    WexaTestHttpServer *server = m_server.data();
    switch (failure) {
    case Failure::Status404:
        break; // unknown paths answer 404
    case Failure::Status500:
        server->setRoute("/file", statusRoute(500, "server broke"));
        break;
    case Failure::CutShort: {
        WexaTestHttpServer::Route route = generatedRoute(1 << 20);
        route.cutAfter = 300000;
        server->setRoute("/file", route);
        break;
    }
    case Failure::LengthAboveBody: {
        // The server announces more than it sends and closes cleanly.
        WexaTestHttpServer::Route route = statusRoute(200, "ten bytes.");
        route.contentLength = false;
        route.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("1000")));
        server->setRoute("/file", route);
        break;
    }
    case Failure::RedirectTo404:
        server->setRoute("/file", statusRoute(301, "moved", server->url("/gone").toEncoded()));
        break;
    case Failure::UnfollowedRedirect:
        server->setRoute("/file", statusRoute(300, "choose one"));
        break;
    case Failure::RedirectWithoutLocation:
        server->setRoute("/file", statusRoute(301, "moved"));
        break;
    case Failure::Stop:
        server->setRoute("/file", slowRoute());
        break;
    case Failure::UntrustedCertificate: {
        certDir.reset(new QTemporaryDir);
        QSslCertificate cert;
        QSslKey key;
        QVERIFY(WexaTestHttpServer::makeCertificate(certDir->path(), &cert, &key));
        tlsServer.reset(new WexaTestHttpServer);
        QVERIFY(tlsServer->listenTls(cert, key));
        server = tlsServer.data();
        server->setRoute("/file", generatedRoute(1000));
        break;
    }
    }
    const QString target = path(QStringLiteral("target.bin"));
    writeFile(target, "old content");

    QVERIFY(m_fx.call("download", {3, server->url("/file").toString(), target}).ok);
    if (failure == Failure::Stop) {
        QVERIFY(m_events.waitFor(3, QStringLiteral("downloadProgress")));
        QVERIFY(QFile::exists(target + QStringLiteral(".pvd")));
        QVERIFY(m_fx.call("stopTrans", {3}).ok);
    }
    QVERIFY(m_events.waitFor(3, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.names(3, false), (QStringList{"error", "finished"}));
    for (const QString &name : {QStringLiteral("error"), QStringLiteral("finished")}) {
        const QVariantMap e = m_events.last(3, name);
        QCOMPARE(e.value(QStringLiteral("error")).toInt(), code);
        QVERIFY2(!e.value(QStringLiteral("errorString")).toString().isEmpty(), qPrintable(name));
        if (failure == Failure::RedirectWithoutLocation)
            QCOMPARE(e.value(QStringLiteral("errorString")).toString(),
                     QStringLiteral("redirect without a Location (HTTP status 301)"));
    }
    QCOMPARE(readFile(target), QByteArray("old content"));
    QCOMPARE(filesInDir(), QStringList{QStringLiteral("target.bin")});
    QVERIFY(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("network error: %1").arg(code)) > 0);
    if (failure == Failure::UntrustedCertificate)
        QVERIFY(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("sslErrors: ")) > 0);
}

void tst_RNTransTask::failedReplaceIsAnError()
{
    // A folder in the target's place cannot be replaced by a file: the
    // download ends with an error and the folder stays.
    const qint64 size = 100000;
    m_server->setRoute("/file", generatedRoute(size));
    const QString target = path(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));

    QVERIFY(m_fx.call("download", {4, m_server->url("/file").toString(), target}).ok);
    QVERIFY(m_events.waitFor(4, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.names(4, false), (QStringList{"error", "finished"}));
    const QVariantMap finished = m_events.last(4, QStringLiteral("finished"));
    QCOMPARE(finished.value(QStringLiteral("error")).toInt(), -2);
    QVERIFY(finished.value(QStringLiteral("errorString")).toString().startsWith(QLatin1String("rename file error")));
    QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
    // The data stays in the temporary file.
    QVERIFY(readFile(target + QStringLiteral(".pvd")) == generated(size));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("rename file error")), 1);
}

void tst_RNTransTask::failedWriteIsAnError_data()
{
    QTest::addColumn<bool>("existingTarget");
    QTest::newRow("replacing a file") << true;
    QTest::newRow("new name") << false;
}

void tst_RNTransTask::failedWriteIsAnError()
{
    // A file size limit (ulimit -f) makes the temporary file refuse data
    // (EFBIG, SIGXFSZ ignored as wexa-host ignores it): the transfer fails
    // with the system's reason, the old target stays, and no .pvd file is
    // left.
    QFETCH(bool, existingTarget);
    m_server->setRoute("/file", generatedRoute(1 << 20));
    const QString target = path(QStringLiteral("target.bin"));
    if (existingTarget)
        writeFile(target, "old content");

    bool ended;
    {
        const VoTest::FileSizeLimit limit(128 * 1024);
        QVERIFY(limit.ok());
        QVERIFY(m_fx.call("download", {5, m_server->url("/file").toString(), target}).ok);
        ended = m_events.waitFor(5, QStringLiteral("finished"));
    }
    QVERIFY(ended);
    m_fx->drain();

    QCOMPARE(m_events.names(5, false), (QStringList{"error", "finished"}));
    for (const QString &name : {QStringLiteral("error"), QStringLiteral("finished")}) {
        const QVariantMap e = m_events.last(5, name);
        QCOMPARE(e.value(QStringLiteral("error")).toInt(), -3);
        QCOMPARE(e.value(QStringLiteral("errorString")).toString(), QStringLiteral("write file error: File too large"));
    }
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"),
                                   QStringLiteral("write file error: %1.pvd: File too large").arg(target)),
             1);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("network error: -3")), 1);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("network error")), 1);
    QCOMPARE(readFile(target), existingTarget ? QByteArray("old content") : QByteArray("<missing>"));
    QCOMPARE(filesInDir(), existingTarget ? QStringList{QStringLiteral("target.bin")} : QStringList());
}

void tst_RNTransTask::fullDisk()
{
    // A download onto a full disk ends with the task's own number (-3),
    // and the warning "network error" carries that number, not the one of
    // the abort that ended its reply. The old file stays whole and no .pvd
    // file is left on the disk.
    if (!m_privateMounts)
        QSKIP("a mount namespace of the test's own takes root on Linux");
    const QString folder = path(QStringLiteral("small"));
    const VoTest::SmallDisk disk(folder);
    QVERIFY(disk.ok());
    const QString target = folder + QStringLiteral("/target.bin");
    writeFile(target, "old content");
    m_server->setRoute("/file", generatedRoute(2 << 20));

    QVERIFY(m_fx.call("download", {5, m_server->url("/file").toString(), target}).ok);
    QVERIFY(m_events.waitFor(5, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.names(5, false), (QStringList{"error", "finished"}));
    for (const QString &name : {QStringLiteral("error"), QStringLiteral("finished")}) {
        const QVariantMap e = m_events.last(5, name);
        QCOMPARE(e.value(QStringLiteral("error")).toInt(), -3);
        QCOMPARE(e.value(QStringLiteral("errorString")).toString(),
                 QStringLiteral("write file error: No space left on device"));
    }
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("network error: -3")), 1);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("network error")), 1);
    QCOMPARE(readFile(target), QByteArray("old content"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("target.bin")});
}

void tst_RNTransTask::temporaryFileIsTheUsers_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<QString>("defaultAcl"); // for setfacl -d -m; empty: none
    QTest::addColumn<int>("existingMode");   // the target's; -1: a new name
    QTest::newRow("new name, umask 022") << 022 << QString() << -1;
    QTest::newRow("new name, umask 077") << 077 << QString() << -1;
    QTest::newRow("new name, default acl") << 022 << QStringLiteral("u::rwx,g::rwx,o::rx,u:33:rwx") << -1;
    QTest::newRow("over a file") << 022 << QString() << 0664;
    QTest::newRow("over a file, default acl") << 022 << QStringLiteral("u::rwx,g::rwx,o::rx,u:33:rwx") << 0640;
}

// A download's .pvd file is the user's alone (0600, and no one else's in
// an ACL) from the moment it is made until it takes the target's name,
// whatever the umask or the folder's default ACL would give a new file;
// then the file gets what a plain open with 0666 gives a new file there,
// or keeps the mode, group and ACL of the file it replaces.
void tst_RNTransTask::temporaryFileIsTheUsers()
{
    QFETCH(int, umask);
    QFETCH(QString, defaultAcl);
    QFETCH(int, existingMode);
    if (!defaultAcl.isEmpty()) {
        if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
            QSKIP("setfacl (package acl) is needed");
        if (!VoTest::setAcl({QStringLiteral("-d"), QStringLiteral("-m"), defaultAcl, m_dir->path()}))
            QSKIP("the file system of the temporary folder keeps no ACLs");
    }
    const QString target = path(QStringLiteral("target.bin"));
    const QString pvd = target + QStringLiteral(".pvd");
    QStringList oldAcl;
    if (existingMode >= 0) {
        writeFile(target, "old content");
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(existingMode)), 0);
        oldAcl = VoTest::aclOf(target);
    }
    const QByteArray body = generated(256 * 1024);
    HeldBodyServer server(body, 64 * 1024);
    QVERIFY(server.listen(QHostAddress::LocalHost));

    const mode_t savedMask = ::umask(mode_t(umask));
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    // What a plain open with 0666 gives a new file in the folder now.
    const QString plain = path(QStringLiteral("plain"));
    const int fd = ::open(QFile::encodeName(plain).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(m_fx.call("download", {11, server.url().toString(), target}).ok);
    // The first part is in the .pvd file, the rest held back.
    QVERIFY(WexaTestKit::waitFor([&] { return QFileInfo(pvd).size() == 64 * 1024; }, Timeout));
    const struct stat during = VoTest::statOf(pvd);
    QCOMPARE(QString::number(during.st_mode & 07777, 8), QStringLiteral("600"));
    if (!defaultAcl.isEmpty())
        QVERIFY2(VoTest::aclOf(pvd).contains(QStringLiteral("mask::---")), qPrintable(VoTest::aclOf(pvd).join(' ')));
    QCOMPARE(m_events.names(11, false), QStringList());

    server.release();
    QVERIFY(m_events.waitFor(11, QStringLiteral("finished")));
    m_fx->drain();
    QCOMPARE(m_events.last(11, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(), 0);
    QVERIFY(readFile(target) == body);
    QVERIFY(!QFileInfo::exists(pvd));
    const struct stat after = VoTest::statOf(target);
    if (existingMode >= 0) {
        QCOMPARE(QString::number(after.st_mode & 07777, 8), QString::number(existingMode, 8));
        QCOMPARE(VoTest::aclOf(target), oldAcl);
    } else {
        QCOMPARE(QString::number(after.st_mode & 07777, 8), QString::number(VoTest::statOf(plain).st_mode & 07777, 8));
        QCOMPARE(VoTest::aclOf(target), VoTest::aclOf(plain));
    }
}

void tst_RNTransTask::startFailure_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("loggedPath");
    // What is made at loggedPath first: a FIFO (opening it would wait for a
    // peer), or another user's file that all may write (made beforehand in
    // a shared folder).
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("reason");
    QTest::newRow("download into a missing folder")
        << "download" << "missing/target.bin" << "missing/target.bin.pvd" << "" << "No such file or directory";
    QTest::newRow("upload of a missing file") << "upload" << "missing.bin" << "missing.bin" << ""
                                              << "No such file or directory";
    QTest::newRow("download whose temporary file is a FIFO")
        << "download" << "target.bin" << "target.bin.pvd" << "fifo" << "not a regular file";
    QTest::newRow("upload of a FIFO") << "upload" << "fifo" << "fifo" << "fifo" << "not a regular file";
    QTest::newRow("download whose temporary file is another user's")
        << "download" << "target.bin" << "target.bin.pvd" << "other" << "Permission denied";
}

void tst_RNTransTask::startFailure()
{
    QFETCH(QString, method);
    QFETCH(QString, file);
    QFETCH(QString, loggedPath);
    QFETCH(QString, made);
    QFETCH(QString, reason);
    const QByteArray madeAt = QFile::encodeName(path(loggedPath));
    const QByteArray othersData("another user's data\n");
    if (made == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(madeAt.constData(), 0600), 0);
    if (made == QLatin1String("other")) {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user takes the super-user");
        // The kernel lets the super-user write it: the owner is what tells.
        writeFile(path(loggedPath), othersData);
        QCOMPARE(::chmod(madeAt.constData(), 0666), 0);
        QCOMPARE(::chown(madeAt.constData(), ::geteuid() + 4242, ::getegid()), 0);
    }
    const QString url = m_server->url("/file").toString();
    {
        const RNHangBound bound(QTest::currentDataTag(), 120);
        QVERIFY(m_fx.call(method.toLatin1().constData(), {6, url, path(file)}).ok);
        QVERIFY(m_events.waitFor(6, QStringLiteral("error")));
        m_fx->drain();
    }

    QCOMPARE(m_events.of(6), (QList<QVariantMap>{{{"event", "error"}, {"taskId", 6}, {"error", -1}}}));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"),
                                   "open file error: " + path(loggedPath) + QStringLiteral(": ") + reason),
             1);
    QVERIFY(m_server->requests().isEmpty());
    if (made == QLatin1String("other"))
        QCOMPARE(readFile(path(loggedPath)), othersData);
    // The id was never taken.
    m_server->setRoute("/file", generatedRoute(10));
    QVERIFY(m_fx.call("download", {6, url, path(QStringLiteral("ok.bin"))}).ok);
    QVERIFY(m_events.waitFor(6, QStringLiteral("finished")));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("task id already exists")), 0);
}

void tst_RNTransTask::upload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    // The type comes from the name and the content: random bytes can look like a text
    // format (a leading '%' reads as MATLAB), so the bytes are fixed and begin with NULs.
    QRandomGenerator generator(1);
    QByteArray random(300000, Qt::Uninitialized);
    for (char &c : random)
        c = char(generator.bounded(256));
    random.replace(0, 4, QByteArray(4, '\0'));
    QTest::newRow("binary") << "data.bin" << random << QByteArray("application/octet-stream") << 200 << 0;
    QTest::newRow("text") << "note.txt" << QByteArray("a note\n") << QByteArray("text/plain") << 201 << 0;
    QTest::newRow("empty") << "empty.bin" << QByteArray() << QByteArray("application/x-zerosize") << 200 << 0;
    QTest::newRow("refused") << "data.bin" << random << QByteArray("application/octet-stream") << 403
                             << int(QNetworkReply::ContentAccessDenied);
}

void tst_RNTransTask::upload()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, contentType);
    QFETCH(int, status);
    QFETCH(int, code);
    m_server->setRoute("/up", statusRoute(status, "stored"));
    writeFile(path(name), content);

    const QString url = m_server->url("/up").toString() + QStringLiteral("?fileid=1");
    QVERIFY(m_fx.call("upload", {8, url, path(name)}).ok);
    QVERIFY(m_events.waitFor(8, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.names(8, false), (code ? QStringList{"error", "finished"} : QStringList{"finished"}));
    QCOMPARE(m_events.last(8, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(), code);
    const QList<WexaTestHttpServer::Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const WexaTestHttpServer::Request &r = requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/up?fileid=1"));
    QCOMPARE(r.headers.value("content-type"), contentType);
    QCOMPARE(r.headers.value("content-length"), QByteArray::number(content.size()));
    QVERIFY(r.body == content);
    const QList<QVariantMap> all = m_events.of(8);
    for (const QVariantMap &e : all) {
        if (e.value(QStringLiteral("event")) != QLatin1String("uploadProgress"))
            continue;
        QCOMPARE(e.value(QStringLiteral("total")).toLongLong(), qint64(content.size()));
        QVERIFY(e.value(QStringLiteral("sent")).toLongLong() > 0);
    }
    // The source is left as it was, and the finished task goes on request.
    QVERIFY(readFile(path(name)) == content);
    QVERIFY(m_fx.call("removeTrans", {8}).ok);
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNTransTask") == 0; }, Timeout));
}

void tst_RNTransTask::taskIds()
{
    m_server->setRoute("/file", generatedRoute(1000));
    const QString url = m_server->url("/file").toString();
    const QString target = path(QStringLiteral("target.bin"));

    QVERIFY(m_fx.call("download", {9, url, target}).ok);
    QVERIFY(m_events.waitFor(9, QStringLiteral("finished")));
    // A finished task keeps its id until the script removes it.
    QVERIFY(m_fx.call("download", {9, url, path(QStringLiteral("other.bin"))}).ok);
    m_fx->drain();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("task id already exists: 9")), 1);
    QCOMPARE(m_server->requests().size(), 1);

    // Unknown ids are ignored without a word.
    QVERIFY(m_fx.call("stopTrans", {99}).ok);
    QVERIFY(m_fx.call("removeTrans", {99}).ok);
    QVERIFY(m_fx.call("removeTrans", {9}).ok);
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNTransTask") == 0; }, Timeout));

    QVERIFY(m_fx.call("download", {9, url, path(QStringLiteral("other.bin"))}).ok);
    QVERIFY(m_events.waitFor(9, QStringLiteral("finished"), 2));
    QCOMPARE(m_events.last(9, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(), 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr")), 1);
}

void tst_RNTransTask::reusedIdKeepsNewTask()
{
    // The removed task is deleted after the new one took its id: the new
    // task must stay in the map, reachable by stopTrans.
    m_server->setRoute("/slow", slowRoute());
    const QString url = m_server->url("/slow").toString();
    QVERIFY(m_fx.call("download", {7, url, path(QStringLiteral("first.bin"))}).ok);
    QVERIFY(m_events.waitFor(7, QStringLiteral("downloadProgress")));
    RNFileManager *files = m_fx.module();
    const QString second = path(QStringLiteral("second.bin"));
    onScriptThread([files, url, second] {
        files->removeTrans(7);
        files->download(7, url, second);
    });
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNTransTask") == 1; }, Timeout));

    QVERIFY(m_fx.call("download", {7, url, path(QStringLiteral("third.bin"))}).ok);
    m_fx->drain();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("task id already exists: 7")), 1);

    QVERIFY(m_fx.call("stopTrans", {7}).ok);
    QVERIFY(m_events.waitFor(7, QStringLiteral("finished")));
    m_fx->drain();
    // Only the new task reports: the removed one ended without events.
    QCOMPARE(m_events.names(7, false), (QStringList{"error", "finished"}));
    QCOMPARE(m_events.last(7, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(),
             int(QNetworkReply::OperationCanceledError));
    QVERIFY(!QFile::exists(second + QStringLiteral(".pvd")));
    QVERIFY(!QFile::exists(path(QStringLiteral("third.bin.pvd"))));
}

void tst_RNTransTask::destroyedWithRunningTransfer()
{
    m_server->setRoute("/slow", slowRoute());
    const QString target = path(QStringLiteral("target.bin"));
    writeFile(target, "old content");
    QVERIFY(m_fx.call("download", {10, m_server->url("/slow").toString(), target}).ok);
    QVERIFY(m_events.waitFor(10, QStringLiteral("downloadProgress")));

    m_fx.reset();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("1 pending trans task!!!")), 1);
    QCOMPARE(WEXAObject::liveCount("RNTransTask"), 0);
    QCOMPARE(readFile(target), QByteArray("old content"));
}

void tst_RNTransTask::stoppedInTheTurnItStarted_data()
{
    // A transfer starts from the HTTP client's timer, on a later turn of
    // the script thread's loop: a stop in the turn of the start ends it
    // before anything reaches the server, an upload's source unread. An
    // FTP address is refused as the reply is made.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("upload") << "upload" << "http";
    QTest::newRow("download") << "download" << "http";
    QTest::newRow("ftp download") << "download" << "ftp";
}

void tst_RNTransTask::stoppedInTheTurnItStarted()
{
    // Stopped before its reply ever ran: the task ends as a stopped
    // transfer, writes nothing, and the request never reaches the server.
    QFETCH(QString, method);
    QFETCH(QString, scheme);
    m_server->setRoute("/file", generatedRoute(1000));
    QUrl url = m_server->url("/file");
    url.setScheme(scheme);
    const QString file = path(QStringLiteral("file.bin"));
    if (method == QLatin1String("upload"))
        writeFile(file, "source");
    RNFileManager *files = m_fx.module();
    onScriptThread([files, method, url, file] {
        if (method == QLatin1String("upload"))
            files->upload(4, url.toString(), file);
        else
            files->download(4, url.toString(), file);
        files->stopTrans(4);
        files->stopTrans(4);
    });
    QVERIFY(m_events.waitFor(4, QStringLiteral("finished")));
    // A turn of the script thread later: nothing of the transfer is left
    // to start.
    onScriptThread([] {});
    m_fx->drain();

    QCOMPARE(m_events.names(4), (QStringList{"error", "finished"}));
    const QVariantMap finished = m_events.last(4, QStringLiteral("finished"));
    QCOMPARE(finished.value(QStringLiteral("error")).toInt(), int(QNetworkReply::OperationCanceledError));
    QVERIFY(!finished.value(QStringLiteral("errorString")).toString().isEmpty());
    // The server has had time to take a request that got out: one more
    // download of another id goes through it first.
    m_server->setRoute("/after", generatedRoute(10));
    QVERIFY(m_fx.call("download", {5, m_server->url("/after").toString(), path(QStringLiteral("after.bin"))}).ok);
    QVERIFY(m_events.waitFor(5, QStringLiteral("finished")));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().path, QByteArray("/after"));
    QFile::remove(path(QStringLiteral("after.bin")));
    QVERIFY(m_fx.call("removeTrans", {5}).ok);
    QCOMPARE(filesInDir(), method == QLatin1String("upload") ? QStringList{QStringLiteral("file.bin")} : QStringList());
    QVERIFY(m_fx.call("removeTrans", {4}).ok);
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNTransTask") == 0; }, Timeout));
}

void tst_RNTransTask::downloadsIntoOneFile_data()
{
    // Where each download goes: relative to the test's folder, or with "@"
    // relative to the working folder (the test's folder too).
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("same path") << "target.bin" << "target.bin";
    QTest::newRow("folder spelled with ..") << "target.bin" << "sub/../target.bin";
    QTest::newRow("relative path") << "target.bin" << "@target.bin";
    QTest::newRow("relative path with . and ..") << "sub/target.bin" << "@./sub/../sub/target.bin";
    QTest::newRow("folder through a link") << "target.bin" << "link/target.bin";
    QTest::newRow(".. after a linked folder") << "target.bin" << "link/sub/../target.bin";
    QTest::newRow("into the first one's temporary file") << "target.bin" << "target.bin.pvd";
    QTest::newRow("first into the second one's temporary file") << "target.bin.pvd" << "target.bin";
}

void tst_RNTransTask::downloadsIntoOneFile()
{
    // Two downloads of other ids into one file, started in one turn so that
    // the first certainly runs when the second comes: the second is refused
    // as a file that does not open is, and the first delivers exactly its
    // body. Once the first has ended, the file is free again.
    QFETCH(QString, first);
    QFETCH(QString, second);
    const qint64 size = 2 << 20;
    WexaTestHttpServer::Route slow = generatedRoute(size);
    slow.chunkDelayMs = 5;
    m_server->setRoute("/first", slow);
    m_server->setRoute("/second", statusRoute(200, "second body"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub")));
    QVERIFY(QFile::link(m_dir->path(), path(QStringLiteral("link"))));
    writeFile(path(QStringLiteral("target.bin")), "old content");
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(oldCurrent); });
    const auto spelled = [this](const QString &name) {
        return name.startsWith(QLatin1Char('@')) ? name.mid(1) : path(name);
    };
    const QString firstPath = spelled(first);
    const QString secondPath = spelled(second);
    // The file the second names, found by the system.
    const QString secondFile = QFileInfo(QFileInfo(secondPath).absolutePath()).canonicalFilePath() + QLatin1Char('/')
                               + QFileInfo(secondPath).fileName();
    const QByteArray secondBefore = readFile(secondFile);

    const QString firstUrl = m_server->url("/first").toString();
    const QString secondUrl = m_server->url("/second").toString();
    RNFileManager *files = m_fx.module();
    onScriptThread([=] {
        files->download(1, firstUrl, firstPath);
        files->download(2, secondUrl, secondPath);
    });
    QVERIFY(m_events.waitFor(1, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.of(2), (QList<QVariantMap>{{{"event", "error"}, {"taskId", 2}, {"error", -1}}}));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"),
                                   "download into a file that task 1 writes: 2: " + secondPath),
             1);
    QCOMPARE(m_events.names(1, false), QStringList{QStringLiteral("finished")});
    QCOMPARE(m_events.last(1, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(), 0);
    QVERIFY(readFile(path(first)) == generated(size));
    // The refused one left its file as it was (where it is not the first
    // one's target).
    if (QFileInfo(secondFile) != QFileInfo(path(first)))
        QCOMPARE(readFile(secondFile), secondBefore);
    QCOMPARE(m_server->requests().size(), 1);

    // The first has ended: the same file is free for the next download.
    QVERIFY(m_fx.call("download", {3, secondUrl, secondPath}).ok);
    QVERIFY(m_events.waitFor(3, QStringLiteral("finished")));
    m_fx->drain();
    QCOMPARE(m_events.names(3, false), QStringList{QStringLiteral("finished")});
    QCOMPARE(m_events.last(3, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(), 0);
    QCOMPARE(readFile(secondFile), QByteArray("second body"));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("download into a file")), 1);
}

void tst_RNTransTask::targetOfARemovedTaskIsFree()
{
    // A running download keeps its target from other ids; its own id is
    // refused as ever. Removed, it writes nothing more, and a new download
    // into the same file (under the same id, in the same turn) delivers
    // its own body.
    m_server->setRoute("/slow", slowRoute());
    m_server->setRoute("/small", statusRoute(200, "new body"));
    const QString slowUrl = m_server->url("/slow").toString();
    const QString smallUrl = m_server->url("/small").toString();
    const QString target = path(QStringLiteral("target.bin"));
    writeFile(target, "old content");
    QVERIFY(m_fx.call("download", {1, slowUrl, target}).ok);
    QVERIFY(m_events.waitFor(1, QStringLiteral("downloadProgress")));

    QVERIFY(m_fx.call("download", {1, smallUrl, target}).ok);
    QVERIFY(m_fx.call("download", {2, smallUrl, target}).ok);
    QVERIFY(m_events.waitFor(2, QStringLiteral("error")));
    m_fx->drain();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("task id already exists: 1")), 1);
    QCOMPARE(m_events.of(2), (QList<QVariantMap>{{{"event", "error"}, {"taskId", 2}, {"error", -1}}}));
    QCOMPARE(m_events.names(1, false), QStringList());
    QCOMPARE(readFile(target), QByteArray("old content"));

    RNFileManager *files = m_fx.module();
    onScriptThread([files, smallUrl, target] {
        files->removeTrans(1);
        files->download(1, smallUrl, target);
    });
    QVERIFY(m_events.waitFor(1, QStringLiteral("finished")));
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNTransTask") == 1; }, Timeout));
    m_fx->drain();
    QCOMPARE(m_events.names(1, false), QStringList{QStringLiteral("finished")});
    QCOMPARE(m_events.last(1, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(), 0);
    QCOMPARE(readFile(target), QByteArray("new body"));
    QCOMPARE(filesInDir(), QStringList{QStringLiteral("target.bin")});
}

void tst_RNTransTask::removedDownloadLogsNothing()
{
    // Dropped while running, a download ends without events and without a
    // line in the log: its reply's abort is no network error. Its temporary
    // file stays, the target as it was.
    m_server->setRoute("/slow", slowRoute());
    const QString target = path(QStringLiteral("target.bin"));
    writeFile(target, "old content");
    QVERIFY(m_fx.call("download", {1, m_server->url("/slow").toString(), target}).ok);
    QVERIFY(m_events.waitFor(1, QStringLiteral("downloadProgress")));

    QVERIFY(m_fx.call("removeTrans", {1}).ok);
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNTransTask") == 0; }, Timeout));
    m_fx->drain();
    QCOMPARE(m_events.names(1, false), QStringList());
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask")), 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr")), 0);
    QCOMPARE(readFile(target), QByteArray("old content"));
    QVERIFY(QFileInfo(target + QStringLiteral(".pvd")).size() > 0);
    m_fx.reset();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr")), 0);
}

void tst_RNTransTask::endOfRunNamesRunningTransfers_data()
{
    QTest::addColumn<bool>("secondRuns");
    // The second download asks for the first one's target and is refused;
    // the first ends. Neither is removed.
    QTest::newRow("all ended, one refused") << false;
    // The second, into a file of its own, still runs when the run ends.
    QTest::newRow("one ended, one cut off") << true;
}

void tst_RNTransTask::endOfRunNamesRunningTransfers()
{
    // The line at the end of the run counts the transfers it cuts off,
    // not the tasks that ended and were never removed.
    QFETCH(bool, secondRuns);
    m_server->setRoute("/small", statusRoute(200, "new body"));
    m_server->setRoute("/slow", slowRoute());
    const QString target = path(QStringLiteral("target.bin"));
    const QString other = path(QStringLiteral("other.bin"));
    writeFile(target, "old content");
    writeFile(other, "old other");
    const QString firstUrl = m_server->url("/small").toString();
    const QString secondUrl = m_server->url(secondRuns ? "/slow" : "/small").toString();
    const QString secondPath = secondRuns ? other : target;
    RNFileManager *files = m_fx.module();
    onScriptThread([=] {
        files->download(1, firstUrl, target);
        files->download(2, secondUrl, secondPath);
    });
    QVERIFY(m_events.waitFor(1, QStringLiteral("finished")));
    QVERIFY(m_events.waitFor(2, secondRuns ? QStringLiteral("downloadProgress") : QStringLiteral("error")));
    m_fx->drain();
    QCOMPARE(readFile(target), QByteArray("new body"));

    m_fx.reset();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("pending trans task")),
             secondRuns ? 1 : 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("1 pending trans task!!!")),
             secondRuns ? 1 : 0);
    // The cut-off one reports no network error either; what it received
    // stays in its temporary file, its target as it was.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask")), 0);
    QCOMPARE(readFile(other), QByteArray("old other"));
    QCOMPARE(filesInDir(), secondRuns ? QStringList({"other.bin", "other.bin.pvd", "target.bin"})
                                      : QStringList({"other.bin", "target.bin"}));
}

// A download in wexa-host, run as a user runs it, loads none of Qt's bearer
// plugins (connman, NetworkManager, generic: D-Bus with them, a thread
// polling the interfaces), which nothing here uses.
void tst_RNTransTask::noBearerPluginsInTheHost()
{
    const qint64 size = 100000;
    m_server->setRoute("/file", generatedRoute(size));
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {"--load", "vomod", "--timeout", "60", QStringLiteral(SERVICES_SCRIPTS "/download_and_wait.js"),
                m_server->url("/file").toString(), m_dir->path()});
    const auto stop = qScopeGuard([&] {
        host.kill();
        host.waitForFinished();
    });
    QByteArray out;
    QVERIFY(WexaTestKit::waitFor([&] {
        out += host.readAllStandardOutput();
        return out.contains('\n') || host.state() == QProcess::NotRunning;
    }, Timeout));
    QCOMPARE(out, QByteArray("finished 0\n"));
    QVERIFY(readFile(path(QStringLiteral("downloaded"))) == generated(size));
    // What the host has mapped once its download is done.
    const QStringList bearers = voMappedFiles(host.processId(), "/bearer/");
    QVERIFY2(bearers.isEmpty(), qPrintable(bearers.join(QLatin1Char(' '))));
    writeFile(path(QStringLiteral("end")), QByteArray());
    QVERIFY(host.waitForFinished(Timeout));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
}

// Two runs of wexa-host download into one file, as two programs of a user
// may: run A a whole body, run B, started while A runs, a body its server
// cuts at half. B is refused at once, before any request (A holds the
// .pvd, as a second task of one run is refused), and A's whole body ends
// in the target: never B's half, nor a mix.
void tst_RNTransTask::downloadsOfTwoRunsIntoOneFile()
{
    const QByteArray bodyA = generated(256 << 10);
    const QByteArray bodyB(256 << 10, 'b');
    HeldBodyServer serverA(bodyA, 64 << 10);
    HeldBodyServer serverB(bodyB, 128 << 10);
    QVERIFY(serverA.listen(QHostAddress::LocalHost) && serverB.listen(QHostAddress::LocalHost));
    const QString target = path(QStringLiteral("downloaded"));
    const QString pvd = target + QStringLiteral(".pvd");
    QProcess a, b;
    const auto stop = qScopeGuard([&] {
        for (QProcess *host : {&a, &b}) {
            host->kill();
            host->waitForFinished();
        }
    });
    const auto run = [this](QProcess *host, const QUrl &url) {
        host->start(QStringLiteral(WEXA_HOST_PROGRAM),
                    {"--load", "vomod", "--timeout", "120", QStringLiteral(SERVICES_SCRIPTS "/download_and_wait.js"),
                     url.toString(), m_dir->path()});
    };
    QByteArray outA, outB;
    const auto read = [&] {
        outA += a.readAllStandardOutput();
        outB += b.readAllStandardOutput();
    };
    const int HostTimeout = 120000;

    run(&a, serverA.url());
    QVERIFY(WexaTestKit::waitFor([&] { return QFileInfo(pvd).size() == (64 << 10); }, HostTimeout));
    run(&b, serverB.url());
    // B refused, or (were A's file taken) B running with its half.
    QVERIFY(WexaTestKit::waitFor([&] {
        read();
        return outB.contains('\n') || (serverB.answered() && QFileInfo(pvd).size() == (128 << 10))
            || b.state() == QProcess::NotRunning;
    }, HostTimeout));
    serverA.release();
    QVERIFY(WexaTestKit::waitFor([&] {
        read();
        return outA.contains("finished") || a.state() == QProcess::NotRunning;
    }, HostTimeout));
    serverB.cut();
    QVERIFY(WexaTestKit::waitFor([&] {
        read();
        return outB.contains("finished") || outB.contains("error -1") || b.state() == QProcess::NotRunning;
    }, HostTimeout));

    QCOMPARE(outA, QByteArray("finished 0\n"));
    QCOMPARE(outB, QByteArray("error -1\n"));
    QVERIFY(!serverB.answered());
    QVERIFY(readFile(target) == bodyA);
    QCOMPARE(filesInDir(), QStringList{QStringLiteral("downloaded")});
    writeFile(path(QStringLiteral("end")), QByteArray());
    for (QProcess *host : {&a, &b}) {
        QVERIFY(host->waitForFinished(HostTimeout));
        QCOMPARE(host->exitStatus(), QProcess::NormalExit);
        QCOMPARE(host->exitCode(), 0);
    }
    read();
    const QByteArray errB = b.readAllStandardError();
    QVERIFY2(errB.contains("W/transtask: open file error: " + QFile::encodeName(pvd)
                           + ": in use by another running download"),
             errB.constData());
}

void tst_RNTransTask::brokenAnswers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<WexaTestHttpServer::Route>("route");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("timeout");
    const QList<WexaBrokenAnswer> rows = wexaBrokenAnswers(generated(300000));
    for (const QString &method : {QStringLiteral("download"), QStringLiteral("upload")}) {
        for (const WexaBrokenAnswer &row : rows) {
            // A body without end would fill the disk: a download has no bound.
            if (row.endlessBody && method == QLatin1String("download"))
                continue;
            QTest::addRow("%s: %s", qPrintable(method), row.name)
                << method << row.route << row.error << (row.endlessBody ? WexaEndlessBodyTimeout : Timeout);
        }
    }
}

// Every answer ends whole or fails with its reason: a download replaces its
// target only with the whole body, an upload succeeds only on an answer that
// came whole; a failure is said with its number and logged.
void tst_RNTransTask::brokenAnswers()
{
    QFETCH(QString, method);
    QFETCH(WexaTestHttpServer::Route, route);
    QFETCH(int, code);
    QFETCH(int, timeout);
    m_server->setRoute("/answer", route);
    const bool download = method == QLatin1String("download");
    const QString file = path(QStringLiteral("target.bin"));
    writeFile(file, "old content");

    QVERIFY(m_fx.call(download ? "download" : "upload", {21, m_server->url("/answer").toString(), file}).ok);
    QVERIFY(WexaTestKit::waitFor([&] { return m_events.names(21).contains(QStringLiteral("finished")); }, timeout));
    m_fx->drain();

    QCOMPARE(m_events.names(21, false), code ? QStringList({"error", "finished"}) : QStringList{"finished"});
    const QVariantMap finished = m_events.last(21, QStringLiteral("finished"));
    QCOMPARE(finished.value(QStringLiteral("error")).toInt(), code);
    if (code) {
        QVERIFY(!finished.value(QStringLiteral("errorString")).toString().isEmpty());
        QVERIFY(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("network error: %1").arg(code)) > 0);
    }
    QVERIFY(readFile(file) == (download && !code ? generated(300000) : QByteArray("old content")));
    QCOMPARE(filesInDir(), QStringList{QStringLiteral("target.bin")});
}

// A chunked body closed right after a whole chunk, before its last one:
// several downloads at once beside busy threads, each ends as cut.
void tst_RNTransTask::chunkedEndsRacedUnderLoad()
{
    const WexaBusyThreads busy;
    for (int round = 0; round < WexaRacedRounds; ++round) {
        m_server->setRoute("/chunks", wexaChunkedCutRoute(generated(200000), round % 2));
        const int first = 100 + round * WexaRacedAtOnce;
        for (int i = 0; i < WexaRacedAtOnce; ++i) {
            const QString target = path(QStringLiteral("t%1.bin").arg(i));
            writeFile(target, "old content");
            QVERIFY(m_fx.call("download", {first + i, m_server->url("/chunks").toString(), target}).ok);
        }
        for (int i = 0; i < WexaRacedAtOnce; ++i) {
            QVERIFY(m_events.waitFor(first + i, QStringLiteral("finished")));
            QCOMPARE(m_events.last(first + i, QStringLiteral("finished")).value(QStringLiteral("error")).toInt(),
                     int(QNetworkReply::RemoteHostClosedError));
            QCOMPARE(readFile(path(QStringLiteral("t%1.bin").arg(i))), QByteArray("old content"));
        }
    }
}

void tst_RNTransTask::answersWithoutABodyKeepTheTarget_data()
{
    using S = WexaTestHttpServer;
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("errorString");
    const int closed = QNetworkReply::RemoteHostClosedError;
    const int corrupted = QNetworkReply::ProtocolFailure;
    const QString ended = QStringLiteral("Data corrupted: the coded body ends before its end");
    for (const QByteArray coding : {"gzip", "deflate"}) {
        const QByteArray named = "Content-Encoding: " + coding;
        QTest::addRow("%s, closed after its headers", coding.constData())
            << S::answer(200, {named}) << closed << QStringLiteral("Connection closed");
        QTest::addRow("%s, Content-Length: 0", coding.constData())
            << S::answer(200, {named, "Content-Length: 0"}) << corrupted << ended;
        QTest::addRow("%s, chunked, only its last chunk", coding.constData())
            << S::answer(200, {named, "Transfer-Encoding: chunked"}, "0\r\n\r\n") << corrupted << ended;
    }
    QTest::newRow("closed after the status line")
        << QByteArray("HTTP/1.1 200 OK\r\n") << closed << QStringLiteral("Connection closed");
    QTest::newRow("chunked, closed before the end of its headers")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n") << closed
        << QStringLiteral("Connection closed");
    QTest::newRow("chunked beside Content-Length: 10")
        << S::answer(200, {"Transfer-Encoding: chunked", "Content-Length: 10"}, S::chunk(generated(70000)) + "0\r\n\r\n")
        << corrupted << QStringLiteral("Data corrupted: both Transfer-Encoding and Content-Length frame the body");
}

// An answer that brought no body (its coding not even begun, its headers
// not even ended) or framed it twice fails with what happened, and the
// target stays as it was.
void tst_RNTransTask::answersWithoutABodyKeepTheTarget()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(QString, errorString);
    WexaTestHttpServer::Route route;
    route.raw = answer;
    m_server->setRoute("/answer", route);
    const QString target = path(QStringLiteral("target.bin"));
    writeFile(target, "old content");

    QVERIFY(m_fx.call("download", {22, m_server->url("/answer").toString(), target}).ok);
    QVERIFY(m_events.waitFor(22, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.names(22, false), (QStringList{"error", "finished"}));
    for (const QString &name : {QStringLiteral("error"), QStringLiteral("finished")}) {
        const QVariantMap e = m_events.last(22, name);
        QCOMPARE(e.value(QStringLiteral("error")).toInt(), code);
        QCOMPARE(e.value(QStringLiteral("errorString")).toString(), errorString);
    }
    QCOMPARE(readFile(target), QByteArray("old content"));
    QCOMPARE(filesInDir(), QStringList{QStringLiteral("target.bin")});
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("network error: %1").arg(code)), 1);
}

void tst_RNTransTask::urlWithAControlCharacter_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("url"); // %1: the server's port
    QTest::addColumn<QString>("errorString");
    const QString host = QString::fromUtf8("http://127.0.0.1\0INJ: 1:%1/file", 31);
    const QString path = QStringLiteral("http://127.0.0.1:%1/file\r\nX-Injected: 1");
    for (const QString &method : {QStringLiteral("download"), QStringLiteral("upload")}) {
        QTest::addRow("%s, NUL in the host", qPrintable(method))
            << method << host << QStringLiteral("invalid URL: Invalid hostname (character '\\u0000' not permitted)");
        QTest::addRow("%s, CR LF in the path", qPrintable(method))
            << method << path << QStringLiteral("invalid URL: Invalid path (character '\\u000d' not permitted)");
    }
}

// A URL that holds a control character is refused with its reason before a
// connection is made: Qt's tolerant reading would fetch
// http://127.0.0.1:PORT/file for the first, another host than the one the
// script gave.
void tst_RNTransTask::urlWithAControlCharacter()
{
    QFETCH(QString, method);
    QFETCH(QString, url);
    QFETCH(QString, errorString);
    m_server->setRoute("/file", generatedRoute(1000));
    const QString file = path(QStringLiteral("target.bin"));
    writeFile(file, "old content");

    QVERIFY(m_fx.call(method.toLatin1().constData(), {23, url.arg(m_server->serverPort()), file}).ok);
    QVERIFY(m_events.waitFor(23, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.names(23, false), (QStringList{"error", "finished"}));
    for (const QString &name : {QStringLiteral("error"), QStringLiteral("finished")}) {
        const QVariantMap e = m_events.last(23, name);
        QCOMPARE(e.value(QStringLiteral("error")).toInt(), int(QNetworkReply::ProtocolUnknownError));
        QCOMPARE(e.value(QStringLiteral("errorString")).toString(), errorString);
    }
    QCOMPARE(m_server->connections(), 0);
    QCOMPARE(readFile(file), QByteArray("old content"));
    QCOMPARE(filesInDir(), QStringList{QStringLiteral("target.bin")});
}

QTEST_MAIN(tst_RNTransTask)
#include "tst_rntranstask.moc"
