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

#endif // WEXATEXT_H
