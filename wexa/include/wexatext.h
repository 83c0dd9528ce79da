#ifndef WEXATEXT_H
#define WEXATEXT_H

#include "wexaglobal.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Received UTF-8 as the text a script gets: every one of size bytes (a NUL
// is a character like any other), each malformed sequence replaced as
// QString::fromUtf8() replaces it, and a leading U+FEFF kept, as web
// browsers and Node deliver it. QString::fromUtf8() (and so QVariant's
// conversion of a QByteArray to a QString) drops a byte order mark at the
// very start; text that a peer sent is no file whose encoding a mark
// tells, and the mark is part of it. Costs what QString::fromUtf8() costs.
// Any thread.
//
// Only for text that comes whole: where UTF-8 arrives in pieces decoded one
// by one, a mark is leading only at the start of the first piece.
WEXA_EXPORT QString wexa_text_from_utf8(const char *bytes, int size);
inline QString wexa_text_from_utf8(const QByteArray &bytes)
{
    return wexa_text_from_utf8(bytes.constData(), bytes.size());
}

// JSON text for Qt's parser, each string (a member name too) that begins
// with a U+FEFF written as EF BB BF given it as the escape \ufeff instead:
// QJsonDocument::fromJson() drops such a first character of a string it
// holds as UTF-8, and keeps every character of one that had an escape.
// Anything else, a mark before the whole document among it, stays as it
// is; text without the bytes EF BB BF comes back as it is, after one
// search. Any thread.
WEXA_EXPORT QByteArray wexa_json_escape_leading_marks(const QByteArray &json);

#endif // WEXATEXT_H
