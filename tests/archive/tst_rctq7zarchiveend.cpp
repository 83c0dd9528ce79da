// A copy of an extracted item into a file in place (in a folder that
// refuses new entries) stops: stopExtract during it ends the run false,
// "stopped", and a forced end of wexa-host ends it too, waiting only for
// the file's old content to go back; either way the file is byte for byte
// as it was. The host runs a script of the file manager as a user without
// root's rights; the thread that copies is held in the middle of the copy
// (ptrace) until the stop or the forced end is on its way, so that every
// end comes inside the copy.

#include "archivetestutil.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ArchiveTest;
using namespace VoTest;

namespace {

// The item: sparse in its tarball, decoded into the temporary folder, then
// copied into the file. Its copy takes a tenth of a second or more: the
// thread is held within a millisecond of its first MiB.
const qint64 kItemSize = qint64(512) << 20;
// The host's time-out where no signal ends it: the item's data must be
// decoded and its copy begun by then (a few seconds in a sanitizer build
// on a loaded machine).
const int kTimeout = 40;
// The user's file: a few MiB, so that putting it back takes a few turns of
// the copy.
const QByteArray kOld = numbersCsv(3 << 20, 11);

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
    // Once its process is killed: the thread, traced, waits for this
    // tracer to take its end, and its process's end waits for it.
    bool reapKilled()
    {
        int status = 0;
        const bool reaped = m_tid > 0 && ::waitpid(m_tid, &status, __WALL) == m_tid && WIFSIGNALED(status);
        m_tid = -1;
        return reaped;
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

    void stopInCopy();
    void timeOutInCopy();
    void signalsInCopy_data();
    void signalsInCopy();
    void killInCopy();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }
    // The user's file ro/w.txt in out, in a folder without write permission,
    // and the host's temporary and runtime folders, all the child's.
    bool makeScene();
    // Starts the host as the child's user on script with the archive, out
    // and more arguments, and holds the extraction's thread once its copy
    // into ro/w.txt has begun; false (and *err says why) when it could not.
    bool startHeldInCopy(QProcess *host, HeldThread *held, const QString &script, int timeout,
                         const QStringList &more, QByteArray *err);
    // The file is the user's as it was, and nothing else is left.
    void checkUntouched();
    // Ends the host by force (end: as the rows of signalsInCopy say, or
    // "time-out") while its copy is held; see signalsInCopy.
    void endInCopy(const QString &end, int signal, int exitCode, const QByteArray &line);

    QTemporaryDir m_dir;
    QString m_archive;
    QScopedPointer<QTemporaryDir> m_work;
    struct stat m_before = {};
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
    // The host inherits this process's SIGHUP, which a session may have
    // started ignored: a host started so keeps it ignored.
    ::signal(SIGHUP, SIG_DFL);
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

bool tst_RCTQ7zArchiveEnd::makeScene()
{
    const QString ro = path("out/ro");
    const QString file = ro + "/w.txt";
    if (!writeFile(file, kOld) || !giveTo(file, childUid(), 0644))
        return false;
    // A time of its own, which the copy would change.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), old, 0) != 0 || !giveTo(ro, childUid(), 0555))
        return false;
    m_before = statOf(file);
    for (const char *folder : {"tmp", "runtime"}) {
        if (!QDir().mkpath(path(QLatin1String(folder))) || !giveTo(path(QLatin1String(folder)), childUid(), 0700))
            return false;
    }
    return true;
}

bool tst_RCTQ7zArchiveEnd::startHeldInCopy(QProcess *host, HeldThread *held, const QString &script, int timeout,
                                           const QStringList &more, QByteArray *err)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), path("tmp"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    host->setProcessEnvironment(environment);
    host->setWorkingDirectory(path("tmp"));
    const QStringList args{QStringLiteral(WEXA_HOST_PROGRAM), "--load", "vomod", "--timeout", QString::number(timeout),
                           QStringLiteral(ARCHIVE_SCRIPTS "/") + script, m_archive, path("out")};
    const QStringList command = asChildUser(args + more);
    host->start(command.first(), command.mid(1));
    if (!host->waitForStarted())
        return false;
    // The copy has begun once the file grows past its old size (its old
    // content is kept aside first); its thread is held there.
    const QString file = path("out/ro/w.txt");
    const qint64 begun = kOld.size() + (qint64(1) << 20);
    QElapsedTimer waited;
    waited.start();
    while (host->state() == QProcess::Running && waited.elapsed() < 240000 && statOf(file).st_size <= begun) {
        ::usleep(500);
        *err += host->readAllStandardError();
    }
    const pid_t copying = threadNamed(host->processId(), "filemgr-extract");
    if (copying <= 0 || !held->hold(copying)) {
        *err += "no copy held: " + qt_error_string(errno).toUtf8();
        return false;
    }
    const qint64 size = statOf(file).st_size;
    if (size <= begun || size >= kItemSize) {
        *err += "held at " + QByteArray::number(size);
        return false;
    }
    return true;
}

void tst_RCTQ7zArchiveEnd::checkUntouched()
{
    const QString file = path("out/ro/w.txt");
    const struct stat after = statOf(file);
    QCOMPARE(readFile(file), kOld);
    QCOMPARE(after.st_ino, m_before.st_ino);
    QCOMPARE(after.st_uid, childUid());
    QCOMPARE(int(after.st_mode), int(m_before.st_mode));
    QCOMPARE(after.st_mtim.tv_sec, m_before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, m_before.st_mtim.tv_nsec);
    QCOMPARE(listTree(path("tmp")), QStringList());
    QCOMPARE(listTree(path("out")), (QStringList{"ro/", "ro/w.txt"}));
}

// stopExtract in the middle of the copy of 512 MiB into the file: the copy
// ends within a MiB, the run ends false, "stopped", and the file holds its
// old content, with its old time.
void tst_RCTQ7zArchiveEnd::stopInCopy()
{
    QVERIFY(makeScene());
    QProcess host;
    HeldThread held;
    QByteArray err;
    const QString trigger = path("tmp/stop");
    QVERIFY2(startHeldInCopy(&host, &held, QStringLiteral("extract_stop.js"), 600, {trigger}, &err), err.constData());
    QByteArray out;
    const auto hostPrinted = [&](const QByteArray &text) {
        return QTest::qWaitFor([&] {
            out += host.readAllStandardOutput();
            return out.contains(text) || host.state() != QProcess::Running;
        }, 120000) && out.contains(text);
    };
    // The script's stopExtract is made while the copy is held.
    QVERIFY(writeFile(trigger, QByteArray()));
    QVERIFY2(hostPrinted("stop asked\n"), out.constData());
    held.release();
    QVERIFY(host.waitForFinished(240000));
    out += host.readAllStandardOutput();
    err += host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 0, err.constData());
    QVERIFY2(out.contains("extraction finished false stopped\n"), out.constData());
    QVERIFY(QFile::remove(trigger));
    checkUntouched();
}

// The host's time-out in the middle of the copy, as signalsInCopy.
void tst_RCTQ7zArchiveEnd::timeOutInCopy()
{
    endInCopy(QStringLiteral("time-out"), 0, 124, "wexa-host: the run did not stop; exiting\n");
}

void tst_RCTQ7zArchiveEnd::signalsInCopy_data()
{
    // "second signal": the signal, then SIGTERM; "grace": once, and the
    // orderly end waits for the copy past its grace. SIGHUP is what the
    // terminal a run was started from sends as it closes (a repeated
    // hang-up is the same one, no second signal).
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("line"); // how the host says the end came
    QTest::newRow("second signal") << "second signal" << SIGTERM << 128 + SIGTERM
                                   << QByteArray("wexa-host: SIGTERM again; exiting\n");
    QTest::newRow("orderly end past its grace") << "grace" << SIGTERM << 128 + SIGTERM
                                                << QByteArray("wexa-host: the run did not stop; exiting\n");
    QTest::newRow("SIGHUP, then SIGTERM") << "second signal" << SIGHUP << 128 + SIGHUP
                                          << QByteArray("wexa-host: SIGTERM again; exiting\n");
    QTest::newRow("SIGHUP, orderly end past its grace") << "grace" << SIGHUP << 128 + SIGHUP
                                                        << QByteArray("wexa-host: the run did not stop; exiting\n");
}

// The file is given the item's data in place, by a copy of 512 MiB; the host
// is ended by force in the middle of it. The end waits for the copy (the
// host's line names the file), which stops and puts the old content back:
// the file is as it was, and the temporary folder is empty.
void tst_RCTQ7zArchiveEnd::signalsInCopy()
{
    QFETCH(QString, end);
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, line);
    endInCopy(end, signal, exitCode, line);
}

// A SIGKILL in the middle of the copy (as the kernel's out-of-memory end,
// or a power loss) lets no code run: nothing puts the old content back.
// The file is left cut, holding the item's first part, and its old content
// stays whole in the temporary folder, named after it,
// "w.txt.old-content.XXXXXX", the user's alone, with the file's full path
// in its attribute user.old-content-of (where the file system takes one).
void tst_RCTQ7zArchiveEnd::killInCopy()
{
    QVERIFY(makeScene());
    QProcess host;
    HeldThread held;
    QByteArray err;
    QVERIFY2(startHeldInCopy(&host, &held, QStringLiteral("extract_wait.js"), 600, {}, &err), err.constData());
    QCOMPARE(::kill(pid_t(host.processId()), SIGKILL), 0);
    QVERIFY(held.reapKilled());
    QVERIFY(host.waitForFinished(240000));
    QCOMPARE(host.exitStatus(), QProcess::CrashExit);

    const QString file = path("out/ro/w.txt");
    const struct stat after = statOf(file);
    QCOMPARE(after.st_ino, m_before.st_ino);
    QVERIFY2(after.st_size > kOld.size() && after.st_size < kItemSize, QByteArray::number(qint64(after.st_size)));
    QVERIFY(readFile(file).left(kOld.size()) != kOld);
    const QStringList kept = QDir(path("tmp")).entryList({"w.txt.old-content.??????"}, QDir::Files | QDir::Hidden);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = path("tmp/" + kept.first());
    QCOMPARE(readFile(keptPath), kOld);
    QCOMPARE(statOf(keptPath).st_uid, childUid());
    QCOMPARE(int(statOf(keptPath).st_mode & 07777), 0600);
    // The attribute, where the temporary folder's file system takes user
    // attributes.
    char named[PATH_MAX];
    const ssize_t size = ::lgetxattr(QFile::encodeName(keptPath).constData(), "user.old-content-of", named, sizeof named);
    if (size >= 0 || errno != ENOTSUP)
        QCOMPARE(size >= 0 ? QByteArray(named, int(size)) : QByteArray(strerror(errno)), QFile::encodeName(file));
}

void tst_RCTQ7zArchiveEnd::endInCopy(const QString &end, int signal, int exitCode, const QByteArray &line)
{
    QVERIFY(makeScene());
    QProcess host;
    HeldThread held;
    QByteArray err;
    const int timeout = end == QLatin1String("time-out") ? kTimeout : 600;
    QVERIFY2(startHeldInCopy(&host, &held, QStringLiteral("extract_wait.js"), timeout, {}, &err), err.constData());
    const auto hostSaid = [&](const QByteArray &text) {
        return QTest::qWaitFor([&] {
            err += host.readAllStandardError();
            return err.contains(text) || host.state() != QProcess::Running;
        }, 120000) && err.contains(text);
    };
    const QString file = path("out/ro/w.txt");
    const qint64 size = statOf(file).st_size;

    if (end != QLatin1String("time-out")) {
        const QByteArray name = signal == SIGHUP ? "SIGHUP" : "SIGTERM";
        QCOMPARE(::kill(pid_t(host.processId()), signal), 0);
        QVERIFY2(hostSaid("wexa-host: " + name + "; ending the run\n"), err.constData());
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
    checkUntouched();
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveEnd)
#include "tst_rctq7zarchiveend.moc"
