#include "wexahostsignals.h"

#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe between the handler and the GUI thread; made once, kept for the
// life of the process (the handler may run at any time).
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
    // SA_RESETHAND: a second signal of the kind takes its default action,
    // for a run whose end hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    bool ok = true;
    for (int signal : Caught)
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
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

WEXAHostSignals::WEXAHostSignals(QObject *parent)
    : QObject(parent)
{
    if (s_pipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WEXAHostSignals::readPipe);
}

WEXAHostSignals::~WEXAHostSignals() = default;

void WEXAHostSignals::readPipe()
{
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(s_pipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(numbers[i]);
    }
}
