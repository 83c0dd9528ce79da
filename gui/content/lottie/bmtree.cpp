/*
 * Turns the bytes of a Lottie document into JSON and the JSON into a tree of layers. A whole read
 * checks size and nesting before the Qt parser runs, and its object is what the tree is built
 * from. A header read first walks the text with a scanner that allocates no JSON values and notes
 * where the root members lie, then parses just the few members it needs. Whatever the scanner does
 * not accept falls back to the whole read, so refusals and error texts come from one place.
 * Building goes through the layers from last to first, because a matte source is placed relative
 * to the layer after it, which must already exist.
 */
#include "content/lottie/bmtree.h"
#include "content/lottie/bmlayer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QSet>

#include <cctype>
#include <cstring>

namespace {

// The deepest nesting of arrays and objects in json, outside strings.
int nestingDepth(const QByteArray &json, int limit)
{
    // For {"a":[1]} depth goes 1, 2, 1, 0 and the result is 2. Brackets are only counted, not
    // matched in kind; mismatches are left to the JSON parser.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : json) {
        // Brackets inside strings must not count. The escaped flag lasts for one character, so in
        // "\\" the second backslash is consumed as escaped and the following quote does end the
        // string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = qMax(deepest, ++depth);
            // Stops at the first level beyond the limit, so the result is then limit + 1 and not
            // the true depth. Callers can rely on it only for the comparison with limit.
            if (deepest > limit)
                return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// A strict check of JSON syntax (RFC 8259: literals, numbers, strings with
// their escapes and well-formed UTF-8, nesting up to a depth) that builds
// nothing, and remembers where the root object's members lie. Anything it
// does not accept goes to the full parser, which decides.
class JsonScanner
{
public:
    // A root member: key owns a copy of its raw bytes, while begin and end point into the scanned
    // text and are valid only as long as that text is. The range [begin, end) has no surrounding
    // white space.
    struct Member
    {
        QByteArray key;
        const char *begin = nullptr;
        const char *end = nullptr;
    };

    // Keeps raw pointers into json, which must outlive the scanner unchanged. An instance serves
    // for one scan, since the position moves forward and members accumulate.
    JsonScanner(const QByteArray &json, int maxDepth)
        : m_p(json.constData())
        , m_end(json.constData() + json.size())
        , m_maxDepth(maxDepth)
    {
    }

    // True when the text is one JSON value and nothing else.
    bool scanDocument()
    {
        skipSpace();
        // The root object is scanned at depth 1, the depth at which object() records members. A
        // root array takes that level itself through value(0), so objects inside it start at depth
        // 2 and leave the member list empty.
        if (m_p < m_end && *m_p == '{') {
            m_root = true;
            if (!object(1))
                return false;
        } else if (m_p >= m_end || *m_p != '[' || !value(0)) {
            // The parser takes an object or an array as a document only.
            return false;
        }
        skipSpace();
        return m_p == m_end;
    }
    bool isObject() const { return m_root; }
    // In text order, duplicates included. Meaningful only after scanDocument() returned true; a
    // failed scan may leave the members met before the failure.
    const QVector<Member> &members() const { return m_members; }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool expect(char c)
    {
        skipSpace();
        if (m_p >= m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    // Scans one value after optional white space and leaves the position just past it. depth is
    // the number of containers already open around the value; a container it opens is one deeper.
    bool value(int depth)
    {
        skipSpace();
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string(nullptr);
        case 't':
            return literal("true", 4);
        case 'f':
            return literal("false", 5);
        case 'n':
            return literal("null", 4);
        default:
            // Any other character ends up here too and fails, because a number needs at least one
            // digit.
            return number();
        }
    }
    bool literal(const char *word, int length)
    {
        // The length is compared first so that memcmp never reads past the end of the text.
        if (m_end - m_p < length || memcmp(m_p, word, size_t(length)) != 0)
            return false;
        m_p += length;
        return true;
    }
    bool digits()
    {
        const char *start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }
    bool number()
    {
        // Numbers that may not fit a double are left to the parser.
        const char *start = m_p;
        if (!numberSyntax())
            return false;
        // The limit counts sign, point and exponent as well, so an integer of 25 digits is valid
        // syntax yet goes to the parser.
        return m_p - start <= 24;
    }
    bool numberSyntax()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // A leading zero stands alone. In 01 the scan stops after the 0, and the caller then finds
        // a 1 where a comma or closing bracket must be, and fails.
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            const char *exponent = m_p;
            // Exponents of three digits and more are left to the parser.
            if (!digits() || m_p - exponent > 2)
                return false;
        }
        return true;
    }
    // A string; its raw bytes go to raw when given (false for one with
    // escapes then, which the full parser reads).
    bool string(QByteArray *raw)
    {
        ++m_p; // the opening quote
        const char *start = m_p;
        while (m_p < m_end) {
            // Unsigned, because a plain char may be signed, and bytes from 0x80 up would then
            // compare as less than 0x20 and be refused as control characters.
            const uchar c = uchar(*m_p);
            if (c == '"') {
                if (raw)
                    *raw = QByteArray(start, int(m_p - start));
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (raw || m_end - m_p < 2)
                    return false;
                const char e = m_p[1];
                if (e == 'u') {
                    if (m_end - m_p < 6)
                        return false;
                    for (int i = 2; i < 6; ++i) {
                        if (!isxdigit(uchar(m_p[i])))
                            return false;
                    }
                    // Backslash, u and four hex digits. Only the syntax is checked; surrogates are
                    // not paired up here.
                    m_p += 6;
                } else if (strchr("\"\\/bfnrt", e) && e) {
                    m_p += 2;
                } else {
                    return false;
                }
            } else if (c < 0x80) {
                ++m_p;
            } else if (!utf8Character()) {
                return false;
            }
        }
        return false;
    }
    // One well-formed UTF-8 sequence of two to four bytes.
    bool utf8Character()
    {
        const uchar c = uchar(*m_p);
        int length = 0;
        // The bounds for the second byte, narrowed for four lead bytes: E0 and F0 exclude overlong
        // forms, ED excludes surrogates, and F4 excludes code points above U+10FFFF. So E0 80 80
        // fails, since 80 is below A0.
        uchar low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const uchar next = uchar(m_p[i]);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return false;
        }
        m_p += length;
        return true;
    }
    bool object(int depth)
    {
        // object(), array() and value() call each other recursively, so this bound also limits the
        // use of the stack.
        if (depth > m_maxDepth)
            return false;
        ++m_p; // {
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"')
                return false;
            Member member;
            // Only root keys are kept; for deeper ones the null pointer saves the copy and lets
            // escapes pass.
            if (!string(depth == 1 ? &member.key : nullptr) || !expect(':'))
                return false;
            skipSpace();
            member.begin = m_p;
            if (!value(depth))
                return false;
            member.end = m_p;
            if (depth == 1)
                m_members.append(member);
            skipSpace();
            if (m_p >= m_end)
                return false;
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            // After a comma the loop demands another key, so a trailing comma as in {"a":1,} fails
            // at the closing brace.
            if (*m_p++ != ',')
                return false;
        }
    }
    bool array(int depth)
    {
        if (depth > m_maxDepth)
            return false;
        ++m_p; // [
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        for (;;) {
            // Because a value must follow each comma, [1,] fails here: the closing bracket is not
            // the start of a value.
            if (!value(depth))
                return false;
            skipSpace();
            if (m_p >= m_end)
                return false;
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            if (*m_p++ != ',')
                return false;
        }
    }

    const char *m_p;
    const char *m_end;
    int m_maxDepth;
    bool m_root = false;
    QVector<Member> m_members;
};

} // namespace

bool BMTree::readHeader(const QByteArray &json, QJsonObject *header, int *members, QString *error)
{
    *header = QJsonObject();
    *members = 0;
    JsonScanner scanner(json, MaxJsonDepth);
    // The size is tested first, so a text above the bound is not scanned at all and readJson()
    // words the refusal.
    if (json.size() > MaxJsonBytes || !scanner.scanDocument()) {
        // Refused, or text the quick check leaves to the parser.
        QJsonObject root;
        if (!readJson(json, &root, error))
            return false;
        *members = root.size();
        for (const char *key : {"ip", "op", "fr", "w", "h", "markers", "chars"}) {
            const QJsonValue value = root.value(QLatin1String(key));
            if (!value.isUndefined())
                header->insert(QLatin1String(key), value);
        }
        // Callers need to know only whether there are characters, so a filled array shrinks to one
        // null element, as on the quick path.
        if (header->value(QLatin1String("chars")).isArray() && !header->value(QLatin1String("chars")).toArray().isEmpty())
            header->insert(QLatin1String("chars"), QJsonArray{QJsonValue()});
        return true;
    }
    if (!scanner.isObject())
        return true;
    // A member named twice counts once, and the last one holds, as in a
    // parsed object.
    QSet<QByteArray> names;
    for (const JsonScanner::Member &member : scanner.members()) {
        names.insert(member.key);
        // A view into json without a copy; it is used only within this pass of the loop.
        const QByteArray text = QByteArray::fromRawData(member.begin, int(member.end - member.begin));
        if (member.key == "chars") {
            // The scan has already proved the syntax, so the first character after the bracket and
            // any white space decides: "[ ]" is empty, "[ {" is filled.
            const bool filled = text.startsWith('[') && !text.mid(1).trimmed().startsWith(']');
            if (filled)
                header->insert(QLatin1String("chars"), QJsonArray{QJsonValue()});
            else
                header->insert(QLatin1String("chars"), QJsonArray());
        } else if (member.key == "ip" || member.key == "op" || member.key == "fr" || member.key == "w" || member.key == "h"
                   || member.key == "markers") {
            // The brackets make a document of a scalar, which the parser may not take on its own:
            // 60 is parsed as [60] and element 0 is taken out again.
            const QJsonArray wrapped = QJsonDocument::fromJson('[' + text + ']').array();
            header->insert(QString::fromUtf8(member.key), wrapped.at(0));
        }
    }
    *members = names.size();
    return true;
}

bool BMTree::readJson(const QByteArray &json, QJsonObject *root, QString *error)
{
    *root = QJsonObject();
    if (json.size() > MaxJsonBytes) {
        *error = QStringLiteral("document too large (%1 bytes)").arg(json.size());
        return false;
    }
    // Comes before the parser, so that text nested beyond the bound never reaches it.
    if (nestingDepth(json, MaxJsonDepth) > MaxJsonDepth) {
        *error = QStringLiteral("document nested too deep");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return false;
    }
    *root = document.object();
    return true;
}

int BMTree::build(BMBase *root, const QJsonObject &document, const QUrl &source)
{
    // Only an empty object gives -1; a document without layers still returns 0 and adds nothing to
    // root.
    if (document.isEmpty())
        return -1;
    QMap<QString, QJsonObject> assets;
    for (const QJsonValue &value : document.value(QLatin1String("assets")).toArray()) {
        QJsonObject asset = value.toObject();
        asset.insert(QLatin1String("fileSource"), QJsonValue::fromVariant(source));
        // Going through a variant makes a numeric id and its text form the same key, so id 3
        // matches refId "3". With a repeated id the later asset holds.
        assets.insert(asset.value(QLatin1String("id")).toVariant().toString(), asset);
    }
    // One picture per asset, shared by all the layers that show it.
    QHash<QString, QImage> pictures;
    const QJsonArray layers = document.value(QLatin1String("layers")).toArray();
    // Indexed like the JSON list, with null where no layer was made, so that a layer can look up
    // its successor.
    QVector<BMLayer *> built(layers.size(), nullptr);
    for (int i = layers.size() - 1; i >= 0; --i) {
        QJsonObject json = layers.at(i).toObject();
        BMLayer *layer = nullptr;
        // Image layers are made here because they need their asset and the shared picture. An
        // unknown refId yields an empty asset, and its result is cached like any other.
        if (json.value(QLatin1String("ty")).toInt(-1) == 2) {
            const QString id = json.value(QLatin1String("refId")).toVariant().toString();
            const QJsonObject asset = assets.value(id);
            json.insert(QLatin1String("asset"), asset);
            auto picture = pictures.find(id);
            if (picture == pictures.end())
                picture = pictures.insert(id, BMImage::readPicture(asset));
            layer = new BMImageLayer(json, picture.value());
        } else {
            layer = BMLayer::construct(json);
        }
        // The slot stays null, so a matte source just before a skipped layer finds no target and
        // is appended in plain order.
        if (!layer)
            continue;
        built[i] = layer;
        // A matte source mattes the layer that follows it in the JSON list,
        // which is drawn right after it.
        const int target = i + 1 < built.size() && built.at(i + 1) ? root->children().indexOf(built.at(i + 1)) : -1;
        // For the JSON list A, M, B with M a matte source, B is appended, M goes in at index 0
        // before it, and A is appended, giving M, B, A.
        if (layer->isMaskLayer() && target >= 0)
            root->insertChild(target, layer);
        else
            root->appendChild(layer);
    }
    return 0;
}
