/*
 * Runs a callable in a forked child stripped of root's rights and carries its answer back over a
 * pipe. The child writes the answer and exits; the parent reads until the pipe closes or the time
 * is up, then reaps the child. The other functions prepare and inspect files by path without
 * following a link where they read metadata or change the owner.
 */
#include "votestuser.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VoTest {

uid_t childUid()
{
    return ::geteuid() == 0 ? uid_t(65534) : ::geteuid();
}

ChildRun runAsUser(const std::function<QByteArray()> &work, int timeoutMs)
{
    ChildRun outcome;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return outcome;
    }
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0) {
            // The groups go first: once setresuid() has given up root, the process may no longer
            // change them. A step that fails ends the child with code 3 before work runs.
            const gid_t group = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0
                || ::setresuid(childUid(), childUid(), childUid()) != 0)
                ::_exit(3);
        }
        const QByteArray report = work();
        const char *data = report.constData();
        for (qint64 left = report.size(); left > 0;) {
            const ssize_t done = ::write(channel[1], data, size_t(left));
            if (done <= 0 && errno != EINTR)
                break;
            if (done > 0) {
                data += done;
                left -= done;
            }
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        pollfd wait = {channel[0], POLLIN, 0};
        // The time left is worked out anew each turn and held at 0, because poll() takes a
        // negative timeout as no limit: 1000 ms allowed and 1200 passed gives 0, not -200.
        const int ready = ::poll(&wait, 1, int(qMax<qint64>(0, timeoutMs - timer.elapsed())));
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR)
                continue;
            ::kill(child, SIGKILL); // past the bound
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file comes once no process holds the write end, which is why the parent closed
        // its own copy before this loop.
        if (got <= 0)
            break;
        outcome.report.append(buffer, int(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && timer.elapsed() < timeoutMs)
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

bool giveTo(const QString &path, uid_t owner, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    // A change of owner can clear the set-user-ID and set-group-ID bits, so the mode is set after
    // it.
    return ::lchown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
}

} // namespace VoTest
