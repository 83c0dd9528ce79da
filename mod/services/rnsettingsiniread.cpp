#include "services/rnsettingsini.h"

#include <QtCore/QDataStream>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QTextCodec>

#include <cstring>
#include <utility>

// The format's reader: what Qt's INI reader reads, read the same.

namespace {

bool isHexDigit(uint c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes a line's scan stops at: line breaks, '=', '\\', '"' and ';'.
struct SpecialBytes
{
    constexpr SpecialBytes() : is()
    {
        is[uchar('\n')] = is[uchar('\r')] = is[uchar('=')] = is[uchar('\\')] = is[uchar('"')] = is[uchar(';')] = true;
    }
    bool is[256];
};
constexpr SpecialBytes Special;

// One logical line: from start, length bytes, '=' at equals (-1: none).
struct Line
{
    int start = 0;
    int length = 0;
    int equals = -1;
};

// The next line of data from *pos on: blank lines and lines that begin with
// ';' are skipped; a line ends at a line break or a ';' outside quotes (the
// rest is a comment, which the next call skips); a backslash takes the
// character after it into the line (a line break too: the line goes on).
// False at the end of data.
bool nextLine(const QByteArray &data, int *pos, Line *line)
{
    const char *d = data.constData();
    const int size = data.size();
    int start = *pos;
    while (start < size && isSpace(d[start]))
        ++start;
    int equals = -1;
    bool quoted = false;
    int i = start;
    while (i < size) {
        while (i < size && !Special.is[uchar(d[i])])
            ++i;
        if (i == size)
            break;
        const char c = d[i++];
        if (c == '=') {
            if (!quoted && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!quoted) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = d[i++];
                if (i < size && ((escaped == '\n' && d[i] == '\r') || (escaped == '\r' && d[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && d[i] != '\n' && d[i] != '\r')
                    ++i;
                while (i < size && isSpace(d[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    *pos = i;
    line->start = start;
    line->length = i - start;
    line->equals = equals;
    return line->length > 0;
}

// Appends the key spelt in data[from, to): '\' as '/', %XX and %UXXXX as
// the character of that code (the hex as QByteArray::toInt takes it), any
// other byte as its Latin-1 character.
void appendUnescapedKey(const QByteArray &data, int from, int to, QString *out)
{
    int i = from;
    while (i < to) {
        const char c = data.at(i);
        if (c == '\\') {
            out->append(QLatin1Char('/'));
            ++i;
            continue;
        }
        if (c != '%' || i == to - 1) {
            out->append(QLatin1Char(c));
            ++i;
            continue;
        }
        const int digits = data.at(i + 1) == 'U' ? 4 : 2;
        const int first = digits == 4 ? i + 2 : i + 1;
        bool ok = first + digits <= to;
        const int code = ok ? data.mid(first, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            out->append(QLatin1Char('%'));
            ++i;
            continue;
        }
        out->append(QChar(ushort(code)));
        i = first + digits;
    }
}

char simpleEscape(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return c;
    default:
        return 0;
    }
}

// The value in data[from, to) into *text, or into *list when a comma
// outside quotes makes it a list of texts (answers whether it does).
// Spaces and tabs around an unquoted item are dropped, quotes are taken
// away, escapes read ("\x" hex, "\" octal, C's, a line break after a
// backslash goes on with the next line). Bytes are Latin-1, UTF-8 when
// codec is given (the file begins with UTF-8's byte order mark).
bool unescapeValue(const QByteArray &data, int from, int to, QTextCodec *codec, QString *text, QStringList *list)
{
    const char *d = data.constData();
    bool isList = false;
    bool inQuotes = false;
    bool quotedItem = false;
    int i = from;
    int keep = 0; // trailing spaces are dropped down to this length
    const auto skipSpaces = [&] {
        while (i < to && (d[i] == ' ' || d[i] == '\t'))
            ++i;
        keep = text->size();
    };
    const auto dropTrailingSpaces = [&] {
        int n = text->size();
        while (n > keep && (text->at(n - 1) == QLatin1Char(' ') || text->at(n - 1) == QLatin1Char('\t')))
            --n;
        text->truncate(n);
    };
    const auto finish = [&] {
        if (isList)
            list->append(*text);
        return isList;
    };

    skipSpaces();
    while (i < to) {
        const char c = d[i];
        if (c == '\\') {
            if (++i >= to)
                return finish();
            const char escaped = d[i++];
            const int base = escaped == 'x' ? 16 : (escaped >= '0' && escaped <= '7') ? 8 : 0;
            if (const char simple = simpleEscape(escaped)) {
                text->append(QLatin1Char(simple));
            } else if (base == 16 && i >= to) {
                return finish();
            } else if (base && (base == 8 || isHexDigit(uchar(d[i])))) {
                uint code = base == 8 ? uint(escaped - '0') : 0;
                while (i < to && (base == 16 ? isHexDigit(uchar(d[i])) : (d[i] >= '0' && d[i] <= '7')))
                    code = code * base + uint(hexValue(d[i++]));
                text->append(QChar(ushort(code)));
                if (i >= to)
                    return finish();
            } else if ((escaped == '\n' || escaped == '\r') && i < to && (d[i] == '\n' || d[i] == '\r')
                       && d[i] != escaped) {
                ++i;
            }
            keep = text->size();
        } else if (c == '"') {
            ++i;
            quotedItem = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (c == ',' && !inQuotes) {
            if (!quotedItem)
                dropTrailingSpaces();
            if (!isList) {
                isList = true;
                list->clear();
            }
            list->append(*text);
            text->clear();
            quotedItem = false;
            ++i;
            skipSpaces();
        } else {
            int j = i + 1;
            while (j < to && d[j] != '\\' && d[j] != '"' && d[j] != ',')
                ++j;
            if (codec)
                text->append(codec->toUnicode(d + i, j - i));
            else
                text->append(QLatin1String(d + i, j - i));
            i = j;
        }
    }
    if (!quotedItem)
        dropTrailingSpaces();
    return finish();
}

// The numbers of "@Rect(1 2 3 4)" from its '(' at open: split at spaces, a
// ')' ends an item without starting a new one.
QStringList splitArgs(const QString &text, int open)
{
    QStringList args;
    QString item;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            args.append(item);
        } else if (c == QLatin1Char(' ')) {
            args.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return args;
}

// A value's text as the value valueText() wrote; any other text as itself.
// False, with *why, for a streamed value that is not carried; *patternText
// set when a pattern's text stands in the value for the pattern.
bool textValue(const QString &text, QVariant *value, QString *why, bool *patternText)
{
    const auto starts = [&text](const char *tag) { return text.startsWith(QLatin1String(tag)); };
    *value = text;
    if (!starts("@"))
        return true;
    if (text.endsWith(QLatin1Char(')'))) {
        if (starts("@ByteArray(")) {
            *value = text.mid(11, text.size() - 12).toLatin1();
            return true;
        } else if (starts("@String(")) {
            *value = text.mid(8, text.size() - 9);
            return true;
        } else if (starts("@Variant(")) {
            return RNSettingsIni::streamedValue(text.mid(9).toLatin1(), QDataStream::Qt_4_0, value, why, patternText);
        } else if (starts("@DateTime(")) {
            return RNSettingsIni::streamedValue(text.mid(10).toLatin1(), QDataStream::Qt_5_6, value, why, patternText);
        } else if (starts("@Rect(")) {
            const QStringList a = splitArgs(text, 5);
            if (a.size() == 4) {
                // The far edges as QRect(x, y, w, h) makes them, wrapped as
                // 32-bit numbers where they lie past them.
                const int x = a[0].toInt(), y = a[1].toInt();
                *value = QRect(QPoint(x, y), QPoint(int(qint64(x) + a[2].toInt() - 1), int(qint64(y) + a[3].toInt() - 1)));
                return true;
            }
        } else if (starts("@Size(")) {
            const QStringList a = splitArgs(text, 5);
            if (a.size() == 2) {
                *value = QSize(a[0].toInt(), a[1].toInt());
                return true;
            }
        } else if (starts("@Point(")) {
            const QStringList a = splitArgs(text, 6);
            if (a.size() == 2) {
                *value = QPoint(a[0].toInt(), a[1].toInt());
                return true;
            }
        } else if (text == QLatin1String("@Invalid()")) {
            *value = QVariant();
            return true;
        }
    }
    if (starts("@@"))
        *value = text.mid(1);
    return true;
}

// A list's texts: a list of texts ("@@" read as "@"), or, once one item
// begins with a single '@', a list of the values of every item. False,
// with *why, when an item's value is not carried; *patternText as for
// textValue().
bool listValue(const QStringList &items, QVariant *value, QString *why, bool *patternText)
{
    QStringList texts = items;
    for (QString &text : texts) {
        if (!text.startsWith(QLatin1Char('@')))
            continue;
        if (!text.startsWith(QLatin1String("@@"))) {
            QVariantList values;
            values.reserve(items.size());
            for (const QString &item : items) {
                QVariant itemValue;
                bool itemPattern = false;
                if (!textValue(item, &itemValue, why, &itemPattern))
                    return false;
                *patternText = *patternText || itemPattern;
                values.append(itemValue);
            }
            *value = values;
            return true;
        }
        text.remove(0, 1);
    }
    *value = texts;
    return true;
}

// Whether the value's text data[from, to) may be one that the writer
// spells otherwise, so that a write of other keys would change what its
// program reads: an '@' (a form of Qt's own: a boolean in "@Variant(...)"
// comes back as "true", which that program reads as a text), or, in a file
// without a byte order mark (marked false), a byte past ASCII: UTF-8 text
// that Qt 6, or Qt 5 with a UTF-8 codec, wrote as it is and reads as
// UTF-8, which we read as Latin-1, as Qt 5 without a codec does, and the
// writer would escape as such ("\xc3\xa9" for "é"). A marked file is
// written without its mark, every character escaped: its raw bytes are
// not kept.
bool mayBeSpeltOtherwise(const QByteArray &data, int from, int to, bool marked)
{
    const char *d = data.constData() + from;
    const size_t size = size_t(to - from);
    const bool at = std::memchr(d, '@', size) != nullptr;
    uchar bits = 0; // every byte's bits: the high one set by a byte past ASCII
    for (size_t i = 0; i < size; ++i)
        bits |= uchar(d[i]);
    const bool past = bits & 0x80;
    return marked ? at && !past : at || past;
}

// The keys of one section (name "" or "NAME/"): its lines, in the order of
// the file. False when a line has no '='. A key whose value is not carried
// keeps the value's bytes as the file holds them, and is noted in *notRead;
// one whose value holds a pattern's text keeps them beside that value.
bool readSection(const QString &name, const QByteArray &data, QTextCodec *codec, QSettings::SettingsMap *map,
                 QStringList *notRead)
{
    bool ok = true;
    int pos = 0;
    Line line;
    while (nextLine(data, &pos, &line)) {
        if (line.equals < 0) {
            ok = ok && data.at(line.start) == ';';
            continue;
        }
        int keyEnd = line.equals;
        while (keyEnd > line.start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        QString key;
        key.reserve(name.size() + keyEnd - line.start);
        key.append(name);
        appendUnescapedKey(data, line.start, keyEnd, &key);
        // An empty value is an empty text, not a null one, as Qt reads it.
        QString text;
        text.reserve(line.start + line.length - line.equals - 1);
        QStringList list;
        const bool isList = unescapeValue(data, line.equals + 1, line.start + line.length, codec, &text, &list);
        QVariant value;
        QString why;
        bool patternText = false;
        // The value's bytes as the file holds them. (A quote left open
        // takes the line breaks after it into the line: those at its end
        // are the writer's to put back.)
        const auto bytes = [&data, &line] {
            const int valueStart = line.equals + 1;
            int valueEnd = line.start + line.length;
            while (valueEnd > valueStart && (data.at(valueEnd - 1) == '\n' || data.at(valueEnd - 1) == '\r'))
                --valueEnd;
            return data.mid(valueStart, valueEnd - valueStart);
        };
        if (!(isList ? listValue(list, &value, &why, &patternText) : textValue(text, &value, &why, &patternText))) {
            // Another program's value: written back as it came, never
            // decoded (a later write of other keys keeps it).
            if (notRead)
                notRead->append(key + QLatin1String(": ") + why);
            value = QVariant::fromValue(RNSettingsIni::KeptText{bytes()});
        } else if (patternText) {
            // Written back as it came too: the text in the pattern's place
            // is not the pattern.
            value = QVariant::fromValue(RNSettingsIni::KeptValue{bytes(), value});
        } else if (mayBeSpeltOtherwise(data, line.equals + 1, line.start + line.length, codec != nullptr)) {
            // Kept as the file holds it where the writer would spell it
            // otherwise: its own program reads it as it wrote it.
            QByteArray held = bytes();
            if (RNSettingsIni::encodeValue(value) != held)
                value = QVariant::fromValue(RNSettingsIni::KeptValue{std::move(held), value});
        }
        // A file's keys come sorted as a rule: the hint of the map's end
        // spares the comparisons down the tree (Qt checks it).
        map->insert(map->constEnd(), key, value);
    }
    return ok;
}

} // namespace

namespace RNSettingsIni {

bool decode(const QByteArray &data, QSettings::SettingsMap *map, QStringList *notRead)
{
    // First the sections' parts, by name; the part before the first
    // section belongs to [General]. A byte order mark is no part of it (Qt
    // keeps it there: the first key of such a file has the mark's three
    // bytes, and a file beginning with a section reads as malformed).
    const bool bom = data.startsWith("\xef\xbb\xbf");
    QMap<QString, QByteArray> sections;
    const auto addPart = [&](const QString &name, int from, int to) {
        QByteArray &text = sections[name];
        if (text.isEmpty()) // read in place: data outlives it
            text = QByteArray::fromRawData(data.constData() + from, to - from);
        else
            text.append('\n').append(data.constData() + from, to - from);
    };
    bool ok = true;
    QString current;
    int currentStart = bom ? 3 : 0;
    int pos = currentStart;
    Line line;
    while (nextLine(data, &pos, &line)) {
        if (data.at(line.start) != '[')
            continue;
        addPart(current, currentStart, line.start);
        // Within the line only: a file of lines without ']' is read in
        // time linear in its size.
        const char *end = static_cast<const char *>(std::memchr(data.constData() + line.start, ']', size_t(line.length)));
        const int close = end ? int(end - data.constData()) : -1;
        const bool closed = close >= 0;
        ok = ok && closed;
        const QByteArray name = data.mid(line.start + 1, (closed ? close : line.start + line.length) - line.start - 1)
                                    .trimmed();
        current.clear();
        if (name.compare("general", Qt::CaseInsensitive) != 0) {
            if (name.compare("%general", Qt::CaseInsensitive) == 0)
                current = QString::fromLatin1(name.mid(1));
            else
                appendUnescapedKey(name, 0, name.size(), &current);
            current.append(QLatin1Char('/'));
        }
        currentStart = pos;
    }
    addPart(current, currentStart, data.size());

    // Then their keys, section by section in the order of their names: a
    // later one's key wins over the same key spelt in an earlier one
    // ("a\b" in [General], "b" in [a]).
    QTextCodec *codec = bom ? QTextCodec::codecForName("UTF-8") : nullptr;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        ok = readSection(it.key(), it.value(), codec, map, notRead) && ok;
    return ok;
}

} // namespace RNSettingsIni
