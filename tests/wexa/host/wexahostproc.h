// What the kernel tells of a running wexa-host, and the check of an end a
// signal asked for: for the host tests that wait for a state of the host
// process rather than for a time.
#ifndef WEXAHOSTPROC_H
#define WEXAHOSTPROC_H

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtTest/QTest>

#include <csignal>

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

// The processes other than host (whose arguments hold the mark too) with an
// argument that is mark; with ended false, not those that have ended and
// wait to be reaped.
inline QList<qint64> processesWith(const QByteArray &mark, qint64 host = 0, bool ended = true)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!ok || pid == host || !cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().split('\0').contains(mark))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (ended || !stat.open(QIODevice::ReadOnly) || !stat.readAll().contains(") Z "))
            found.append(pid);
    }
    return found;
}

// Checks that the host ended in order after signal: the shell's code for
// it, the host's line for the signal, and not the watchdog's forced end.
inline void checkOrderlyEnd(QProcess &host, const QByteArray &err, int signal, const QString &what)
{
    const QByteArray name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    const QString context = what + QStringLiteral(":\n") + QString::fromUtf8(err);
    QVERIFY2(host.exitStatus() == QProcess::NormalExit, qPrintable(context));
    QVERIFY2(host.exitCode() == 128 + signal, qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + context));
    QVERIFY2(err.contains("wexa-host: " + name + "; ending the run\n"), qPrintable(context));
    QVERIFY2(!err.contains("wexa-host: the run did not stop"), qPrintable(context));
}

#endif // WEXAHOSTPROC_H
