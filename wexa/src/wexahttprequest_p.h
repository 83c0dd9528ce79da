#ifndef WEXAHTTPREQUEST_P_H
#define WEXAHTTPREQUEST_P_H

// What a request of the runtime's takes of its caller's (a script's image
// source, a web socket's handshake): a method and header names that are
// tokens of HTTP (RFC 9110, 5.6.2), header values without CR, LF or NUL.
// Anything else would end a line where the caller chose and put lines of its
// own on the wire: a header, a second request. The framing of a request
// (its Content-Length, its Transfer-Encoding) is the sender's own. A URL
// is one Qt read whole. Shared by the HTTP client (wexahttpclient.cpp,
// wexahttptransfer.cpp) and the web sockets (wexawebsocketprotocol.cpp).
// Thread-safe.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstring>

namespace WexaHttpRequest {

inline bool isTokenChar(uchar c)
{
    if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
        return true;
    return c != 0 && c < 0x80 && std::strchr("!#$%&'*+-.^_`|~", char(c));
}

// Every byte counts: a NUL or a byte of UTF-8 beyond ASCII is none of a
// token's.
inline bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(uchar(c)))
            return false;
    }
    return true;
}

// Why a header of this name and value cannot be sent, or an empty text.
inline QString headerProblem(const QByteArray &name, const QByteArray &value)
{
    if (!isToken(name))
        return QStringLiteral("invalid header name \"%1\"").arg(QString::fromUtf8(name));
    if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
        return QStringLiteral("invalid value of header \"%1\": it holds CR, LF or NUL").arg(QString::fromUtf8(name));
    return QString();
}

// Why a request with this method cannot be sent, or an empty text.
inline QString methodProblem(const QByteArray &method)
{
    if (!isToken(method))
        return QStringLiteral("invalid method \"%1\": a token is required").arg(QString::fromUtf8(method));
    return QString();
}

// Whether a header of this name frames the request's body: the sender
// counts and frames a body itself, and sends none of a caller's such
// headers (a "Transfer-Encoding: chunked" on a request without a body would
// make the server read what follows as one).
inline bool isFramingHeader(const QByteArray &name)
{
    return qstricmp(name.constData(), "Content-Length") == 0 || qstricmp(name.constData(), "Transfer-Encoding") == 0;
}

// Why a URL cannot be fetched, or an empty text: one Qt could not read (a
// text that held a control character, see WEXAHttpClient::urlFromText).
// An empty URL is left to the scheme's check. Qt's reason, without the text
// it quotes, each control character in it shown as a backslash, "u" and
// four hex digits.
inline QString urlProblem(const QUrl &url)
{
    if (url.isEmpty() || url.isValid())
        return QString();
    QString reason = url.errorString();
    const int source = reason.indexOf(QLatin1String("; source was"));
    if (source >= 0)
        reason.truncate(source);
    QString shown;
    for (const QChar c : qAsConst(reason)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return QStringLiteral("invalid URL: %1").arg(shown);
}

} // namespace WexaHttpRequest

#endif // WEXAHTTPREQUEST_P_H
