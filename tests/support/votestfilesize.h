// A file size limit (RLIMIT_FSIZE) for a scope of a test, with SIGXFSZ
// ignored as wexa-host ignores it: a write past the limit then fails with
// EFBIG ("File too large") instead of ending the test. Both are put back as
// they were when it goes; ok() tells whether the limit is in place.

#ifndef VOTESTFILESIZE_H
#define VOTESTFILESIZE_H

#include <csignal>
#include <sys/resource.h>

namespace VoTest {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        if (m_handler != SIG_ERR)
            std::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    struct rlimit m_saved = {};
    void (*m_handler)(int) = SIG_ERR;
    bool m_ok = false;
};

} // namespace VoTest

#endif // VOTESTFILESIZE_H
