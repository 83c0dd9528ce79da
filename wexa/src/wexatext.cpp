#include "wexatext.h"

#include <cstring>

QString wexa_text_from_utf8(const char *bytes, int size)
{
    QString text = QString::fromUtf8(bytes, size);
    // QString::fromUtf8() skips exactly one mark, and only at the start
    // (any after it are characters): the text gets that one back in front.
    // Its buffer has room for it (as many units as bytes, three of them
    // not used): no second allocation.
    if (bytes && size >= 3 && std::memcmp(bytes, "\xef\xbb\xbf", 3) == 0)
        text.prepend(QChar(0xfeff));
    return text;
}
