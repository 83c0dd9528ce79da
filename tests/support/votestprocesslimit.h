// A program run as a user of the test's own under a process limit
// (`prlimit --nproc`, `ulimit -u`), as root only: the limit binds users
// other than root and counts every process and thread of the user, so the
// user must run nothing else. And what such a run leaves: the user's
// processes, the entries of a folder.

#ifndef VOTESTPROCESSLIMIT_H
#define VOTESTPROCESSLIMIT_H

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <sys/types.h>

namespace VoTest {

// A user ID that no other process has: base plus this test process's ID
// mod 10000. Each test file that runs programs so has a base of its own
// (40000, 50000, 60000...): tests that run at once then differ too.
inline uid_t ownUid(uid_t base)
{
    return base + uid_t(QCoreApplication::applicationPid() % 10000);
}

// The command line that runs command (a program and its arguments) as uid,
// with that group and no other.
inline QStringList asUser(uid_t uid, const QStringList &command)
{
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
                       QStringLiteral("--regid=%1").arg(uid), QStringLiteral("--clear-groups")}
           + command;
}

// The same under a process limit of limit, and a hard limit of hard (the
// same when less); the program is the process that setpriv and prlimit
// become. A soft limit below the hard one may be raised later by the user
// (`prlimit --pid PID --nproc=N:` run as the user), where root may lack the
// capability to raise a hard one.
inline QStringList underProcessLimit(uid_t uid, int limit, const QStringList &command, int hard = 0)
{
    return asUser(uid, QStringList{QStringLiteral("prlimit"),
                                   QStringLiteral("--nproc=%1:%2").arg(limit).arg(qMax(limit, hard)),
                                   QStringLiteral("--")}
                           + command);
}

// The processes whose real user is uid.
inline QList<qint64> processesOf(uid_t uid)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!ok || !status.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Uid:") && line.mid(4).simplified().split(' ').value(0).toUInt() == uid)
                found.append(pid);
        }
    }
    return found;
}

// What is left in folder, for a message; empty when nothing is.
inline QString leftIn(const QString &folder)
{
    QStringList left;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left.append(it.next());
    return left.join(QLatin1Char(' '));
}

} // namespace VoTest

#endif // VOTESTPROCESSLIMIT_H
