// Once loaded, a thread of the library waits until the SIGCHLD handler in
// place at the load (the reaper's) has been replaced (Qt's, at the first
// start of a program) and put back (the reaper's check, at most a second
// later; a child of the process tells that Qt's was set). It then sets a handler of its own that calls the one it replaced
// and nothing else, as libraries do, and makes the file that
// WEXA_TEST_LATE_HANDLER names.
#include <QtCore/QList>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class WEXAModule;

namespace {

// Written before the handler is set, read by it.
struct sigaction replaced;

void onChild(int signal, siginfo_t *info, void *context)
{
    if (replaced.sa_flags & SA_SIGINFO) {
        if (replaced.sa_sigaction)
            replaced.sa_sigaction(signal, info, context);
    } else if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN) {
        replaced.sa_handler(signal);
    }
}

// The function action calls.
void *functionOf(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) ? reinterpret_cast<void *>(action.sa_sigaction)
                                          : reinterpret_cast<void *>(action.sa_handler);
}

void watch(const std::string &file)
{
    struct sigaction current;
    if (::sigaction(SIGCHLD, nullptr, &current) != 0)
        return;
    void *const atLoad = functionOf(current);
    bool qtsSet = false;
    // Looks every 10 ms for ten minutes at most.
    for (int i = 0; i < 60000; ++i, ::usleep(10000)) {
        if (::sigaction(SIGCHLD, nullptr, &current) != 0)
            return;
        const bool putBack = functionOf(current) == atLoad;
        // Qt sets its handler before it forks its first program: a child
        // tells it too, should the handler have been put back between two
        // looks.
        siginfo_t info;
        if (!putBack || ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            qtsSet = true;
        if (!qtsSet || !putBack)
            continue;
        replaced = current;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = onChild;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGCHLD, &action, nullptr) != 0)
            return;
        if (!file.empty()) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        return;
    }
}

} // namespace

extern "C" Q_DECL_EXPORT void wexa_load_module(QList<WEXAModule *> *modules)
{
    Q_UNUSED(modules)
    const char *file = std::getenv("WEXA_TEST_LATE_HANDLER");
    std::thread(watch, std::string(file ? file : "")).detach();
}
