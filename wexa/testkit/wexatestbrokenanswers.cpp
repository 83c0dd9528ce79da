#include "wexatestbrokenanswers.h"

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
    const auto endless = [](const QByteArray &head, const QByteArray &again) {
        S::Route route;
        route.raw = head;
        route.endless = again;
        return route;
    };
    const auto cutCoded = [&](const QByteArray &coding) {
        const QByteArray coded = S::coded(body, coding == "raw deflate" ? QByteArray("raw") : coding);
        return raw(S::answer(200, {"Content-Encoding: " + (coding == "raw deflate" ? QByteArray("deflate") : coding),
                                   "Content-Length: " + QByteArray::number(coded.size())},
                             coded.left(coded.size() / 2)));
    };
    QByteArray large = body;
    while (large.size() < (2 << 20))
        large += body;
    const int half = body.size() / 2;
    const int closed = QNetworkReply::RemoteHostClosedError;
    const int corrupted = QNetworkReply::ProtocolFailure;
    const QByteArray gzip = S::coded(body, "gzip");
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
    };
}
