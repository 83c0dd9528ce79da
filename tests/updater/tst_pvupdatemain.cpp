// The pvupdate program run as a process: command line, exit codes, the
// single instance and a silent run without an update.

#include "pvupdatetestutil.h"

#include <wexatesthttpserver.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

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

private:
    void start(QProcess *process, const QStringList &args);
    // Exit code, or -1000 when the program did not end in time.
    int finish(QProcess *process, int timeoutMs = 60000);
    QString log() const;

    QScopedPointer<QTemporaryDir> m_dir;
    QTemporaryDir m_programDir;
    QString m_program;
    WexaTestHttpServer m_http;
    QString m_url;
};

void tst_PvUpdateMain::initTestCase()
{
    QVERIFY(QFileInfo(QLatin1String(PVUPDATE_PROGRAM)).isExecutable());
    // A copy of the program beside a config.ini that logs every step.
    m_program = m_programDir.filePath(QStringLiteral("pvupdate"));
    QVERIFY(QFile::copy(QLatin1String(PVUPDATE_PROGRAM), m_program));
    QVERIFY(QFile::setPermissions(m_program, QFile::permissions(QLatin1String(PVUPDATE_PROGRAM))));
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

void tst_PvUpdateMain::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    const QString run = m_dir->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(run));
    QVERIFY(QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void tst_PvUpdateMain::start(QProcess *process, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each test has its own single-instance key folder, data and log.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("WEXA_DATA_DIR"), m_dir->filePath(QStringLiteral("wexa")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->start(m_program, args);
    QVERIFY(process->waitForStarted());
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

QString tst_PvUpdateMain::log() const
{
    QFile file(m_dir->filePath(QStringLiteral("wexa/logs/pvupdate.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void tst_PvUpdateMain::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--log-file <logfile>";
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

// An install-only run without a stored document shows nothing and ends.
void tst_PvUpdateMain::installOnlyWithoutDocument()
{
    QProcess process;
    start(&process, {QStringLiteral("--install"), QStringLiteral("--log-file=")});
    QCOMPARE(finish(&process), 0);
    QVERIFY(log().contains(QLatin1String("open update info error:")));
}

QTEST_GUILESS_MAIN(tst_PvUpdateMain)
#include "tst_pvupdatemain.moc"
