// What the kernel tells of a running wexa-host, and the check of an end a
// signal asked for: for the host tests that wait for a state of the host
// process rather than for a time.
#ifndef WEXAHOSTPROC_H
#define WEXAHOSTPROC_H

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The kernel's word on a process's signals: whether it catches signal (its
// handler is set, "SigCgt"), or has it pending ("SigPnd", "ShdPnd").
inline bool signalIn(qint64 pid, const QByteArray &mask, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(mask + ':')) {
            bool ok = false;
            const qulonglong bits = line.mid(mask.size() + 1).trimmed().toULongLong(&ok, 16);
            return ok && ((bits >> (signal - 1)) & 1) != 0;
        }
    }
    return false;
}

// Where the thread of process pid called name sleeps in the kernel
// ("do_sys_poll", "futex_wait_queue"...): empty while it runs, when there is
// no such thread or when the kernel does not tell.
inline QByteArray threadSleepsIn(qint64 pid, const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile wchan(tasks.filePath(id + QStringLiteral("/wchan")));
        if (!wchan.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray where = wchan.readAll().trimmed();
        return where == "0" ? QByteArray() : where;
    }
    return QByteArray();
}

// The processes with an argument that is one of marks, by mark, leaving
// out those in skip (the hosts, whose arguments hold the marks too); with
// ended false, not those that have ended and wait to be reaped. One pass
// over /proc, read into one buffer: under load, with thousands of
// processes, a test that waits for processes to go calls it often. Looks
// at the first 8 KiB of each command line.
inline QHash<QByteArray, QList<qint64>> processesByMark(const QList<QByteArray> &marks, const QList<qint64> &skip = {},
                                                        bool ended = true)
{
    QHash<QByteArray, QList<qint64>> found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    char buffer[8192];
    // The whole of a small file of /proc, or its first sizeof(buffer) bytes.
    const auto readProc = [&buffer](const char *name, const char *file) -> ssize_t {
        char path[300];
        std::snprintf(path, sizeof(path), "/proc/%s/%s", name, file);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        ssize_t size = 0;
        while (size < ssize_t(sizeof(buffer))) {
            const ssize_t got = ::read(fd, buffer + size, sizeof(buffer) - size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            size += got;
        }
        ::close(fd);
        return size;
    };
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const qint64 pid = std::strtoll(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || skip.contains(pid))
            continue;
        const ssize_t size = readProc(entry->d_name, "cmdline");
        QByteArray mark;
        for (ssize_t at = 0; at < size && mark.isNull();) {
            const char *arg = buffer + at;
            const size_t length = ::strnlen(arg, size_t(size - at));
            for (const QByteArray &candidate : marks) {
                if (size_t(candidate.size()) == length && std::memcmp(candidate.constData(), arg, length) == 0)
                    mark = candidate;
            }
            at += ssize_t(length) + 1;
        }
        if (mark.isNull())
            continue;
        if (!ended) {
            const ssize_t statSize = readProc(entry->d_name, "stat");
            const char *close = statSize > 0 ? static_cast<const char *>(::memrchr(buffer, ')', size_t(statSize))) : nullptr;
            if (!close || close + 2 >= buffer + statSize || close[2] == 'Z')
                continue;
        }
        found[mark].append(pid);
    }
    ::closedir(proc);
    return found;
}

// The processes other than host with an argument that is mark; with ended
// false, not those that have ended and wait to be reaped.
inline QList<qint64> processesWith(const QByteArray &mark, qint64 host = 0, bool ended = true)
{
    return processesByMark({mark}, {host}, ended).value(mark);
}

// Waits up to timeout ms for process to end; one that does not end by then
// is killed (and waited for). Whether it ended by itself.
inline bool endedInTime(QProcess &process, int timeout)
{
    if (process.waitForFinished(timeout))
        return true;
    process.kill();
    process.waitForFinished();
    return false;
}

// Writes text into the file name in dir; answers its path, empty when it
// could not be written.
inline QString writeScript(const QTemporaryDir &dir, const char *name, const char *text)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != qint64(qstrlen(text)))
        return QString();
    return path;
}

// Gathers process's standard output into *out until it holds text or the
// process has ended; whether it holds text.
inline bool waitForOutput(QProcess &process, QByteArray *out, const QByteArray &text, int timeout)
{
    return QTest::qWaitFor([&] {
        *out += process.readAllStandardOutput();
        return out->contains(text) || process.state() != QProcess::Running;
    }, timeout) && out->contains(text);
}

#ifdef WEXA_HOST_PROGRAM
// The host's arguments for script on the process module, the program first.
inline QStringList hostArguments(const QString &script, const QStringList &args)
{
    return QStringList{QStringLiteral(WEXA_HOST_PROGRAM), QStringLiteral("--load"), QStringLiteral("vomod"),
                       QStringLiteral("--timeout"), QStringLiteral("120"), script}
           + args;
}
#endif

// Checks that the host ended in order after signal: the shell's code for
// it, the host's line for the signal, and not the watchdog's forced end.
inline void checkOrderlyEnd(QProcess &host, const QByteArray &err, int signal, const QString &what)
{
    const QByteArray name = signal == SIGHUP   ? "SIGHUP"
                            : signal == SIGINT ? "SIGINT"
                            : signal == SIGXCPU ? "SIGXCPU"
                                                : "SIGTERM";
    const QString context = what + QStringLiteral(":\n") + QString::fromUtf8(err);
    QVERIFY2(host.exitStatus() == QProcess::NormalExit, qPrintable(context));
    QVERIFY2(host.exitCode() == 128 + signal, qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + context));
    QVERIFY2(err.contains("wexa-host: " + name + "; ending the run\n"), qPrintable(context));
    QVERIFY2(!err.contains("wexa-host: the run did not stop"), qPrintable(context));
}

#endif // WEXAHOSTPROC_H
