// The file manager's extractions in wexa-host under a process limit
// (`prlimit --nproc`), the host run as a user of the test's own: a thread
// the system refuses (the file manager's worker, the archive kit's pass,
// the codec's own) fails the extraction at once, with an event and a
// warning that give the system's reason, and the run goes on and ends in
// order with the script's code, leaving nothing behind; a later extraction
// asks for the thread again. Archives are made with the 7-Zip tool at test
// time. The limits are counted from the threads the host has when its
// script runs, measured once.

#include "votestprocesslimit.h"
#include "wexatestkit.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sched.h>
#include <unistd.h>

namespace {

// Bound of every wait for a state that must come; the host's own time-out
// ends a run that hangs.
constexpr int Timeout = 120000;
const char HostTimeout[] = "60";
// A process limit with room for every thread of a run.
constexpr int Lifted = 4096;
const char Script[] = SERVICES_SCRIPTS "/extract_limited.js";

const QString Refused = QStringLiteral("cannot start a thread: Resource temporarily unavailable");

QString sevenZip()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("7z"));
    return tool.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("7zz")) : tool;
}

// Runs the 7-Zip tool in folder; false (with its output logged) unless it
// exits with 0.
bool sevenZipIn(const QString &folder, const QStringList &args)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(sevenZip(), QStringList{QStringLiteral("-bd")} + args);
    if (tool.waitForFinished(Timeout) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        return true;
    qWarning() << "7-Zip failed:" << args << tool.readAll();
    return false;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits for process to end; one that has not ended by the bound is killed.
// Whether it ended by itself.
bool endedInTime(QProcess &process)
{
    if (process.waitForFinished(Timeout))
        return true;
    process.kill();
    process.waitForFinished();
    return false;
}

// The CPUs this process may run on: the codec decodes bzip2 on threads of
// its own only with two or more.
int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

} // namespace

class tst_RNExtractLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refusedThread_data();
    void refusedThread();
    void laterExtractionRuns_data();
    void laterExtractionRuns();

private:
    // A folder of one run, the user's own: HOME, and TMPDIR below it.
    struct RunFolder
    {
        QTemporaryDir dir;
        QString temp() const { return dir.filePath(QStringLiteral("tmp")); }
        QString out() const { return dir.filePath(QStringLiteral("out")); }
    };
    bool prepare(RunFolder *run) const;
    // Starts the host as the test's user under limit (and a hard limit of
    // hard), running the script with args.
    void start(QProcess *host, const RunFolder &run, int limit, const QStringList &args, int hard = 0) const;
    // What went wrong with what a run left (the user's processes, the
    // temporary folder, the files in out, which must be those of the
    // sources when extracted is set, else none); empty when nothing did.
    QString leftBehind(const RunFolder &run, const QString &archive, bool extracted) const;
    QString archive(const QString &name) const { return m_files.filePath(name); }

    QTemporaryDir m_files; // the archives, and their sources below src/
    uid_t m_uid = 0;
    int m_threads = 0; // the host's threads when its script runs
};

void tst_RNExtractLimits::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run the host as another user");
    for (const char *tool : {"setpriv", "prlimit"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is not installed (util-linux has it)").arg(QLatin1String(tool))));
    }
    if (sevenZip().isEmpty())
        QSKIP("the 7-Zip tool is not installed");
    m_uid = VoTest::ownUid(40000);
    QVERIFY2(VoTest::processesOf(m_uid).isEmpty(), "the test's user runs a process");

    // The test's user reads the archives.
    QVERIFY(m_files.isValid());
    QVERIFY(QFile::setPermissions(m_files.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                      | QFileDevice::ExeOther));
    const QString src = m_files.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkdir(src));
    QByteArray bytes(3000, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char &byte : bytes) {
        seed = seed * 1103515245 + 12345;
        byte = char(seed >> 24);
    }
    QVERIFY(writeFile(src + QStringLiteral("/a.bin"), bytes));
    QVERIFY(writeFile(src + QStringLiteral("/b.txt"), "hello\n"));
    // Two bzip2 blocks and more (900 kB each): words, compressible.
    QByteArray words;
    for (int i = 0; words.size() < 2 << 20; ++i)
        words += QByteArray::number(quint32(i) * 7919u % 100003u, 36) + (i % 13 ? ' ' : '\n');
    QVERIFY(writeFile(src + QStringLiteral("/words.txt"), words));
    QVERIFY(sevenZipIn(src, {"a", "-tzip", m_files.filePath("a.zip"), "a.bin", "b.txt"}));
    QVERIFY(sevenZipIn(src, {"a", "-t7z", m_files.filePath("a.7z"), "a.bin", "b.txt"}));
    QVERIFY(sevenZipIn(src, {"a", "-ttar", m_files.filePath("a.tar"), "a.bin", "b.txt"}));
    QVERIFY(sevenZipIn(m_files.path(), {"a", "-tgzip", m_files.filePath("a.tgz"), "a.tar"}));
    QVERIFY(QFile::remove(m_files.filePath("a.tar")));
    QVERIFY(sevenZipIn(src, {"a", "-t7z", "-m0=BZip2", m_files.filePath("words.7z"), "words.txt"}));
    QVERIFY(sevenZipIn(src, {"a", "-ttar", m_files.filePath("words.tar"), "words.txt"}));
    QVERIFY(sevenZipIn(m_files.path(), {"a", "-tbzip2", m_files.filePath("words.tar.bz2"), "words.tar"}));
    QVERIFY(QFile::remove(m_files.filePath("words.tar")));

    // The host's threads once its script runs, with room for more.
    RunFolder run;
    QVERIFY(prepare(&run));
    const QString go = run.dir.filePath(QStringLiteral("go"));
    QProcess host;
    start(&host, run, Lifted, {QStringLiteral("wait"), go});
    QByteArray out;
    QVERIFY(WexaTestKit::waitFor([&] {
        out += host.readAllStandardOutput();
        return out.contains("ready\n") || host.state() == QProcess::NotRunning;
    }, Timeout));
    QVERIFY2(out == "ready\n", host.readAllStandardError().constData());
    m_threads = QDir(QStringLiteral("/proc/%1/task").arg(host.processId()))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .size();
    QVERIFY(writeFile(go, QByteArray()));
    QVERIFY(endedInTime(host));
    QCOMPARE(host.exitCode(), 5);
    QVERIFY(m_threads > 1);
    qInfo("the host runs its script with %d threads", m_threads);
}

bool tst_RNExtractLimits::prepare(RunFolder *run) const
{
    if (!run->dir.isValid() || !QDir().mkdir(run->temp()))
        return false;
    for (const QString &path : {run->dir.path(), run->temp()}) {
        if (::chown(QFile::encodeName(path).constData(), m_uid, m_uid) != 0)
            return false;
    }
    return true;
}

void tst_RNExtractLimits::start(QProcess *host, const RunFolder &run, int limit, const QStringList &args,
                                int hard) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("HOME"), run.dir.path());
    environment.insert(QStringLiteral("TMPDIR"), run.temp());
    host->setProcessEnvironment(environment);
    const QStringList command = VoTest::underProcessLimit(
        m_uid, limit,
        QStringList{QStringLiteral(WEXA_HOST_PROGRAM), QStringLiteral("--load"), QStringLiteral("vomod"),
                    QStringLiteral("--timeout"), QString::fromLatin1(HostTimeout), QString::fromLatin1(Script)}
            + args,
        hard);
    host->start(command.first(), command.mid(1));
}

QString tst_RNExtractLimits::leftBehind(const RunFolder &run, const QString &archive, bool extracted) const
{
    if (!WexaTestKit::waitFor([this] { return VoTest::processesOf(m_uid).isEmpty(); }, Timeout))
        return QStringLiteral("a process of the user is left");
    if (!VoTest::leftIn(run.temp()).isEmpty())
        return QStringLiteral("left in the temporary folder: ") + VoTest::leftIn(run.temp());
    if (!extracted)
        return VoTest::leftIn(run.out()).isEmpty() ? QString() : QStringLiteral("left: ") + VoTest::leftIn(run.out());
    const QStringList names = archive.startsWith(QLatin1String("words"))
                                  ? QStringList{QStringLiteral("words.txt")}
                                  : QStringList{QStringLiteral("a.bin"), QStringLiteral("b.txt")};
    const QStringList found = QDir(run.out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot, QDir::Name);
    if (found != names)
        return QStringLiteral("extracted: ") + found.join(QLatin1Char(' '));
    for (const QString &name : names) {
        if (readFile(run.out() + QLatin1Char('/') + name) != readFile(m_files.filePath("src/" + name)))
            return name + QStringLiteral(" is not whole");
    }
    return QString();
}

void tst_RNExtractLimits::refusedThread_data()
{
    QTest::addColumn<QString>("archive");
    // Threads the host may start over those it has when its script runs.
    QTest::addColumn<int>("spare");
    // The extraction's last event: "finished" (result false with a reason)
    // or "error" (the archive did not open); empty errorString: extracted.
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("errorString");
    // The warning, %1 the target folder, %2 the archive; empty for none.
    QTest::addColumn<QString>("warning");

    const QString finished = QStringLiteral("finished");
    const QString worker = QStringLiteral("W/filemgr: extract 1: ") + Refused;
    QTest::newRow("no worker, zip") << QStringLiteral("a.zip") << 0 << finished << Refused << worker;
    QTest::newRow("no worker, 7z") << QStringLiteral("a.7z") << 0 << finished << Refused << worker;
    // The kit decodes on a pass thread of its own, for every format.
    const QString item = QStringLiteral("extract item error: ") + Refused;
    const QString pass = QStringLiteral("W/qt: extract item error: %1/a.bin ") + Refused;
    QTest::newRow("no pass, 7z") << QStringLiteral("a.7z") << 1 << finished << item << pass;
    QTest::newRow("no pass, zip") << QStringLiteral("a.zip") << 1 << finished << item << pass;
    // A compressed tarball's tarball is unpacked as it opens, on the
    // script's thread: not opened, rather than opened as the .gz.
    QTest::newRow("no pass at the open, tar.gz") << QStringLiteral("a.tgz") << 0 << QStringLiteral("error") << Refused
                                                 << QStringLiteral("W/qt: archive open error: %2 ") + Refused;
    // A .tar.bz2's tarball likewise, its bzip2 decoded on the codec's own
    // threads: a thread the system refused at the open, the pass's or the
    // codec's, is named so.
    QTest::newRow("no pass at the open, tar.bz2") << QStringLiteral("words.tar.bz2") << 0 << QStringLiteral("error")
                                                  << Refused << QStringLiteral("W/qt: archive open error: %2 ") + Refused;
    QTest::newRow("no codec thread at the open, tar.bz2")
        << QStringLiteral("words.tar.bz2") << 1 << QStringLiteral("error") << Refused
        << QStringLiteral("W/qt: archive open error: %2 ") + Refused;
    // The codec decodes bzip2 on threads of its own besides the pass.
    QTest::newRow("no codec thread, bzip2 7z")
        << QStringLiteral("words.7z") << 2 << finished
        << QStringLiteral("extract item error: Resource temporarily unavailable")
        << QStringLiteral("W/qt: extract item error: %1/words.txt Resource temporarily unavailable");
    for (const char *name : {"a.zip", "a.7z", "a.tgz", "words.7z", "words.tar.bz2"}) {
        QTest::newRow(qPrintable(QStringLiteral("room, ") + QLatin1String(name)))
            << QString::fromLatin1(name) << 16 << finished << QString() << QString();
    }
}

// Under a process limit that leaves the host no room for one of the threads
// an extraction takes, the extraction fails at once with the system's
// reason in its event and in a warning, and the run ends with the script's
// code; with room it extracts.
void tst_RNExtractLimits::refusedThread()
{
    QFETCH(QString, archive);
    QFETCH(int, spare);
    QFETCH(QString, event);
    QFETCH(QString, errorString);
    QFETCH(QString, warning);
    if (archive.startsWith(QLatin1String("words")) && spare < 16 && usableCpus() < 2)
        QSKIP("the codec decodes bzip2 on its own threads only with two CPUs or more");
    RunFolder run;
    QVERIFY(prepare(&run));
    QProcess host;
    start(&host, run, m_threads + spare, {this->archive(archive), run.out()});
    QVERIFY(endedInTime(host));
    const QByteArray out = host.readAllStandardOutput();
    const QByteArray err = host.readAllStandardError();
    const QString context = QString::fromUtf8(out + err);
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 5,
             qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + context));

    const QList<QByteArray> lines = out.trimmed().split('\n');
    QVERIFY2(lines.size() == 1, qPrintable(context));
    const QJsonObject body = QJsonDocument::fromJson(lines.first()).object();
    QVERIFY2(body.value("event").toString() == event && body.value("taskId").toInt() == 1, qPrintable(context));
    if (event == QLatin1String("error")) {
        QCOMPARE(body.value("error").toInt(), -1);
    } else {
        QVERIFY2(body.value("result").toBool() == errorString.isEmpty(), qPrintable(context));
    }
    QCOMPARE(body.value("errorString").toString(), errorString);
    if (!warning.isEmpty()) {
        const QString line = QString(warning)
                                 .replace(QLatin1String("%1"), run.out())
                                 .replace(QLatin1String("%2"), this->archive(archive))
                             + QLatin1Char('\n');
        QVERIFY2(err.contains(line.toUtf8()), qPrintable(line + context));
    }
    QVERIFY2(!err.contains("pending extract"), qPrintable(context));
    const QString left = leftBehind(run, archive, errorString.isEmpty());
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void tst_RNExtractLimits::laterExtractionRuns_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("spare");
    QTest::addColumn<QString>("errorString");
    QTest::newRow("no worker, zip") << QStringLiteral("a.zip") << 0 << Refused;
    QTest::newRow("no pass, 7z") << QStringLiteral("a.7z") << 1 << QStringLiteral("extract item error: ") + Refused;
}

// An extraction the system refused a thread leaves nothing that holds the
// next one back: once the limit is lifted, the next extraction of the run
// asks for the thread again and extracts.
void tst_RNExtractLimits::laterExtractionRuns()
{
    QFETCH(QString, archive);
    QFETCH(int, spare);
    QFETCH(QString, errorString);
    RunFolder run;
    QVERIFY(prepare(&run));
    const QString again = run.dir.filePath(QStringLiteral("again"));
    QProcess host;
    start(&host, run, m_threads + spare, {this->archive(archive), run.out(), again}, Lifted);
    const auto stop = qScopeGuard([&host] {
        host.kill();
        host.waitForFinished();
    });
    QByteArray out;
    QVERIFY(WexaTestKit::waitFor([&] {
        out += host.readAllStandardOutput();
        return out.contains('\n') || host.state() == QProcess::NotRunning;
    }, Timeout));
    QJsonObject body = QJsonDocument::fromJson(out.trimmed()).object();
    QVERIFY2(body.value("event").toString() == QLatin1String("finished") && body.value("taskId").toInt() == 1
                 && body.value("errorString").toString() == errorString,
             qPrintable(QString::fromUtf8(out + host.readAllStandardError())));

    // Only a process of the user may raise its soft limit without the
    // capability.
    const QStringList lift = VoTest::asUser(m_uid, {QStringLiteral("prlimit"), QStringLiteral("--pid"),
                                                    QString::number(host.processId()),
                                                    QStringLiteral("--nproc=%1:").arg(Lifted)});
    QCOMPARE(QProcess::execute(lift.first(), lift.mid(1)), 0);
    QVERIFY(writeFile(again, QByteArray()));
    QVERIFY(endedInTime(host));
    out += host.readAllStandardOutput();
    const QByteArray err = host.readAllStandardError();
    const QString context = QString::fromUtf8(out + err);
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 5, qPrintable(context));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QVERIFY2(lines.size() == 2, qPrintable(context));
    body = QJsonDocument::fromJson(lines.last()).object();
    QVERIFY2(body.value("event").toString() == QLatin1String("finished") && body.value("taskId").toInt() == 2
                 && body.value("result").toBool() && !body.contains("errorString"),
             qPrintable(context));
    const QString left = leftBehind(run, archive, true);
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

QTEST_GUILESS_MAIN(tst_RNExtractLimits)
#include "tst_rnextractlimits.moc"
