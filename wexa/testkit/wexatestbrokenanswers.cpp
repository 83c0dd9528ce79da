/*
 * Composes HTTP answers byte by byte, beside the result a client has to reach with each, and makes
 * the load for a race in timing. The rows of wexaBrokenAnswers() are put together from a few
 * lambdas that fill a route, with the static helpers of WexaTestHttpServer for heads, chunks and
 * codings. wexaChunkedCutRoute() gives the one answer whose outcome depends on timing, and
 * WexaBusyThreads keeps cores busy until it is destroyed.
 */
#include "wexatestbrokenanswers.h"

#include <stdlib.h>

#include <QtCore/QThread>
#include <QtNetwork/QNetworkReply>

QList<WexaBrokenAnswer> wexaBrokenAnswers(const QByteArray &body)
{
    using S = WexaTestHttpServer;
    const auto raw = [](const QByteArray &answer, bool reset = false) {
        S::Route route;
        route.raw = answer;
        route.reset = reset;
        return route;
    };
    // The server sends head once and then repeats again for as long as the connection lasts.
    const auto endless = [](const QByteArray &head, const QByteArray &again) {
        S::Route route;
        route.raw = head;
        route.endless = again;
        return route;
    };
    // The length is that of the whole coded body while half of it goes out: of 1000 coded bytes,
    // 500 are sent. "raw deflate" is announced as plain "deflate", but its data lacks the zlib
    // header and checksum, a form that clients meet under the same name.
    const auto cutCoded = [&](const QByteArray &coding) {
        const QByteArray coded = S::coded(body, coding == "raw deflate" ? QByteArray("raw") : coding);
        return raw(S::answer(200, {"Content-Encoding: " + (coding == "raw deflate" ? QByteArray("deflate") : coding),
                                   "Content-Length: " + QByteArray::number(coded.size())},
                             coded.left(coded.size() / 2)));
    };
    // Whole copies of body until there are 2 MiB: 16 copies for a body of 128 KiB. An empty body
    // would never get there.
    QByteArray large = body;
    while (large.size() < (2 << 20))
        large += body;
    const int half = body.size() / 2;
    // Kept as int, the type of the error field, where 0 stands for success.
    const int closed = QNetworkReply::RemoteHostClosedError;
    const int corrupted = QNetworkReply::ProtocolFailure;
    const QByteArray gzip = S::coded(body, "gzip");
    const QByteArray rawDeflate = S::coded(body, "raw");
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size());
    const QByteArray whole = S::answer(200, {length}, body);
    // One route serves both steps: the path itself gives the endless redirect, and the same path
    // with ?next gives the whole answer from nextRaw.
    const auto redirect = [&](const QByteArray &head, const QByteArray &again) {
        S::Route route = endless(head, again);
        route.nextRaw = whole;
        return route;
    };
    // Where the framing says that the body is whole but its coding is not, ProtocolFailure is due:
    // the chunked gzip without its last 8 bytes lacks just the checksum and size that end a gzip
    // stream, yet has its last chunk. The same gzip without a length, cut by the close, counts as
    // RemoteHostClosedError. Fields named in trailers must not change an answer already under way,
    // so that row succeeds. The endless 1xx row has no head at all; its repeated part alone makes
    // the server send it raw.
    return {
        {"gzip with its length, cut at half", cutCoded("gzip"), closed, false},
        {"deflate (zlib) with its length, cut at half", cutCoded("deflate"), closed, false},
        {"deflate (raw) with its length, cut at half", cutCoded("raw deflate"), closed, false},
        {"chunked, closed after a whole chunk",
         raw(S::answer(200, {"Transfer-Encoding: chunked"}, S::chunk(body.left(65536)) + S::chunk(body.mid(65536, 65536)))),
         closed, false},
        {"chunked, one chunk of 2 MiB, closed before the last",
         raw(S::answer(200, {"Transfer-Encoding: chunked"}, S::chunk(large))), closed, false},
        {"chunked, a chunk size that is no number",
         raw(S::answer(200, {"Transfer-Encoding: chunked"}, S::chunk(body.left(half)) + "zz\r\n" + body.mid(half))),
         corrupted, false},
        {"no length, reset in the middle", raw(S::answer(200, {}, body.left(half)), true), closed, false},
        {"204 with a coding and a length", raw(S::answer(204, {"Content-Encoding: gzip", "Content-Length: 10"})),
         closed, false},
        {"a header line without end", endless("HTTP/1.1 200 OK\r\nX-Long: ", "a"), corrupted, false},
        {"headers without end", endless("HTTP/1.1 200 OK\r\n", "X-Header: value\r\n"), corrupted, false},
        {"body without end", endless(S::answer(200, {}), "0123456789abcdef"), QNetworkReply::UnknownContentError,
         true},
        {"103 Early Hints before the answer",
         raw("HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
             + S::answer(200, {"Content-Length: " + QByteArray::number(body.size())}, body)),
         0, false},
        {"gzip whole",
         raw(S::answer(200, {"Content-Encoding: gzip", "Content-Length: " + QByteArray::number(gzip.size())}, gzip)), 0,
         false},
        {"gzip without a length, cut at half", raw(S::answer(200, {"Content-Encoding: gzip"}, gzip.left(gzip.size() / 2))),
         closed, false},
        {"deflate (raw) without a length, cut at half",
         raw(S::answer(200, {"Content-Encoding: deflate"}, rawDeflate.left(rawDeflate.size() / 2))), closed, false},
        {"gzip without a length, whole", raw(S::answer(200, {"Content-Encoding: gzip"}, gzip)), 0, false},
        {"chunked gzip whose last chunk comes before its coding ends",
         raw(S::answer(200, {"Content-Encoding: gzip", "Transfer-Encoding: chunked"},
                       S::chunk(gzip.left(gzip.size() - 8)) + "0\r\n\r\n")),
         corrupted, false},
        {"gzip with bytes after its end",
         raw(S::answer(200, {"Content-Encoding: gzip", "Content-Length: " + QByteArray::number(gzip.size() + 4)},
                       gzip + "more")),
         corrupted, false},
        {"a coding not asked for", raw(S::answer(200, {"Content-Encoding: br", length}, body)), corrupted, false},
        {"gzip as a transfer coding, cut at half", raw(S::answer(200, {"Transfer-Encoding: gzip"}, gzip.left(gzip.size() / 2))),
         corrupted, false},
        {"two lengths that differ",
         raw(S::answer(200, {"Content-Length: " + QByteArray::number(half), length}, body)), corrupted, false},
        {"a length of two numbers",
         raw(S::answer(200, {"Content-Length: " + QByteArray::number(half) + ", " + QByteArray::number(body.size())},
                       body)),
         corrupted, false},
        {"chunked, with trailers",
         raw(S::answer(200, {"Transfer-Encoding: chunked", "Trailer: Content-Length"},
                       S::chunk(body.left(half)) + S::chunk(body.mid(half))
                           + "0\r\nContent-Length: 1\r\nHTTP/1.1 404: Not Found\r\nContent-Encoding: gzip\r\n\r\n")),
         0, false},
        {"a header named like a status line",
         raw("HTTP/1.1 200 OK\r\nConnection: close\r\nHTTP/1.1 404: Not Found\r\n" + length + "\r\n\r\n" + body), 0,
         false},
        {"1xx answers without end", endless(QByteArray(), "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"),
         corrupted, false},
        {"101 not asked for, then bytes without end",
         endless("HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\nConnection: upgrade\r\n\r\n", "0123456789abcdef"),
         corrupted, false},
        {"gzip, closed after its headers", raw(S::answer(200, {"Content-Encoding: gzip"})), closed, false},
        {"deflate, Content-Length: 0", raw(S::answer(200, {"Content-Encoding: deflate", "Content-Length: 0"})), corrupted,
         false},
        {"gzip, chunked, only its last chunk",
         raw(S::answer(200, {"Content-Encoding: gzip", "Transfer-Encoding: chunked"}, "0\r\n\r\n")), corrupted, false},
        {"closed after the status line", raw("HTTP/1.1 200 OK\r\n"), closed, false},
        {"closed before the end of the headers",
         raw("HTTP/1.1 200 OK\r\nConnection: close\r\n" + length + "\r\n"), closed, false},
        {"chunked beside a length",
         raw(S::answer(200, {"Transfer-Encoding: chunked", "Content-Length: 10"},
                       S::chunk(body.left(65536)) + S::chunk(body.mid(65536)) + "0\r\n\r\n")),
         corrupted, false},
        {"a redirect whose body never ends", redirect("HTTP/1.1 302 Found\r\nLocation: ?next\r\n\r\n", "moved "), 0,
         false, true},
        {"a redirect without a Location whose body never ends",
         redirect("HTTP/1.1 302 Found\r\nContent-Type: text/html\r\n\r\n", "moved "),
         QNetworkReply::ProtocolUnknownError, false, true},
    };
}

WexaTestHttpServer::Route wexaChunkedCutRoute(const QByteArray &body, bool atOnce)
{
    WexaTestHttpServer::Route route;
    // The chunk is complete, but the "0" chunk that ends a chunked body is left out, so the close
    // comes too early however cleanly it arrives. body needs 65536 bytes to fill the chunk.
    route.raw = WexaTestHttpServer::answer(200, {"Transfer-Encoding: chunked"}, WexaTestHttpServer::chunk(body.left(65536)));
    // Closes right after the write instead of waiting until the socket reports its bytes written.
    route.closeAtOnce = atOnce;
    return route;
}

WexaBusyThreads::WexaBusyThreads(int count)
{
    // By default one a core the machine has free: where other work already
    // keeps every core busy, one thread adds what the race needs.
    int threads = count;
    if (threads <= 0) {
        double load[1] = {0};
        // The load of the last minute, rounded: on 8 cores a load of 2.6 counts as 3 busy, which
        // leaves 5 threads. If the load cannot be read, no core counts as busy.
        const int busy = ::getloadavg(load, 1) == 1 ? int(load[0] + 0.5) : 0;
        // The load may exceed the number of cores, hence the lower bound of one.
        threads = qMax(1, QThread::idealThreadCount() - busy);
    }
    for (int i = 0; i < threads; ++i) {
        // Each thread reads m_busy through this, so the object must outlive them; the destructor
        // waits for that.
        m_threads.append(QThread::create([this] {
            // volatile, so that the counting is really carried out and not optimized away.
            volatile quint64 n = 0;
            // Relaxed order is enough, as the flag guards no other data.
            while (m_busy.load(std::memory_order_relaxed))
                ++n;
        }));
        m_threads.last()->start();
    }
}

WexaBusyThreads::~WexaBusyThreads()
{
    // Has to come before the waits: a thread ends only once it sees this.
    m_busy = false;
    for (QThread *thread : qAsConst(m_threads)) {
        // A QThread must not be deleted while it runs.
        thread->wait();
        delete thread;
    }
}
