#include "services/rnsettingsini.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QMap>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimeZone>
#include <QtCore/QtEndian>

#include <type_traits>

// The values of "@Variant(...)" and "@DateTime(...)": QVariant's stream,
// read as Qt reads it (QVariant::load) with nothing the bytes declare taken
// on trust. Qt's own reader reserves the count a list declares before it
// reads an item (a 16-byte value asked for gigabytes), recurses as deep as
// the lists nest, and takes a date and time of a time spec it cannot write
// back, which the next write then crashes on. Here the lists, maps and
// nested variants are read by this file, every count checked against the
// bytes left; what a count promises beyond them reads as Qt reads a stream
// cut short (the list, the map or the text empty). Values of other types
// are read by Qt's own reader once their size is checked: only types whose
// reader allocates no more than the bytes hold. A pattern (QRegExp,
// QRegularExpression) is read as its text alone: Qt compiles a QRegExp as
// the value is copied, and the script engine a pattern as it reaches a
// script, both recursing as deep as its groups nest and taking a time that
// grows far faster than its length. A value that a script cannot hold is
// not carried either: a size policy (QSizePolicy) reaches a script as an
// empty object, and a date or a date and time past a script Date's range
// (8.64e15 ms either side of 1970) as an invalid Date; given back, either
// would be stored as the script holds it, lost. Any other type, a nesting
// deeper than MaxNesting and such a date and time are not carried: the
// value is refused, and the caller keeps its text as the file holds it.

namespace {

// Lists, maps and variants nested in one value at most: as deep as a
// script may nest the values it writes (WEXAScriptValues).
constexpr int MaxNesting = 100;

// The milliseconds a script Date holds either side of 1970.
constexpr qint64 MaxScriptDateMs = Q_INT64_C(8640000000000000);

// Whether a script Date holds the date (the start of its day in UTC, as a
// read answers a date) or the date and time of value; an invalid one is
// an invalid Date.
bool scriptHoldsDate(const QVariant &value)
{
    qint64 ms = 0;
    if (value.userType() == QMetaType::QDate) {
        const QDate date = value.toDate();
        if (!date.isValid())
            return true;
        const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        if (days > MaxScriptDateMs / 86400000 || days < -MaxScriptDateMs / 86400000)
            return false;
        ms = days * 86400000;
    } else {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return true;
        ms = dateTime.toMSecsSinceEpoch();
    }
    return ms >= -MaxScriptDateMs && ms <= MaxScriptDateMs;
}

// The fewest bytes a variant in a list or map takes: its type (a quint32),
// and from Qt 4.2's format on its null flag (a Nullptr holds nothing more).
int variantBytes(QDataStream::Version version)
{
    return version >= QDataStream::Qt_4_2 ? 5 : 4;
}

enum class Kind {
    Refused,    // not carried
    Invalid,    // QVariant(): Qt 4's format writes an empty text after it
    Leaf,       // read by Qt's reader as it is
    SizedLeaf,  // the same, after the size its first quint32 gives is checked
    BitArray,   // the same, its first quint32 a count of bits
    DateTime,   // the same, after its time spec is checked
    Pattern,    // its text only, never built (QRegExp, QRegularExpression)
    List,
    StringList,
    ByteArrayList,
    Map,
    Hash,
    Variant,
};

Kind kindOf(int type)
{
    switch (type) {
    case QMetaType::UnknownType:
        return Kind::Invalid;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QChar:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QUuid:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::SChar:
    case QMetaType::Nullptr:
    // Qt GUI's and Widgets' of a fixed size.
    case QMetaType::QColor:
    case QMetaType::QTextLength:
    case QMetaType::QMatrix:
    case QMetaType::QTransform:
    case QMetaType::QMatrix4x4:
    case QMetaType::QVector2D:
    case QMetaType::QVector3D:
    case QMetaType::QVector4D:
    case QMetaType::QQuaternion:
        return Kind::Leaf;
    // A text or bytes first (their size), then at most a few fixed fields.
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QUrl:
    case QMetaType::QLocale:
        return Kind::SizedLeaf;
    case QMetaType::QRegExp:
    case QMetaType::QRegularExpression:
        return Kind::Pattern;
    case QMetaType::QBitArray:
        return Kind::BitArray;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    case QMetaType::QVariantList:
        return Kind::List;
    case QMetaType::QStringList:
        return Kind::StringList;
    case QMetaType::QByteArrayList:
        return Kind::ByteArrayList;
    case QMetaType::QVariantMap:
        return Kind::Map;
    case QMetaType::QVariantHash:
        return Kind::Hash;
    case QMetaType::QVariant:
        return Kind::Variant;
    default:
        return Kind::Refused;
    }
}

// Qt 4's type numbers, as QVariant::load maps them (ids 127 and 1024 name
// a type by its name, which follows).
quint32 fromQt4Type(quint32 type)
{
    if (type == 127)
        return QMetaType::User;
    if (type >= 128 && type != QMetaType::User)
        return type - 97;
    if (type == 75)
        return QMetaType::QSizePolicy;
    if (type > 75 && type <= 86)
        return type - 1;
    return type;
}

class Reader
{
public:
    Reader(const QByteArray &bytes, QDataStream::Version version)
        : m_stream(bytes), m_version(version)
    {
        m_stream.setVersion(version);
    }

    QVariant value(int depth);

    // Why the value is not carried; empty when it is.
    QString refusal;
    // Whether a pattern's text stands in the value for the pattern.
    bool patterns = false;

private:
    qint64 left() const { return m_stream.device()->bytesAvailable(); }
    bool ok() const { return m_stream.status() == QDataStream::Ok && refusal.isEmpty(); }
    // The stream ends here, as a read past its end leaves Qt's.
    void cutShort()
    {
        m_stream.setStatus(QDataStream::ReadPastEnd);
        m_stream.device()->seek(m_stream.device()->size());
    }
    // Whether the quint32 size ahead (bytes, or bits for a bit array; all
    // ones: a null text) fits in the bytes after it. With fewer than four
    // bytes left Qt's reader finds the end by itself.
    bool sizeFits(bool bits = false) const
    {
        char raw[4];
        if (m_stream.device()->peek(raw, 4) != 4)
            return true;
        const quint32 size = qFromBigEndian<quint32>(raw);
        if (size == 0xffffffff && !bits)
            return true;
        return (bits ? (quint64(size) + 7) / 8 : quint64(size)) <= quint64(left() - 4);
    }
    // A count of items of at least each bytes: false (the stream cut
    // short) when the bytes left cannot hold them.
    bool count(int each, quint32 *n)
    {
        m_stream >> *n;
        if (m_stream.status() != QDataStream::Ok)
            return false;
        if (*n <= quint64(left()) / quint64(each))
            return true;
        cutShort();
        return false;
    }
    template <typename T>
    T text()
    {
        T t;
        if (sizeFits())
            m_stream >> t;
        else
            cutShort();
        return t;
    }
    QVariant leaf(qint64 start, int type, bool isNull);
    QVariant pattern(int type);
    bool timeSpecCarried();
    template <typename List>
    QVariant texts(bool isNull);
    template <typename Map>
    QVariant map(int depth, bool isNull);

    QDataStream m_stream;
    QDataStream::Version m_version;
};

// A value as Qt holds what its reader made: the null flag as the stream
// gave it.
QVariant made(QVariant value, bool isNull)
{
    value.data_ptr().is_null = isNull;
    return value;
}

QVariant Reader::value(int depth)
{
    const qint64 start = m_stream.device()->pos();
    quint32 type = 0;
    m_stream >> type;
    if (m_version < QDataStream::Qt_5_0)
        type = fromQt4Type(type);
    qint8 isNull = 0;
    if (m_version >= QDataStream::Qt_4_2)
        m_stream >> isNull;
    if (m_stream.status() != QDataStream::Ok)
        return QVariant();
    if (type == QMetaType::User) {
        const QByteArray name = text<QByteArray>();
        if (m_stream.status() != QDataStream::Ok)
            return QVariant();
        type = quint32(QMetaType::type(name.constData()));
        if (kindOf(int(type)) == Kind::Refused || type == QMetaType::UnknownType) {
            refusal = QStringLiteral("a value of type %1, which is not read").arg(QString::fromLatin1(name));
            return QVariant();
        }
    }
    const Kind kind = kindOf(int(type));
    if (kind == Kind::Refused) {
        const char *name = QMetaType::typeName(int(type));
        refusal = QStringLiteral("a value of type %1, which is not read")
                      .arg(name ? QString::fromLatin1(name) : QString::number(type));
        return QVariant();
    }
    if (kind >= Kind::List && depth >= MaxNesting) {
        refusal = QStringLiteral("nested deeper than %1 lists or maps").arg(MaxNesting);
        return QVariant();
    }
    switch (kind) {
    case Kind::Invalid:
        if (m_version < QDataStream::Qt_5_0)
            text<QString>();
        return QVariant();
    case Kind::List: {
        QVariantList list;
        quint32 n = 0;
        if (count(variantBytes(m_version), &n)) {
            for (quint32 i = 0; i < n; ++i) {
                const QVariant item = value(depth + 1);
                if (!ok()) {
                    list.clear();
                    break;
                }
                list.append(item);
            }
        }
        return made(list, isNull);
    }
    case Kind::StringList:
        return texts<QStringList>(isNull);
    case Kind::ByteArrayList:
        return texts<QByteArrayList>(isNull);
    case Kind::Map:
        return map<QMultiMap<QString, QVariant>>(depth, isNull);
    case Kind::Hash:
        return map<QMultiHash<QString, QVariant>>(depth, isNull);
    case Kind::Variant: {
        const QVariant inner = value(depth + 1);
        return made(QVariant(QMetaType::QVariant, &inner), isNull);
    }
    case Kind::Pattern:
        return pattern(int(type));
    default:
        return leaf(start, int(type), isNull);
    }
}

// A value of a type Qt's reader reads with no more than its bytes, from
// its start again: as Qt reads it, once its size is checked.
QVariant Reader::leaf(qint64 start, int type, bool isNull)
{
    const Kind kind = kindOf(type);
    if ((kind == Kind::SizedLeaf && !sizeFits()) || (kind == Kind::BitArray && !sizeFits(true))) {
        cutShort();
        return made(QVariant(type, nullptr), isNull);
    }
    if (kind == Kind::DateTime && !timeSpecCarried())
        return QVariant();
    m_stream.device()->seek(start);
    QVariant value;
    m_stream >> value;
    if (kind == Kind::DateTime && value.toDateTime().timeSpec() == Qt::TimeZone
        && !value.toDateTime().timeZone().isValid()) {
        refusal = QStringLiteral("a date and time in a time zone that is not known");
        return QVariant();
    }
    if ((type == QMetaType::QDate || kind == Kind::DateTime) && !scriptHoldsDate(value)) {
        refusal = QStringLiteral("a date past the range of a script's Date");
        return QVariant();
    }
    return value;
}

// A pattern's text, its options read past: QRegExp's stream gives the
// pattern, then its case sensitivity, syntax and minimal flag (a byte
// each), QRegularExpression's the pattern and its options (a quint32). A
// text that declares more than the bytes left reads as empty, as a text
// does.
QVariant Reader::pattern(int type)
{
    patterns = true;
    const QString source = text<QString>();
    if (type == QMetaType::QRegExp) {
        quint8 option = 0;
        m_stream >> option >> option >> option;
    } else {
        quint32 options = 0;
        m_stream >> options;
    }
    return source;
}

// Whether the date and time ahead has a time spec Qt writes back: from Qt
// 5.2's format on the stream gives Qt::TimeSpec itself, and Qt takes any
// number for one (a number past Qt::TimeZone makes a value whose next
// write crashes in Qt's streaming of its time zone). A time zone's texts
// are checked against the bytes left. Earlier formats map their numbers.
bool Reader::timeSpecCarried()
{
    if (m_version < QDataStream::Qt_5_2)
        return true;
    const qint64 at = m_stream.device()->pos();
    const auto restore = qScopeGuard([this, at] { m_stream.device()->seek(at); });
    qint64 date = 0;
    quint32 time = 0;
    qint8 spec = 0;
    m_stream >> date >> time >> spec;
    if (m_stream.status() != QDataStream::Ok)
        return true; // cut short: Qt reads a null date and time
    if (spec < Qt::LocalTime || spec > Qt::TimeZone) {
        refusal = QStringLiteral("a date and time of time spec %1, which Qt cannot write").arg(int(spec));
        return false;
    }
    if (spec != Qt::TimeZone)
        return true;
    // QTimeZone's stream: its IANA id, or "OffsetFromUtc" and the id, the
    // offset, two names, the country and a comment.
    const QString id = text<QString>();
    if (id == QLatin1String("OffsetFromUtc")) {
        qint32 number = 0;
        text<QString>();
        m_stream >> number;
        text<QString>();
        text<QString>();
        m_stream >> number;
        text<QString>();
    }
    if (m_stream.status() != QDataStream::Ok) {
        refusal = QStringLiteral("a date and time whose time zone is cut short");
        return false;
    }
    return true;
}

template <typename List>
QVariant Reader::texts(bool isNull)
{
    List list;
    quint32 n = 0;
    if (count(4, &n)) {
        for (quint32 i = 0; i < n; ++i) {
            const typename List::value_type item = text<typename List::value_type>();
            if (m_stream.status() != QDataStream::Ok) {
                list.clear();
                break;
            }
            list.append(item);
        }
    }
    return made(QVariant::fromValue(list), isNull);
}

// Qt reads a map's entries into a multi-map: a key given twice keeps both.
template <typename Map>
QVariant Reader::map(int depth, bool isNull)
{
    Map entries;
    quint32 n = 0;
    if (count(4 + variantBytes(m_version), &n)) {
        for (quint32 i = 0; i < n; ++i) {
            const QString key = text<QString>();
            const QVariant item = m_stream.status() == QDataStream::Ok ? value(depth + 1) : QVariant();
            if (!ok()) {
                entries.clear();
                break;
            }
            entries.insert(key, item);
        }
    }
    using Base = typename std::conditional<std::is_same<Map, QMultiMap<QString, QVariant>>::value, QVariantMap,
                                           QVariantHash>::type;
    return made(QVariant(static_cast<const Base &>(entries)), isNull);
}

} // namespace

namespace RNSettingsIni {

bool streamedValue(const QByteArray &bytes, QDataStream::Version version, QVariant *value, QString *why,
                   bool *patternText)
{
    Reader reader(bytes, version);
    *value = reader.value(0);
    if (patternText)
        *patternText = reader.patterns;
    if (reader.refusal.isEmpty())
        return true;
    *value = QVariant();
    if (why)
        *why = reader.refusal;
    return false;
}

} // namespace RNSettingsIni
