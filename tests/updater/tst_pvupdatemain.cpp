// The pvupdate program run as a process: command line, exit codes, the
// single instance and what other processes send it, a silent run without
// an update, silent runs that fail before or in the installation, and
// transfers without end or bound.

#include "archivetestutil.h"
#include "pvupdatetestutil.h"
#include "volazyload.h"
#include "votestsmalldisk.h"

#include <wexatesthttpserver.h>
#include <wexautils.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

class tst_PvUpdateMain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void exitCodes_data();
    void exitCodes();
    void silentWithoutUpdate();
    void secondInstance();
    void installOnlyWithoutDocument();
    void failedRuns_data();
    void failedRuns();
    void stalledTransfers();
    void unboundedDocuments_data();
    void unboundedDocuments();
    void codedPackageStreamed();
    void silentInstalls_data();
    void silentInstalls();
    void laterStartPeers_data();
    void laterStartPeers();
    void noBearerPlugins();
    void concurrentRuns_data();
    void concurrentRuns();
    void killedHolders_data();
    void killedHolders();

private:
    // Starts the program (program, or the test's copy when empty) with
    // args, its key folder, data and log under home (the test's folder
    // when empty), with a file size limit (in blocks of 1024 bytes) when
    // limitBlocks is above 0 and environment's NAME=VALUE entries added
    // (or put in place of those).
    void start(QProcess *process, const QStringList &args, const QString &home = QString(),
               int limitBlocks = 0, const QString &program = QString(),
               const QStringList &environment = QStringList());
    // The running version 1.0 of an install root: a copy of the program
    // with config.ini's text beside it and a file of extraBytes; the
    // program's path.
    QString makeRunningVersion(const QString &root, const QByteArray &config, int extraBytes);
    // Exit code, or -1000 when the program did not end in time.
    int finish(QProcess *process, int timeoutMs = 60000);
    // An update to 2.0 served under prefix, the package laying version.txt
    // and new/added.txt over the running version: the document's address.
    QString serveUpdate(const QByteArray &prefix);
    // An installation at root whose running version 1.0 holds more than
    // the program (a folder lib of many files, as in the field); in
    // expected, what its version 2.0 must hold. The program's path.
    QString makeInstallation(const QString &root, const QString &expected);
    QString homePath(const QString &home) const { return home.isEmpty() ? m_dir->path() : home; }
    QString log(const QString &home = QString()) const;
    // What a failed run leaves: the error in the log, only the expected
    // files in the download folder, and no single-instance lock.
    void verifyFailedRun(const QString &error, const QStringList &downloads,
                         const QString &home = QString());
    // The update folder of the program's data under home.
    QString downloadFolder(const QString &home = QString()) const
    {
        return QDir(homePath(home)).filePath(QStringLiteral("share/vantrel/vantrel/update"));
    }

    QScopedPointer<QTemporaryDir> m_dir;
    QTemporaryDir m_programDir;
    QString m_program;
    WexaTestHttpServer m_http;
    QString m_url;
};

void tst_PvUpdateMain::initTestCase()
{
    // PVUPDATE_TEST_PROGRAM runs the tests against another build of it.
    const QString built = qEnvironmentVariableIsEmpty("PVUPDATE_TEST_PROGRAM")
            ? QStringLiteral(PVUPDATE_PROGRAM) : qEnvironmentVariable("PVUPDATE_TEST_PROGRAM");
    QVERIFY(QFileInfo(built).isExecutable());
    // A copy of the program beside a config.ini that logs every step.
    m_program = m_programDir.filePath(QStringLiteral("pvupdate"));
    QVERIFY(QFile::copy(built, m_program));
    QVERIFY(QFile::setPermissions(m_program, QFile::permissions(built)));
    QFile config(m_programDir.filePath(QStringLiteral("config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[application]\nlocale=en_US\nlog_level=4\n");
    config.close();
    QVERIFY(m_http.listenPlain());
    WexaTestHttpServer::Route route;
    route.body = updateDocument({{"ver", "1.0"}, {"ratio", 100}});
    m_http.setRoute("/current.json", route);
    m_url = m_http.url("/current.json").toString();
}

namespace {

// A folder for one run of the program: its single-instance key folder.
bool makeHome(const QString &home)
{
    const QString run = home + QStringLiteral("/run");
    return QDir().mkpath(run)
            && QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

void tst_PvUpdateMain::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(makeHome(m_dir->path()));
}

void tst_PvUpdateMain::start(QProcess *process, const QStringList &args, const QString &home,
                             int limitBlocks, const QString &program, const QStringList &environment)
{
    const QDir dir(homePath(home));
    const QString run = program.isEmpty() ? m_program : program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each test has its own single-instance key folder, data and log.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("WEXA_DATA_DIR"), dir.filePath(QStringLiteral("wexa")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString &entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process->setProcessEnvironment(env);
    if (limitBlocks > 0) {
        process->start(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"),
                                   QStringLiteral("ulimit -f %1 && exec \"$0\" \"$@\"").arg(limitBlocks),
                                   run} + args);
    } else {
        process->start(run, args);
    }
    QVERIFY(process->waitForStarted());
}

void tst_PvUpdateMain::verifyFailedRun(const QString &error, const QStringList &downloads,
                                       const QString &home)
{
    const QDir dir(homePath(home));
    const QString text = log(home);
    QVERIFY2(text.contains(QStringLiteral("setError: \"") + error), qPrintable(text));
    QCOMPARE(QDir(downloadFolder(home)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             downloads);
    // The program ended in order: its single-instance lock is gone.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("run"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                                  | QDir::Hidden),
             QStringList());
}

int tst_PvUpdateMain::finish(QProcess *process, int timeoutMs)
{
    // The event loop runs meanwhile: the test server answers the program.
    QElapsedTimer clock;
    clock.start();
    while (process->state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
        return -1000;
    }
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2000;
}

QString tst_PvUpdateMain::log(const QString &home) const
{
    QFile file(QDir(homePath(home)).filePath(QStringLiteral("wexa/logs/pvupdate.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void tst_PvUpdateMain::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error"); // a line of standard error
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--log-file <logfile>" << QString();
    QTest::newRow("help names the code of a failed run") << QStringList{"--help"} << 0
            << "  2    the run failed: the update document or the package could not be\n"
               "       fetched (a transfer that receives nothing for 30 s fails too),"
            << QString();
    QTest::newRow("help: a failed silent run ends at once") << QStringList{"--help"} << 0
            << "       read or verified, or the installation failed, the reason on\n"
               "       standard error and in the log; a failed --silent run, which shows\n"
               "       no window (but to offer an update without --autorun), ends at\n"
               "       once,"
            << QString();
    QTest::newRow("help names the update document's bound") << QStringList{"--help"} << 0
            << "an update document may hold 1048576 bytes (1 MiB) at\n"
               "       most: a longer one fails as it comes, \"body too large: more than\n"
               "       1048576 bytes\", and nothing of it is kept"
            << QString();
    QTest::newRow("help names the runs that hold each other off") << QStringList{"--help"} << 0
            << "       says why), and when another run holds the installation (one run\n"
               "       at a time updates an installation, whoever starts it):\n"
               "       \"Install error: Another update of this installation is running\",\n"
               "       or the user's download folder (one run of a user at a time, in\n"
               "       any of the user's sessions):\n"
               "       \"Another update is using the download folder\";\n"
            << QString();
    QTest::newRow("version") << QStringList{"--version"} << 0 << "1.0.0.0" << QString();
    QTest::newRow("unknown option") << QStringList{"--url", "x", "--ver", "1", "--bogus"} << 1 << QString()
                                    << "Unknown option 'bogus'.";
    QTest::newRow("value missing") << QStringList{"--ver", "1", "--url"} << 1 << QString()
                                   << "Missing value after '--url'.";
    const QString needs = QStringLiteral(" (a run without --install needs --url and --ver)\n");
    QTest::newRow("no url") << QStringList{"--ver", "1.0"} << 255 << QString()
                            << "pvupdate: missing --url" + needs;
    QTest::newRow("no ver") << QStringList{"--url", "http://127.0.0.1:1/x"} << 255 << QString()
                            << "pvupdate: missing --ver" + needs;
    QTest::newRow("empty url") << QStringList{"--url=", "--ver", "1.0", "--silent"} << 255 << QString()
                               << "pvupdate: missing --url" + needs;
    QTest::newRow("neither") << QStringList{"--silent"} << 255 << QString()
                             << "pvupdate: missing --url and --ver" + needs;
}

void tst_PvUpdateMain::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QProcess process;
    start(&process, args);
    QCOMPARE(finish(&process), code);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    if (!output.isEmpty())
        QVERIFY2(out.contains(output), qPrintable(out));
    if (!error.isEmpty())
        QVERIFY2(err.contains(error), qPrintable(err));
    if (code == 255) {
        // Nothing happened but the line that says why: no log file, no
        // message.
        QVERIFY(out.isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("wexa/logs/pvupdate.log"))));
    }
}

// A silent run without an update ends by itself, and says so in its log.
void tst_PvUpdateMain::silentWithoutUpdate()
{
    QProcess process;
    start(&process, {QStringLiteral("--url"), m_url, QStringLiteral("--ver"), QStringLiteral("1.0"),
                     QStringLiteral("--silent")});
    QCOMPARE(finish(&process), 0);
    const QString text = log();
    QVERIFY2(text.contains(QLatin1String("check finished: no update")), qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("setError")));
}

// A second start while one runs ends with -1 and hands its arguments over.
void tst_PvUpdateMain::secondInstance()
{
    QProcess first;
    start(&first, {QStringLiteral("--url"), m_url, QStringLiteral("--ver"), QStringLiteral("1.0")});
    // Not silent: the first stays open on "Palvo is already lastest version!".
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QLatin1String("check finished: no update"))
                             || first.state() != QProcess::Running, 60000);
    QCOMPARE(first.state(), QProcess::Running);
    QProcess second;
    start(&second, {QStringLiteral("--url"), m_url, QStringLiteral("--ver"), QStringLiteral("1.0"),
                    QStringLiteral("--silent")});
    QCOMPARE(finish(&second), 255);
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QLatin1String("later start:")), 10000);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

// An install-only run without a stored document shows nothing and ends
// as a failed run.
void tst_PvUpdateMain::installOnlyWithoutDocument()
{
    QProcess process;
    start(&process, {QStringLiteral("--install"), QStringLiteral("--log-file=")});
    QCOMPARE(finish(&process), 2);
    QVERIFY(log().contains(QLatin1String("open update info error:")));
}

void tst_PvUpdateMain::failedRuns_data()
{
    QTest::addColumn<QString>("document"); // what the document route serves
    QTest::addColumn<QString>("package");  // what the package route serves
    QTest::addColumn<QString>("error");    // the start of the dialog's error
    QTest::addColumn<QStringList>("downloads");
    const QStringList profile{"profile"};
    QTest::newRow("document not found") << "404" << "whole" << "Download error: " << QStringList();
    QTest::newRow("document server refuses") << "refused" << "whole" << "Download error: " << QStringList();
    QTest::newRow("document ver \"..\"") << ".." << "whole" << "Load update info error" << profile;
    QTest::newRow("package cut") << "offer" << "cut" << "Download error: Connection closed" << profile;
    QTest::newRow("package refused") << "offer" << "403" << "Download error: " << profile;
    QTest::newRow("package on a full disk") << "offer" << "whole"
            << QStringLiteral("Download error: write file error: ") + QString::fromLocal8Bit(std::strerror(ENOSPC))
            << profile;
    QTest::newRow("package past the file size limit") << "offer" << "whole"
            << QStringLiteral("Download error: write file error: ") + QString::fromLocal8Bit(std::strerror(EFBIG))
            << profile;
}

// A silent run that fails before the installation shows nothing and ends
// at once with 2, the code of every failed run, never with 0, the code of
// "no update" and of a good installation. What a failed download wrote
// goes, and the single-instance lock with the program.
void tst_PvUpdateMain::failedRuns()
{
    QFETCH(QString, document);
    QFETCH(QString, package);
    QFETCH(QString, error);
    QFETCH(QStringList, downloads);
    const QByteArray tag = QTest::currentDataTag();
    const bool fullDisk = tag.contains("full disk");
    QScopedPointer<VoTest::SmallDisk> disk;
    if (fullDisk) {
        disk.reset(new VoTest::SmallDisk(m_dir->filePath(QStringLiteral("share"))));
        if (!disk->ok())
            QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    }
    const QByteArray prefix = "/" + QByteArray::number(qHash(tag));
    WexaTestHttpServer::Route packageRoute;
    packageRoute.generatedSize = 2 * 1024 * 1024;
    if (package == QLatin1String("cut"))
        packageRoute.cutAfter = 100000;
    else if (package == QLatin1String("403"))
        packageRoute.status = 403;
    m_http.setRoute(prefix + "/palvo-2.0.zip", packageRoute);
    WexaTestHttpServer::Route documentRoute;
    documentRoute.body = updateDocument({{"ver", document == QLatin1String("..") ? ".." : "2.0"}, {"ratio", 100},
                                         {"install_url", m_http.url(prefix + "/palvo-2.0.zip").toString()},
                                         {"install_md5", md5Hex("x")}});
    if (document == QLatin1String("404"))
        documentRoute.status = 404;
    m_http.setRoute(prefix + "/update.json", documentRoute);
    QString url = m_http.url(prefix + "/update.json").toString();
    if (document == QLatin1String("refused")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/update.json").arg(closed.serverPort());
        closed.close();
    }

    QProcess process;
    start(&process, {QStringLiteral("--url"), url, QStringLiteral("--ver"), QStringLiteral("1.0"),
                     QStringLiteral("--silent"), QStringLiteral("--autorun")},
          QString(), tag.contains("file size limit") ? 512 : 0);
    QCOMPARE(finish(&process), 2);
    verifyFailedRun(error, downloads);
}

// A server that stops sending in the middle of the document, or of the
// package, without closing: the run ends as after any failed download once
// the transfer has received nothing for 30 s, with an error that says so.
// Both runs go at once, so that the test waits the time once.
void tst_PvUpdateMain::stalledTransfers()
{
    StallingHttpServer stalling(100000, 1000);
    QVERIFY(stalling.listenLocal());
    WexaTestHttpServer::Route route;
    route.body = updateDocument({{"ver", "2.0"}, {"ratio", 100},
                                 {"install_url", stalling.url("/palvo-2.0.zip").toString()},
                                 {"install_md5", md5Hex("x")}});
    m_http.setRoute("/stalling-package.json", route);
    const QString error = QStringLiteral("Download error: no data received for 30 s");
    QTemporaryDir packageHome;
    QVERIFY(makeHome(packageHome.path()));

    QElapsedTimer clock;
    clock.start();
    QProcess documentRun;
    start(&documentRun, {QStringLiteral("--url"), stalling.url("/update.json").toString(), QStringLiteral("--ver"),
                         QStringLiteral("1.0"), QStringLiteral("--silent")});
    QProcess packageRun;
    start(&packageRun, {QStringLiteral("--url"), m_http.url("/stalling-package.json").toString(),
                        QStringLiteral("--ver"), QStringLiteral("1.0"), QStringLiteral("--silent"),
                        QStringLiteral("--autorun")},
          packageHome.path());
    QCOMPARE(finish(&documentRun, 120000), 2);
    QCOMPARE(finish(&packageRun, 60000), 2);
    QVERIFY(clock.elapsed() >= 30000);
    QCOMPARE(stalling.answered(), 2);
    verifyFailedRun(error, QStringList());
    verifyFailedRun(error, QStringList{"profile"}, packageHome.path());
}

namespace {

// The largest resident size of the test's children ended so far (the
// programs it ran), in KiB.
long childrenPeakKiB()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// What a run of the program may take in memory at its peak, in KiB: some
// 70 MiB with the sanitizers, and some 50 MiB for a transfer's buffers (one
// piece of a gzip body of zeros decodes to 16 MiB) and what the allocator
// keeps of them.
const long MaxRunPeakKiB = 192 * 1024;

// The environment of a run whose memory is measured: the address
// sanitizer keeps what is freed in its quarantine, 256 MiB by default,
// which a transfer's buffers would fill; kept small, the peak is the
// program's own.
QStringList measuredEnvironment()
{
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    return {QStringLiteral("ASAN_OPTIONS=%1%2quarantine_size_mb=16")
                    .arg(QString::fromLocal8Bit(options), options.isEmpty() ? QString() : QStringLiteral(":"))};
}

} // namespace

void tst_PvUpdateMain::unboundedDocuments_data()
{
    QTest::addColumn<QByteArray>("raw");     // the answer's head and its first bytes
    QTest::addColumn<QByteArray>("endless"); // then sent again and again (none: the answer ends)
    QTest::addColumn<bool>("earlier");       // an earlier run's document is stored
    const GzipZeros zeros;
    const QByteArray filler(4096, ' ');
    // Some 0.5 MB that decodes to 512 MiB.
    const QByteArray bomb = zeros.whole(511);
    const QList<QByteArray> gzip{"Content-Encoding: gzip"};
    const QList<QByteArray> bombHead{"Content-Encoding: gzip", "Content-Length: " + QByteArray::number(bomb.size())};
    QTest::newRow("no length, no end") << WexaTestHttpServer::answer(200, {}) << filler << false;
    QTest::newRow("chunked, no end") << WexaTestHttpServer::answer(200, {"Transfer-Encoding: chunked"})
                                     << WexaTestHttpServer::chunk(filler) << false;
    QTest::newRow("a length of 1 TB") << WexaTestHttpServer::answer(200, {"Content-Length: 1000000000000"})
                                      << filler << false;
    QTest::newRow("gzip without end") << WexaTestHttpServer::answer(200, gzip) + zeros.start() << zeros.middle()
                                      << false;
    QTest::newRow("gzip of 512 MiB") << WexaTestHttpServer::answer(200, bombHead, bomb) << QByteArray() << false;
    QTest::newRow("chunked, no end, over a stored document")
            << WexaTestHttpServer::answer(200, {"Transfer-Encoding: chunked"}) << WexaTestHttpServer::chunk(filler)
            << true;
    QTest::newRow("gzip of 512 MiB, over a stored document") << WexaTestHttpServer::answer(200, bombHead, bomb)
                                                             << QByteArray() << true;
}

// An update document without end, or larger than any (a length of 1 TB, a
// small gzip body that decodes to gigabytes): the run fails with 2 once
// 1 MiB has come (at once for a length past it), its memory stays flat,
// and nothing of it stays in the data folder; a document an earlier run
// stored is kept as it was. The file size limit keeps a run that would
// write on from filling the disk.
void tst_PvUpdateMain::unboundedDocuments()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, endless);
    QFETCH(bool, earlier);
    QVERIFY(GzipZeros().isValid());
    const QByteArray path = "/" + QByteArray::number(qHash(QByteArray(QTest::currentDataTag()))) + "/update.json";
    WexaTestHttpServer::Route route;
    route.raw = raw;
    route.endless = endless;
    m_http.setRoute(path, route);
    const QByteArray stored = updateDocument({{"ver", "1.0"}, {"ratio", 100}});
    if (earlier) {
        QVERIFY(QDir().mkpath(downloadFolder()));
        QVERIFY(ArchiveTest::writeFile(downloadFolder() + QStringLiteral("/profile"), stored));
    }

    QProcess process;
    start(&process, {QStringLiteral("--url"), m_http.url(path).toString(), QStringLiteral("--ver"),
                     QStringLiteral("1.0"), QStringLiteral("--silent")},
          QString(), 64 * 1024, QString(), measuredEnvironment());
    QCOMPARE(finish(&process), 2);
    const QString error = QStringLiteral("Download error: body too large: more than 1048576 bytes");
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("pvupdate: ") + error + QLatin1Char('\n')), qPrintable(err));
    verifyFailedRun(error, earlier ? QStringList{"profile"} : QStringList());
    if (earlier)
        QCOMPARE(ArchiveTest::readFile(downloadFolder() + QStringLiteral("/profile")), stored);
    QVERIFY2(childrenPeakKiB() < MaxRunPeakKiB, qPrintable(QString::number(childrenPeakKiB())));
}

// A package sent in gzip without end: it is decoded as it comes and goes
// to the disk through a buffer of 1 MiB, so the run's memory stays flat
// until the file size limit ends it; the package file goes, the document
// stays.
void tst_PvUpdateMain::codedPackageStreamed()
{
    const GzipZeros zeros;
    QVERIFY(zeros.isValid());
    WexaTestHttpServer::Route packageRoute;
    packageRoute.raw = WexaTestHttpServer::answer(200, {"Content-Encoding: gzip"}) + zeros.start();
    packageRoute.endless = zeros.middle();
    m_http.setRoute("/coded/palvo-2.0.zip", packageRoute);
    WexaTestHttpServer::Route documentRoute;
    documentRoute.body = updateDocument({{"ver", "2.0"}, {"ratio", 100},
                                         {"install_url", m_http.url("/coded/palvo-2.0.zip").toString()},
                                         {"install_md5", md5Hex("x")}});
    m_http.setRoute("/coded/update.json", documentRoute);

    QProcess process;
    // 64 MiB: the package fails once that much is written.
    start(&process, {QStringLiteral("--url"), m_http.url("/coded/update.json").toString(), QStringLiteral("--ver"),
                     QStringLiteral("1.0"), QStringLiteral("--silent"), QStringLiteral("--autorun")},
          QString(), 64 * 1024, QString(), measuredEnvironment());
    QCOMPARE(finish(&process), 2);
    const QString error = QStringLiteral("Download error: write file error: ")
            + QString::fromLocal8Bit(std::strerror(EFBIG));
    verifyFailedRun(error, QStringList{"profile"});
    QVERIFY2(childrenPeakKiB() < MaxRunPeakKiB, qPrintable(QString::number(childrenPeakKiB())));
}

QString tst_PvUpdateMain::makeRunningVersion(const QString &root, const QByteArray &config, int extraBytes)
{
    const QString running = root + QStringLiteral("/1.0");
    const QString program = running + QStringLiteral("/pvupdate");
    if (!QDir().mkpath(running) || !QFile::copy(m_program, program)
        || !QFile::setPermissions(program, QFile::permissions(m_program))
        || !ArchiveTest::writeFile(running + QStringLiteral("/config.ini"), config)
        || !ArchiveTest::writeFile(running + QStringLiteral("/data.bin"), QByteArray(extraBytes, 'd')))
        return QString();
    return program;
}

void tst_PvUpdateMain::silentInstalls_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error"); // the dialog's error
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("installed") << "none" << QString();
    QTest::newRow("install root full") << "full" << "Install error: Copy file error: " + noSpace;
    QTest::newRow("no inode for a folder") << "inodes" << "Install error: mkpath error: " + noSpace;
    QTest::newRow("past the file size limit") << "limit"
            << "Install error: Copy file error: " + QString::fromLocal8Bit(std::strerror(EFBIG));
    QTest::newRow("failed sync") << "sync" << "Install error: " + QString::fromLocal8Bit(std::strerror(EIO));
    QTest::newRow("digest refused") << "digest" << "invalid package signature";
    QTest::newRow("signature refused") << "signature" << "invalid package signature";
}

// A silent run shows no window. It ends with 0 once it has installed the
// new version; one whose installation fails, or whose package is refused,
// ends at once with 2, the system's reason in the error, on standard error
// and in the log. The install root then keeps the running version alone;
// the single-instance lock goes with the run either way.
void tst_PvUpdateMain::silentInstalls()
{
    QFETCH(QString, failure);
    QFETCH(QString, error);
    const QString root = m_dir->filePath(QStringLiteral("root"));
    // The running version holds more than the program, as in the field.
    const int extra = 2 * 1024 * 1024;
    QScopedPointer<VoTest::SmallDisk> disk;
    if (failure == QLatin1String("full") || failure == QLatin1String("inodes")) {
        const qint64 running = QFileInfo(m_program).size() + extra;
        // Room for the running version alone, or for two of it in 64 inodes.
        QByteArray options = "size=" + QByteArray::number((failure == QLatin1String("full") ? running + 512 * 1024
                                                                                           : 2 * running + 8 * 1024 * 1024)
                                                         / 1024) + "k";
        if (failure == QLatin1String("inodes"))
            options += ",nr_inodes=64";
        disk.reset(new VoTest::SmallDisk(root, options));
        if (!disk->ok())
            QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    }
    QByteArray config("[application]\nlocale=en_US\nlog_level=4\n");
    TestSigningKey key;
    TestSigningKey other;
    if (failure == QLatin1String("signature")) {
        QVERIFY(key.isValid() && other.isValid());
        config += "update_public_key=" + key.publicKeyBase64().toLatin1() + '\n';
    }
    const QString program = makeRunningVersion(root, config, extra);
    QVERIFY(!program.isEmpty());
    QStringList fillers;
    if (failure == QLatin1String("inodes")) {
        // Every inode taken but the five the installation needs before
        // it extracts (the install root's lock file, the copy of the
        // running version: its folder, three files): the extraction's
        // first folder finds none.
        const QString fill = root + QStringLiteral("/fill");
        QVERIFY(QDir().mkpath(fill));
        for (int i = 0;; ++i) {
            QFile file(fill + QStringLiteral("/%1").arg(i));
            if (!file.open(QIODevice::WriteOnly))
                break;
            fillers << file.fileName();
        }
        QVERIFY(fillers.size() > 5);
        for (int i = 0; i < 5; ++i)
            QVERIFY(QFile::remove(fillers.takeLast()));
    }

    const QByteArray tag = QTest::currentDataTag();
    const QByteArray prefix = "/" + QByteArray::number(qHash(tag));
    // A folder first: its item is the extraction's first.
    const QByteArray package = ArchiveTest::zipArchive({{QStringLiteral("new/added.txt"), QByteArray("added by 2.0")},
                                                        {QStringLiteral("version.txt"), QByteArray("2.0")}});
    WexaTestHttpServer::Route packageRoute;
    packageRoute.body = package;
    m_http.setRoute(prefix + "/palvo-2.0.zip", packageRoute);
    QVariantMap document{{"ver", "2.0"}, {"ratio", 100},
                         {"install_url", m_http.url(prefix + "/palvo-2.0.zip").toString()},
                         {"install_md5", failure == QLatin1String("digest") ? md5Hex("x") : md5Hex(package)}};
    if (failure == QLatin1String("signature")) {
        document.insert("install_sha256", sha256Hex(package));
        document.insert("install_sig", other.sign(package));
    }
    WexaTestHttpServer::Route documentRoute;
    documentRoute.body = updateDocument(document);
    m_http.setRoute(prefix + "/update.json", documentRoute);

    QStringList environment;
    if (failure == QLatin1String("sync")) {
        // The program's syncfs() fails as on a disk that reports a
        // write-back error. The preloaded library comes before the
        // sanitizer's runtime, which is told so.
        environment << QStringLiteral("LD_PRELOAD=" PVTESTSYNC_PRELOAD) << QStringLiteral("PVTESTSYNC_FAIL=syncfs")
                    << QStringLiteral("ASAN_OPTIONS=%1:verify_asan_link_order=0")
                               .arg(QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS")));
    }
    QProcess process;
    start(&process, {QStringLiteral("--url"), m_http.url(prefix + "/update.json").toString(), QStringLiteral("--ver"),
                     QStringLiteral("1.0"), QStringLiteral("--silent"), QStringLiteral("--autorun")},
          QString(), failure == QLatin1String("limit") ? 1024 : 0, program, environment);
    if (error.isEmpty()) {
        QCOMPARE(finish(&process), 0);
        const QString text = log();
        QVERIFY2(text.contains(QLatin1String("install success")) && !text.contains(QLatin1String("setError")),
                 qPrintable(text));
        QCOMPARE(ArchiveTest::readFile(root + QStringLiteral("/2.0/version.txt")), QByteArray("2.0"));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"1.0", "2.0"}));
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("run"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                                         | QDir::Hidden),
                 QStringList());
        return;
    }
    QCOMPARE(finish(&process), 2);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("pvupdate: ") + error + QLatin1Char('\n')), qPrintable(err));
    verifyFailedRun(error, QStringList{"palvo-2.0.zip", "profile"});
    QStringList entries{"1.0"};
    if (!fillers.isEmpty())
        entries << "fill";
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
}

void tst_PvUpdateMain::laterStartPeers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("endless");
    // A list of 0x7fffffff items in a message of 4 bytes.
    QTest::newRow("a list of 0x7fffffff items") << QByteArray("\0\0\0\x04\x7f\xff\xff\xff", 8) << false;
    QTest::newRow("nothing sent") << QByteArray() << false;
    QTest::newRow("a message without end") << QByteArray("\xff\xff\xff\xfe", 4) << true;
}

// Another process of the user connects to the running updater's
// single-instance socket and sends what no later start sends: the updater
// closes the connection, says why in its log, runs on and still answers
// a later start.
void tst_PvUpdateMain::laterStartPeers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, endless);
    QProcess first;
    start(&first, {QStringLiteral("--url"), m_url, QStringLiteral("--ver"), QStringLiteral("1.0")});
    // Not silent: the first stays open on "Palvo is already lastest version!".
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QLatin1String("check finished: no update"))
                             || first.state() != QProcess::Running, 60000);
    QCOMPARE(first.state(), QProcess::Running);

    const QByteArray id = QCryptographicHash::hash("pvupdate", QCryptographicHash::Sha1).toHex().left(16);
    QLocalSocket peer;
    qint64 written = 0;
    connect(&peer, &QLocalSocket::bytesWritten, this, [&](qint64 n) {
        written += n;
        // A peer that sends without end keeps a block on its way.
        if (endless && peer.bytesToWrite() == 0)
            peer.write(QByteArray(64 * 1024, '\xff'));
    });
    peer.connectToServer(m_dir->filePath(QStringLiteral("run/wexa-")) + QString::fromLatin1(id));
    QVERIFY(peer.waitForConnected(10000));
    peer.write(bytes);
    if (endless)
        peer.write(QByteArray(64 * 1024, '\xff'));
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QLocalSocket::UnconnectedState || first.state() != QProcess::Running,
                             30000);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(peer.state(), QLocalSocket::UnconnectedState);
    // No more than one message's bytes and what the system buffers.
    QVERIFY2(written < 16 * 1024 * 1024, qPrintable(QString::number(written)));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QLatin1String("single-instance server: ")), 10000);

    QProcess second;
    start(&second, {QStringLiteral("--url"), m_url, QStringLiteral("--ver"), QStringLiteral("1.0"),
                    QStringLiteral("--silent")});
    QCOMPARE(finish(&second), 255);
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QLatin1String("later start:")), 10000);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

// The updater loads none of Qt's bearer plugins (connman, NetworkManager,
// generic: D-Bus with them, a thread polling the interfaces), which it does
// not use: looked at while its first transfer waits for the server.
void tst_PvUpdateMain::noBearerPlugins()
{
    StallingHttpServer stalling(1000, -1);
    QVERIFY(stalling.listenLocal());
    QProcess process;
    start(&process, {QStringLiteral("--url"), stalling.url("/update.json").toString(), QStringLiteral("--ver"),
                     QStringLiteral("1.0"), QStringLiteral("--silent")});
    QTRY_COMPARE_WITH_TIMEOUT(stalling.answered(), 1, 60000);
    const QStringList bearers = voMappedFiles(process.processId(), "/bearer/");
    QVERIFY2(bearers.isEmpty(), qPrintable(bearers.join(QLatin1Char(' '))));
    process.kill();
    process.waitForFinished();
}

QString tst_PvUpdateMain::serveUpdate(const QByteArray &prefix)
{
    const QByteArray package = ArchiveTest::zipArchive({{QStringLiteral("new/added.txt"), QByteArray("added by 2.0")},
                                                        {QStringLiteral("version.txt"), QByteArray("2.0")}});
    WexaTestHttpServer::Route packageRoute;
    packageRoute.body = package;
    m_http.setRoute(prefix + "/palvo-2.0.zip", packageRoute);
    WexaTestHttpServer::Route documentRoute;
    documentRoute.body = updateDocument({{"ver", "2.0"}, {"ratio", 100},
                                         {"install_url", m_http.url(prefix + "/palvo-2.0.zip").toString()},
                                         {"install_md5", md5Hex(package)}});
    m_http.setRoute(prefix + "/update.json", documentRoute);
    return m_http.url(prefix + "/update.json").toString();
}

QString tst_PvUpdateMain::makeInstallation(const QString &root, const QString &expected)
{
    const QString program = makeRunningVersion(root, "[application]\nlocale=en_US\nlog_level=4\n", 100000);
    if (program.isEmpty())
        return QString();
    ArchiveTest::makeTree(root + QStringLiteral("/1.0/lib"), 60, 7, 100000);
    if (!ZUDCopyRecursively(root + QStringLiteral("/1.0"), expected, true)
        || !ArchiveTest::writeFile(expected + QStringLiteral("/new/added.txt"), "added by 2.0")
        || !ArchiveTest::writeFile(expected + QStringLiteral("/version.txt"), "2.0")
        || !ArchiveTest::writeFile(expected + QStringLiteral("/palvo"), QByteArray()))
        return QString();
    return program;
}

void tst_PvUpdateMain::concurrentRuns_data()
{
    QTest::addColumn<bool>("oneUser");
    QTest::newRow("two users") << false;
    QTest::newRow("one user in two sessions") << true;
}

// Two runs of the updater on one installation at once, again and again,
// each with a runtime folder of its own (where the single-instance lock
// lives: they never meet as one instance), as two users of the
// installation start them (each with data of their own), or one user in
// two sessions (one download folder). One run at a time updates the
// installation: each run ends 0 with the new version whole in place, or
// 2 with the reason, on standard error: the installation taken by the
// other user's run, or the user's download folder by the other session's.
// One run ends 0 at least, and the install root then holds the two
// versions alone.
void tst_PvUpdateMain::concurrentRuns()
{
    QFETCH(bool, oneUser);
    const QString url = serveUpdate("/concurrent");
    const QString busy = oneUser ? QStringLiteral("pvupdate: Another update is using the download folder\n")
                                 : QStringLiteral("pvupdate: Install error: Another update of this installation is running\n");
    const int trials = 6;
    int refused = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const QString where = QStringLiteral("trial %1: ").arg(trial);
        const QString base = m_dir->filePath(QStringLiteral("trial%1").arg(trial));
        const QString root = base + QStringLiteral("/root");
        const QString expected = base + QStringLiteral("/expected");
        const QString program = makeInstallation(root, expected);
        QVERIFY(!program.isEmpty());
        QString homes[2];
        QProcess runs[2];
        for (int i = 0; i < 2; ++i) {
            homes[i] = base + (oneUser ? QStringLiteral("/home") : QStringLiteral("/home%1").arg(i));
            const QString run = base + QStringLiteral("/run%1").arg(i);
            QVERIFY(makeHome(homes[i]) && makeHome(run));
            start(&runs[i], {QStringLiteral("--url"), url, QStringLiteral("--ver"), QStringLiteral("1.0"),
                             QStringLiteral("--silent"), QStringLiteral("--autorun")},
                  homes[i], 0, program, {QStringLiteral("XDG_RUNTIME_DIR=") + run + QStringLiteral("/run")});
        }
        int codes[2];
        for (int i = 0; i < 2; ++i)
            codes[i] = finish(&runs[i]);
        for (int i = 0; i < 2; ++i) {
            const QString err = QString::fromLocal8Bit(runs[i].readAllStandardError());
            QVERIFY2(codes[i] == 0 || codes[i] == 2,
                     qPrintable(where + QStringLiteral("exit code %1: %2").arg(codes[i]).arg(err)));
            if (codes[i] == 2) {
                QVERIFY2(err.contains(busy), qPrintable(where + err));
                ++refused;
            }
        }
        QVERIFY2(codes[0] == 0 || codes[1] == 0, qPrintable(where + QStringLiteral("no run installed")));
        QCOMPARE(ArchiveTest::compareTrees(expected, root + QStringLiteral("/2.0")), QStringList());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList({"1.0", "2.0"}));
    }
    qDebug("%d of %d runs refused", refused, 2 * trials);
}

void tst_PvUpdateMain::killedHolders_data()
{
    QTest::addColumn<bool>("oneUser");
    QTest::newRow("the installation, held by another user's run") << false;
    QTest::newRow("the download folder, held by another session's run") << true;
}

// A run that holds the installation (here stopped dead in its sync before
// it puts the new version in place), or the user's download folder (one
// that offers the update and waits for an answer), keeps another run out:
// that one ends 2 at once with the reason and changes nothing. Once the
// holder is killed (SIGKILL), its lock goes with it: the next run installs
// the new version whole.
void tst_PvUpdateMain::killedHolders()
{
    QFETCH(bool, oneUser);
    const QString url = serveUpdate("/killed");
    const QString root = m_dir->filePath(QStringLiteral("root"));
    const QString expected = m_dir->filePath(QStringLiteral("expected"));
    const QString program = makeInstallation(root, expected);
    QVERIFY(!program.isEmpty());
    const QString holderHome = m_dir->filePath(QStringLiteral("holder"));
    const QString otherHome = oneUser ? holderHome : m_dir->filePath(QStringLiteral("other"));
    const QString otherRun = m_dir->filePath(QStringLiteral("other-run"));
    QVERIFY(makeHome(holderHome) && makeHome(otherHome) && makeHome(otherRun));
    const QStringList args{QStringLiteral("--url"), url, QStringLiteral("--ver"), QStringLiteral("1.0")};
    const QStringList silent = args + QStringList{QStringLiteral("--silent"), QStringLiteral("--autorun")};
    const QStringList otherEnvironment{QStringLiteral("XDG_RUNTIME_DIR=") + otherRun + QStringLiteral("/run")};

    QProcess holder;
    if (oneUser) {
        // It offers the update and waits.
        start(&holder, args, holderHome, 0, program);
        QTRY_VERIFY_WITH_TIMEOUT(log(holderHome).contains(QLatin1String("check finished: update to"))
                                 || holder.state() != QProcess::Running, 60000);
    } else {
        // Its syncfs() never returns.
        start(&holder, silent, holderHome, 0, program,
              {QStringLiteral("LD_PRELOAD=" PVTESTSYNC_PRELOAD), QStringLiteral("PVTESTSYNC_FAIL=syncfs-hangs"),
               QStringLiteral("ASAN_OPTIONS=%1:verify_asan_link_order=0")
                       .arg(QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS")))});
        QTRY_VERIFY_WITH_TIMEOUT(log(holderHome).contains(QLatin1String("install progress: 100"))
                                 || holder.state() != QProcess::Running, 60000);
    }
    QCOMPARE(holder.state(), QProcess::Running);

    QProcess refused;
    start(&refused, silent, otherHome, 0, program, otherEnvironment);
    QCOMPARE(finish(&refused), 2);
    const QString err = QString::fromLocal8Bit(refused.readAllStandardError());
    const QString reason = oneUser ? QStringLiteral("pvupdate: Another update is using the download folder\n")
                                   : QStringLiteral("pvupdate: Install error: Another update of this installation is running\n");
    QVERIFY2(err.contains(reason), qPrintable(err));
    QCOMPARE(holder.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/2.0")));
    if (oneUser) {
        // The holder's document is where it left it; no package came.
        QCOMPARE(QDir(downloadFolder(holderHome)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"profile"});
    }

    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
    QProcess next;
    start(&next, silent, otherHome, 0, program, otherEnvironment);
    QCOMPARE(finish(&next), 0);
    QCOMPARE(ArchiveTest::compareTrees(expected, root + QStringLiteral("/2.0")), QStringList());
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"1.0", "2.0"}));
}

int main(int argc, char **argv)
{
    // Before any thread exists: the small disk is mounted in this
    // process's own mount namespace (the programs it starts share it), and
    // vanishes with it.
    if (::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    QCoreApplication app(argc, argv);
    tst_PvUpdateMain test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pvupdatemain.moc"
