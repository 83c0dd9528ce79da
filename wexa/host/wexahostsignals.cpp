#include "wexahostsignals.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <utility>

namespace {

// The pipe between the handler and the reading thread; made once, kept for
// the life of the process (the handler may run at any time).
int s_pipe[2] = {-1, -1};

const int Caught[] = {SIGINT, SIGTERM};

// The high bit of a signal's byte in the pipe: as its handler began, another
// thread was taking one of the caught signals (see onSignal()).
const unsigned char Together = 0x80;

// How long the first signal, taken together with another, waits for that
// one's byte (it comes within microseconds; a thread that blocks the
// caught signals for good would look as if it took one).
const int PartnerWait = 1000; // ms

// Whether the blocked set of the thread tid, in the folder of the
// process's threads, holds both caught signals.
bool blocksCaught(int tasks, const char *tid)
{
    char path[64];
    size_t length = 0;
    for (const char *c = tid; *c && length < sizeof path - 8; ++c)
        path[length++] = *c;
    for (const char *c = "/status"; *c; ++c)
        path[length++] = *c;
    path[length] = 0;
    const int fd = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];
    ssize_t size;
    do {
        size = ::read(fd, text, sizeof text - 1);
    } while (size < 0 && errno == EINTR);
    ::close(fd);
    if (size <= 0)
        return false;
    text[size] = 0;
    static const char key[] = "\nSigBlk:\t";
    for (const char *line = text; *line; ++line) {
        size_t k = 0;
        while (key[k] && line[k] == key[k])
            ++k;
        if (key[k])
            continue;
        unsigned long long blocked = 0;
        for (const char *digit = line + k;; ++digit) {
            const char c = *digit;
            const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (value < 0)
                break;
            blocked = blocked << 4 | unsigned(value);
        }
        for (int signal : Caught) {
            if (!(blocked >> (signal - 1) & 1))
                return false;
        }
        return true;
    }
    return false;
}

// Whether a thread of the process other than the caller is taking one of the
// caught signals: from the moment the system hands one to a thread until its
// handler returns, that thread blocks both (the handler's mask); the host's
// threads block neither otherwise. System calls only: the handler asks.
bool anotherThreadTakesOne()
{
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0)
        return false;
    char self[16];
    {
        char digits[16];
        int count = 0;
        for (long tid = ::gettid(); tid > 0 && count < 15; tid /= 10)
            digits[count++] = char('0' + tid % 10);
        for (int i = 0; i < count; ++i)
            self[i] = digits[count - 1 - i];
        self[count] = 0;
    }
    bool found = false;
    alignas(dirent64) char entries[4096];
    ssize_t size;
    while (!found && (size = ::getdents64(tasks, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < size && !found;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            size_t i = 0;
            while (self[i] && self[i] == entry->d_name[i])
                ++i;
            if (self[i] == 0 && entry->d_name[i] == 0)
                continue;
            found = blocksCaught(tasks, entry->d_name);
        }
    }
    ::close(tasks);
    return found;
}

// Two signals sent back to back can be pending at once and be taken by two
// threads at the same moment, whose handlers then write in either order (the
// system takes the lower-numbered of two pending signals first). A handler
// that begins while another thread is taking one marks its byte Together:
// the reader then orders the two by number.
void onSignal(int signal)
{
    const int saved = errno;
    unsigned char number = static_cast<unsigned char>(signal);
    if (anotherThreadTakesOne())
        number |= Together;
    // Non-blocking: a full pipe drops the signal, which is already on its
    // way to the reader many times over.
    ssize_t written;
    do {
        written = ::write(s_pipe[1], &number, 1);
    } while (written < 0 && errno == EINTR);
    errno = saved;
}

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
    sigset_t caught;
    sigemptyset(&caught);
    for (int signal : Caught)
        sigaddset(&caught, signal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    // Each handler holds the other caught signal off until it has written:
    // two pending at once would otherwise have the second's handler run
    // inside the first's, before it wrote, and the pipe get them the other
    // way round.
    action.sa_mask = caught;
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int signal : Caught)
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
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
    return read == 1 ? int(number & ~Together) : 0;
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
            // The first signal gives the run's code. Taken together with
            // another, the lower-numbered of the two counts as first, as the
            // system gives it: the other's byte may be on its way still.
            if (count == 0 && (numbers[0] & Together) && read == 1) {
                pollfd partner[2] = {{s_pipe[0], POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                if (::poll(partner, 2, PartnerWait) > 0 && partner[1].revents == 0 && ::read(s_pipe[0], numbers + 1, 1) == 1)
                    read = 2;
            }
            if (count == 0 && read > 1 && (numbers[0] & Together)
                && (numbers[1] & ~Together) < (numbers[0] & ~Together))
                std::swap(numbers[0], numbers[1]);
            for (ssize_t i = 0; i < read; ++i) {
                // From the second signal on, the host is ending at once; a
                // third one need not wait for that.
                if (++count == 2)
                    restoreDefaults();
                m_received(numbers[i] & ~Together);
            }
        }
    }
}
