#include "services/rnprocessmanager_p.h"

#include <wexadescendants.h>

#include <QtCore/QByteArrayList>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QVarLengthArray>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Qt 5's QProcess::startDetached encodes the arguments, searches the PATH
// and allocates in the forked child. A child of a threaded program holds
// every lock as it was at the fork: when another thread held the allocator's
// lock (always possible under the address sanitizer, whose allocator has no
// fork handlers) or one of Qt's, the child waits for it forever, never
// reaches exec, and the GUI thread waits for the child. So everything is
// prepared before the fork, and the children make only async-signal-safe
// calls up to exec.

namespace {

// The second fork happens in a child with one thread: _Fork runs no fork
// handlers, which could wait for locks held at the first fork.
pid_t forkInChild()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::_Fork();
#else
    return ::fork();
#endif
}

// In a child: tells the parent why the start failed, and ends.
[[noreturn]] void reportAndExit(int fd, int error)
{
    while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

} // namespace

bool RNProcessManagerPrivate::startDetached(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return false;
    // The program as startProcess finds it: a name with a slash is a path
    // (relative ones from the working folder); a name without one is looked
    // for on the PATH only, whose empty elements name no folder. A name the
    // PATH does not hold is not run from the working folder.
    QByteArray file;
    if (program.contains(QLatin1Char('/')))
        file = QFile::encodeName(program);
    else
        file = QFile::encodeName(QStandardPaths::findExecutable(program));
    if (file.isEmpty())
        return false;
    // Qt's containers, not the standard ones: their instances stay inside the
    // library, where the standard library's would be exported with it.
    QByteArrayList encoded;
    encoded.reserve(arguments.size());
    for (const QString &argument : arguments)
        encoded.append(QFile::encodeName(argument));
    QVarLengthArray<char *, 16> argv;
    argv.append(file.data());
    for (QByteArray &argument : encoded)
        argv.append(argument.data());
    argv.append(nullptr);
    char *const *args = argv.data();
    const char *path = file.constData();

    // Written to by a child only when the start fails; closed in the program
    // by its exec.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        startError(program, QLatin1String("pipe: ") + qt_error_string(errno));
        return false;
    }

    const pid_t middle = ::fork();
    if (middle == 0) {
        // The program gets a session of its own, which the end of the run
        // leaves alone: it outlives the application. Once this child has
        // ended, its parent is the application when that is a subreaper
        // (RNProcessGroups reaps it then), else init. It keeps the working
        // folder and the environment of the application, and the signal
        // state a new program expects (the application blocks and ignores
        // signals a program must not inherit through exec).
        WEXADescendants::prepareExec();
        ::setsid();
        const pid_t child = forkInChild();
        if (child == 0) {
            ::execv(path, args);
            reportAndExit(report[1], errno);
        }
        if (child < 0)
            reportAndExit(report[1], errno);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(report[1]);
    bool started = false;
    if (middle < 0) {
        startError(program, QLatin1String("fork: ") + qt_error_string(forkError));
    } else {
        // End of file: every writer is gone, the program past its exec.
        int error = 0;
        ssize_t n;
        do {
            n = ::read(report[0], &error, sizeof error);
        } while (n < 0 && errno == EINTR);
        started = n == 0;
        int status = 0;
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        // The middle process ends with 0 once it has forked the program's
        // process, whose report is exec's refusal of the program (the
        // answer's alone); with 127 when its own fork was refused.
        if (n == sizeof error && WIFEXITED(status) && WEXITSTATUS(status) == 127)
            startError(program, QLatin1String("fork: ") + qt_error_string(error));
    }
    ::close(report[0]);
    return started;
}
