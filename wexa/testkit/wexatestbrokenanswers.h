#ifndef WEXATESTBROKENANSWERS_H
#define WEXATESTBROKENANSWERS_H

#include "wexatesthttpserver.h"

#include <QtCore/QList>

#include <atomic>

class QThread;

// Answers that a taker of HTTP bodies must judge right: bodies cut short in
// every framing and coding, framed, coded or measured badly, reset,
// endless; endless headers and 1xx answers; an 1xx before the answer, a
// redirect whose body never ends, trailers, header lines of odd forms. Each
// row's route serves it from a WexaTestHttpServer.
struct WexaBrokenAnswer
{
    const char *name;
    WexaTestHttpServer::Route route;
    // The QNetworkReply::NetworkError value the transfer ends with; 0: it
    // succeeds with the body whole.
    int error;
    // The body never ends: only for takers that hold it in memory. Their
    // bound (Networking::MaxLoadBytes) ends it; a wait for that end takes
    // WexaEndlessBodyTimeout, as all of it passes through the build first.
    bool endlessBody;
    // The answer is a redirect to follow (to PATH?next): not for takers
    // that take a 3xx as their answer.
    bool redirect = false;
};

// The rows for body (at least 128 KiB, so that two 64 KiB chunks fit).
QList<WexaBrokenAnswer> wexaBrokenAnswers(const QByteArray &body);

// The raced row: a chunked body closed right after a whole 64 KiB chunk,
// before its last one, which Qt's HTTP channel took as whole now and then
// (where it read the end with the last bytes). The end goes out once the
// bytes are out, or (atOnce) with them: the transfers of each round take
// both. Shown by WexaRacedRounds rounds of WexaRacedAtOnce transfers at
// once, beside WexaBusyThreads on the cores other work leaves free.
WexaTestHttpServer::Route wexaChunkedCutRoute(const QByteArray &body, bool atOnce);
constexpr int WexaRacedRounds = 16;
constexpr int WexaEndlessBodyTimeout = 240000;
constexpr int WexaRacedAtOnce = 8;

// Threads that spin until it goes (by default one for each core the load
// average leaves free, at least one): the load beside a raced row's
// transfers.
class WexaBusyThreads
{
public:
    explicit WexaBusyThreads(int count = 0);
    ~WexaBusyThreads();

private:
    Q_DISABLE_COPY(WexaBusyThreads)
    std::atomic<bool> m_busy{true};
    QList<QThread *> m_threads;
};

#endif // WEXATESTBROKENANSWERS_H
