#include "wexatext.h"

#include <cstring>

namespace {

const char Mark[] = "\xef\xbb\xbf";
const int MarkSize = 3;

} // namespace

QString wexa_text_from_utf8(const char *bytes, int size)
{
    QString text = QString::fromUtf8(bytes, size);
    // QString::fromUtf8() skips exactly one mark, and only at the start
    // (any after it are characters): the text gets that one back in front.
    // Its buffer has room for it (as many units as bytes, three of them
    // not used): no second allocation.
    if (bytes && size >= MarkSize && std::memcmp(bytes, Mark, MarkSize) == 0)
        text.prepend(QChar(0xfeff));
    return text;
}

QByteArray wexa_json_escape_leading_marks(const QByteArray &json)
{
    if (json.indexOf(Mark) < 0)
        return json;
    QByteArray out;
    out.reserve(json.size() + 8);
    const char *p = json.constData();
    const char *const end = p + json.size();
    const char *copied = p;
    bool inString = false;
    while (p < end) {
        if (!inString) {
            if (*p++ != '"')
                continue;
            inString = true;
            if (end - p >= MarkSize && std::memcmp(p, Mark, MarkSize) == 0) {
                out.append(copied, int(p - copied));
                out.append("\\ufeff");
                p += MarkSize;
                copied = p;
            }
            continue;
        }
        if (*p == '\\')
            p = end - p >= 2 ? p + 2 : end; // the escaped character goes with it
        else if (*p++ == '"')
            inString = false;
    }
    out.append(copied, int(end - copied));
    return out;
}
