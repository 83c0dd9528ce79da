// A forced end of wexa-host while an extracted item is being copied into a
// file in place (in a folder that refuses new entries): the end waits for
// the copy, says so, and the file is whole. The host runs a script of the
// file manager as a user without root's rights; the thread that copies is
// held in the middle of the copy (ptrace) until the forced end is seen
// waiting, so that every end comes inside the copy.

#include "archivetestutil.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ArchiveTest;
using namespace VoTest;

namespace {

// The item: sparse in its tarball, decoded into the temporary folder, then
// copied into the file. Its copy takes a tenth of a second or more: the
// thread is held within a millisecond of its first MiB.
const qint64 kItemSize = qint64(512) << 20;
// The host's time-out in the rows that do not end it by a signal: the
// item's data must be decoded and its copy begun by then.
const int kTimeout = 60;
const QByteArray kOld("the old data of the file, a line\n");

// The thread of process pid named name, or -1.
pid_t threadNamed(qint64 pid, const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return pid_t(id.toInt());
    }
    return -1;
}

// True when the file holds size zero bytes and nothing else.
bool wholeZeros(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    const QByteArray zeros(1 << 20, '\0');
    for (;;) {
        const QByteArray chunk = file.read(zeros.size());
        if (chunk.isEmpty())
            return file.atEnd();
        if (chunk != zeros.left(chunk.size()))
            return false;
    }
}

// One thread of another process stopped where it is (a tracer's stop),
// let go again when this object goes. The other threads run on.
class HeldThread
{
public:
    bool hold(pid_t tid)
    {
        if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
            return false;
        m_tid = tid;
        int status = 0;
        return ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 && ::waitpid(tid, &status, __WALL) == tid
            && WIFSTOPPED(status);
    }
    void release()
    {
        if (m_tid > 0)
            ::ptrace(PTRACE_DETACH, m_tid, nullptr, nullptr);
        m_tid = -1;
    }
    ~HeldThread() { release(); }

private:
    pid_t m_tid = -1;
};

} // namespace

class tst_RCTQ7zArchiveEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void forcedEndInCopy_data();
    void forcedEndInCopy();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }

    QTemporaryDir m_dir;
    QString m_archive;
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (::geteuid() != 0)
        QSKIP("the host runs as another user, and is held by a tracer, as root only");
    for (const char *tool : {"tar", "setpriv"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is not installed (scripts/packages.txt lists it)").arg(QLatin1String(tool))));
    }
    QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    const QString source = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(source + "/ro"));
    QFile item(source + "/ro/w.txt");
    QVERIFY(item.open(QIODevice::WriteOnly) && item.resize(kItemSize));
    item.close();
    m_archive = m_dir.filePath(QStringLiteral("large.tar"));
    QVERIFY(run("tar", {"--sparse", "-cf", m_archive, "-C", source, "ro/w.txt"}));
    QVERIFY(QFile::remove(source + "/ro/w.txt"));
}

void tst_RCTQ7zArchiveEnd::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), 0755), 0);
}

void tst_RCTQ7zArchiveEnd::forcedEndInCopy_data()
{
    // "time-out": the host's; "second signal": SIGTERM twice; "grace":
    // SIGTERM once, and the orderly end waits for the copy past its grace.
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("line"); // how the host says the end came
    QTest::newRow("time-out") << "time-out" << 124 << QByteArray("wexa-host: the run did not stop; exiting\n");
    QTest::newRow("second signal") << "second signal" << 128 + SIGTERM << QByteArray("wexa-host: SIGTERM again; exiting\n");
    QTest::newRow("orderly end past its grace") << "grace" << 128 + SIGTERM
                                                << QByteArray("wexa-host: the run did not stop; exiting\n");
}

// The file is given the item's data in place, by a copy of 512 MiB; the host
// is ended by force in the middle of it. The end waits for the copy (the
// host's line names the file), the file holds the whole item, and the
// temporary folder is empty.
void tst_RCTQ7zArchiveEnd::forcedEndInCopy()
{
    QFETCH(QString, end);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, line);
    const QString ro = path("out/ro");
    const QString file = ro + "/w.txt";
    QVERIFY(writeFile(file, kOld));
    QVERIFY(giveTo(file, childUid(), 0644));
    QVERIFY(giveTo(ro, childUid(), 0555));
    for (const char *folder : {"tmp", "runtime"}) {
        QVERIFY(QDir().mkpath(path(QLatin1String(folder))));
        QVERIFY(giveTo(path(QLatin1String(folder)), childUid(), 0700));
    }

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), path("tmp"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    host.setProcessEnvironment(environment);
    host.setWorkingDirectory(path("tmp"));
    const QString timeout = QString::number(end == QLatin1String("time-out") ? kTimeout : 600);
    const QString id = QString::number(childUid());
    host.start(QStringLiteral("setpriv"),
               {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", QStringLiteral(WEXA_HOST_PROGRAM), "--load",
                "vomod", "--timeout", timeout, QStringLiteral(ARCHIVE_SCRIPTS "/extract_wait.js"), m_archive, path("out")});
    QVERIFY(host.waitForStarted());
    QByteArray err;
    const auto hostSaid = [&](const QByteArray &text) {
        return QTest::qWaitFor([&] {
            err += host.readAllStandardError();
            return err.contains(text) || host.state() != QProcess::Running;
        }, 120000) && err.contains(text);
    };

    // The copy has begun once the file grows; its thread is held there.
    QElapsedTimer waited;
    waited.start();
    qint64 size = 0;
    while (host.state() == QProcess::Running && waited.elapsed() < 240000) {
        size = statOf(file).st_size;
        if (size > (qint64(1) << 20))
            break;
        ::usleep(500);
        err += host.readAllStandardError();
    }
    const pid_t copying = threadNamed(host.processId(), "filemgr-extract");
    HeldThread held;
    QVERIFY2(copying > 0 && held.hold(copying), qPrintable(QString::fromUtf8(err) + qt_error_string(errno)));
    size = statOf(file).st_size;
    QVERIFY2(size > (qint64(1) << 20) && size < kItemSize, qPrintable(QString::number(size)));

    if (end != QLatin1String("time-out")) {
        QCOMPARE(::kill(pid_t(host.processId()), SIGTERM), 0);
        QVERIFY2(hostSaid("wexa-host: SIGTERM; ending the run\n"), err.constData());
        if (end == QLatin1String("second signal"))
            QCOMPARE(::kill(pid_t(host.processId()), SIGTERM), 0);
    }
    const QByteArray waiting = "wexa-host: waiting for the copy into " + QFile::encodeName(file) + " to end\n";
    QVERIFY2(hostSaid(waiting), err.constData());
    QVERIFY2(err.contains(line), err.constData());
    // The end waits: the host is there, and the file as the copy left it.
    QVERIFY(host.state() == QProcess::Running);
    QCOMPARE(qint64(statOf(file).st_size), size);

    held.release();
    QVERIFY(host.waitForFinished(240000));
    err += host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == exitCode, err.constData());
    QVERIFY2(wholeZeros(file, kItemSize), qPrintable(QString::number(statOf(file).st_size)));
    QCOMPARE(listTree(path("tmp")), QStringList());
    QCOMPARE(listTree(path("out")), (QStringList{"ro/", "ro/w.txt"}));
    QVERIFY(QFile::remove(file));
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveEnd)
#include "tst_rctq7zarchiveend.moc"
