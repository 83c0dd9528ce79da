#include "wexahostsignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The pipe between the handler and the reading thread; made once, kept for
// the life of the process (the handler may run at any time).
int s_pipe[2] = {-1, -1};

void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe drops the signal, which is already on its
    // way to the reader many times over.
    ssize_t written;
    do {
        written = ::write(s_pipe[1], &number, 1);
    } while (written < 0 && errno == EINTR);
    errno = saved;
}

const int Caught[] = {SIGINT, SIGTERM};

// The signals' default actions again: the next one ends the host at once.
void restoreDefaults()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : Caught)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

bool WEXAHostSignals::catchSignals()
{
    if (s_pipe[0] >= 0)
        return true;
    // Close-on-exec: the children the modules start do not inherit it.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        s_pipe[0] = s_pipe[1] = -1;
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    sigset_t caught;
    sigemptyset(&caught);
    for (int signal : Caught) {
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
        sigaddset(&caught, signal);
    }
    // After the handlers: a signal pending under the inherited mask goes to
    // them. The threads started later inherit this mask.
    ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
    return ok;
}

int WEXAHostSignals::takeCaught()
{
    if (s_pipe[0] < 0)
        return 0;
    unsigned char number = 0;
    ssize_t read;
    do {
        read = ::read(s_pipe[0], &number, 1);
    } while (read < 0 && errno == EINTR);
    return read == 1 ? int(number) : 0;
}

const char *WEXAHostSignals::name(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

WEXAHostSignals::WEXAHostSignals(std::function<void(int)> received)
    : m_received(std::move(received))
{
    if (s_pipe[0] < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0)
        return;
    m_thread = std::thread([this] { read(); });
}

WEXAHostSignals::~WEXAHostSignals()
{
    if (m_thread.joinable()) {
        const char stop = 0;
        while (::write(m_stop[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (int fd : m_stop) {
        if (fd >= 0)
            ::close(fd);
    }
}

void WEXAHostSignals::read()
{
    int count = 0;
    for (;;) {
        pollfd fds[2] = {{s_pipe[0], POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        unsigned char numbers[16];
        ssize_t read;
        while ((read = ::read(s_pipe[0], numbers, sizeof numbers)) > 0) {
            for (ssize_t i = 0; i < read; ++i) {
                // From the second signal on, the host is ending at once; a
                // third one need not wait for that.
                if (++count == 2)
                    restoreDefaults();
                m_received(numbers[i]);
            }
        }
    }
}
