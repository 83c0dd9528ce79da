// Runs a piece of a test as a user without root's rights, in a forked
// child: permission bits and the ownership of files bind it as they bind
// any user. The tests that check what another user's files or links do
// run their work so.

#ifndef VOTESTUSER_H
#define VOTESTUSER_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace VoTest {

// The user a child of runAsUser() runs as: "nobody" (65534) when this
// process is root, else this process's own.
uid_t childUid();

// How a child of runAsUser() ended: its exit code (-1 when it did not end
// normally, or was ended after the time bound) and what it wrote.
struct ChildRun
{
    int exitCode = -1;
    QByteArray report;
};

// Runs work in a forked child process as childUid(), with that user's
// group and no others: a user without root's rights, whom permission bits
// and the ownership of files bind. The child sends work's answer and ends
// with _exit(0) (work may end it earlier with a code of its own); it is
// killed after timeoutMs. Call with no other thread running.
ChildRun runAsUser(const std::function<QByteArray()> &work, int timeoutMs = 120000);

// What lstat() tells of path: all zero when nothing is there.
struct stat statOf(const QString &path);

// Gives path (a link itself, not what it names) to owner, and to the group
// of the same number, with mode (a link's target takes the mode).
bool giveTo(const QString &path, uid_t owner, mode_t mode);

} // namespace VoTest

#endif // VOTESTUSER_H
