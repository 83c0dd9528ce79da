// The pvupdate program run as a process: command line, exit codes, the
// single instance, a silent run without an update and silent runs that
// fail before the installation.

#include "pvupdatetestutil.h"
#include "volazyload.h"
#include "votestsmalldisk.h"

#include <wexatesthttpserver.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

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
    void noBearerPlugins();

private:
    // Starts the program with args, its key folder, data and log under
    // home (the test's folder when empty), with a file size limit (in
    // blocks of 1024 bytes) when limitBlocks is above 0.
    void start(QProcess *process, const QStringList &args, const QString &home = QString(),
               int limitBlocks = 0);
    // Exit code, or -1000 when the program did not end in time.
    int finish(QProcess *process, int timeoutMs = 60000);
    QString homePath(const QString &home) const { return home.isEmpty() ? m_dir->path() : home; }
    QString log(const QString &home = QString()) const;
    // What a failed run leaves: the error in the log, only the expected
    // files in the download folder, and no single-instance lock.
    void verifyFailedRun(const QString &error, const QStringList &downloads,
                         const QString &home = QString());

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
                             int limitBlocks)
{
    const QDir dir(homePath(home));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each test has its own single-instance key folder, data and log.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("WEXA_DATA_DIR"), dir.filePath(QStringLiteral("wexa")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    if (limitBlocks > 0) {
        process->start(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"),
                                   QStringLiteral("ulimit -f %1 && exec \"$0\" \"$@\"").arg(limitBlocks),
                                   m_program} + args);
    } else {
        process->start(m_program, args);
    }
    QVERIFY(process->waitForStarted());
}

void tst_PvUpdateMain::verifyFailedRun(const QString &error, const QStringList &downloads,
                                       const QString &home)
{
    const QDir dir(homePath(home));
    const QString text = log(home);
    QVERIFY2(text.contains(QStringLiteral("setError: \"") + error), qPrintable(text));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("share/vantrel/vantrel/update")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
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
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--log-file <logfile>";
    QTest::newRow("help names the code of a failed run") << QStringList{"--help"} << 0
            << "  2    the run failed: the update document or the package could not be\n"
               "       fetched (a transfer that receives nothing for 30 s fails too),";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "1.0.0.0";
    QTest::newRow("unknown option") << QStringList{"--url", "x", "--ver", "1", "--bogus"} << 1 << QString();
    QTest::newRow("value missing") << QStringList{"--ver", "1", "--url"} << 1 << QString();
    QTest::newRow("no url") << QStringList{"--ver", "1.0"} << 255 << QString();
    QTest::newRow("no ver") << QStringList{"--url", "http://127.0.0.1:1/x"} << 255 << QString();
    QTest::newRow("empty url") << QStringList{"--url=", "--ver", "1.0", "--silent"} << 255 << QString();
}

void tst_PvUpdateMain::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, output);
    QProcess process;
    start(&process, args);
    QCOMPARE(finish(&process), code);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (!output.isEmpty())
        QVERIFY2(out.contains(output), qPrintable(out));
    if (code == 255) {
        // Nothing happened: no log file, no message.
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
