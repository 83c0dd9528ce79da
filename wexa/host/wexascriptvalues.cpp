#include "wexascriptvalues.h"

#include <QtCore/QDateTime>
#include <QtQml/QJSEngine>
#include <QtQml/QJSValueIterator>

#include <cmath>
#include <limits>

namespace {

// The bounds of one converted value, far beyond what a script hands a
// module. The host refuses a value past them before walking it: a sparse
// array of length 2^32 - 1 or a structure sharing one large array many times
// would otherwise hold the script thread and grow the native copy without
// end. A deeper structure is taken for a cycle.
const int MaxDepth = 100;
const quint32 MaxItems = 1000000; // array items and object members, at every depth

QString tooManyItems()
{
    return QStringLiteral("the value has more than %1 items (array items and object members)").arg(MaxItems);
}

// The engine hands an ArrayBuffer over sharing its bytes, and the script's
// typed arrays write to them in place, unseen by the native copy-on-write:
// a script refilling its buffer right after a call would change what the
// module received (a local socket's queued packet, for one). The module
// gets the bytes as they were at the call.
QVariant snapshot(const QVariant &bytes)
{
    const QByteArray *shared = static_cast<const QByteArray *>(bytes.constData());
    return QVariant(QByteArray(shared->constData(), shared->size()));
}

QVariant numberToVariant(double n)
{
    if (!std::isfinite(n) || n != std::floor(n))
        return QVariant(n);
    if (n >= double(std::numeric_limits<int>::min()) && n <= double(std::numeric_limits<int>::max()))
        return QVariant(int(n));
    // 2^63 is exactly representable; every double below it fits a qlonglong.
    if (n >= -9223372036854775808.0 && n < 9223372036854775808.0)
        return QVariant(qlonglong(n));
    return QVariant(n);
}

} // namespace

WEXAScriptValues::WEXAScriptValues(QJSEngine *engine)
    : m_engine(engine)
    , m_keys(engine->globalObject().property(QStringLiteral("Object")).property(QStringLiteral("keys")))
    , m_objectPrototype(engine->newObject().prototype())
    , m_arrayBufferPrototype(
          engine->globalObject().property(QStringLiteral("ArrayBuffer")).property(QStringLiteral("prototype")))
{
}

bool WEXAScriptValues::fromScript(const QJSValue &value, QVariant *out, QString *error) const
{
    quint32 budget = MaxItems;
    return convert(value, out, error, 0, &budget);
}

bool WEXAScriptValues::mapFromScript(const QJSValue &value, QVariantMap *out, QString *error) const
{
    if (value.isUndefined() || value.isNull()) {
        *out = QVariantMap();
        return true;
    }
    QVariant v;
    if (!fromScript(value, &v, error))
        return false;
    if (v.userType() != QMetaType::QVariantMap) {
        *error = QStringLiteral("an object is required");
        return false;
    }
    *out = v.toMap();
    return true;
}

bool WEXAScriptValues::convert(const QJSValue &value, QVariant *out, QString *error, int depth,
                               quint32 *budget) const
{
    if (depth > MaxDepth) {
        *error = QStringLiteral("the value is nested more than %1 levels deep (a cycle?)").arg(MaxDepth);
        return false;
    }
    if (value.isUndefined() || value.isNull() || value.isCallable()) {
        *out = QVariant();
        return true;
    }
    if (value.isBool()) {
        *out = QVariant(value.toBool());
        return true;
    }
    if (value.isNumber()) {
        *out = numberToVariant(value.toNumber());
        return true;
    }
    if (value.isString()) {
        // The engine hands an empty string over as a null QString, which
        // natives (SQL binding, for one) take for no value at all.
        const QString text = value.toString();
        *out = QVariant(text.isNull() ? QString(QLatin1String("")) : text);
        return true;
    }
    if (value.isDate()) {
        *out = QVariant(value.toDateTime());
        return true;
    }
    if (value.isQObject() || value.isVariant() || value.isRegExp()) {
        *out = value.toVariant();
        return true;
    }
    if (value.isArray()) {
        const quint32 length = value.property(QStringLiteral("length")).toUInt();
        if (length > *budget) {
            *error = tooManyItems();
            return false;
        }
        *budget -= length;
        QVariantList list;
        list.reserve(int(length));
        for (quint32 i = 0; i < length; ++i) {
            QVariant item;
            if (!convert(value.property(i), &item, error, depth + 1, budget))
                return false;
            list.append(item);
        }
        *out = QVariant(list);
        return true;
    }
    if (value.isObject()) {
        const QJSValue prototype = value.prototype();
        if (prototype.isNull() || prototype.strictlyEquals(m_objectPrototype))
            return convertPlainObject(value, out, error, depth, budget);
        if (prototype.strictlyEquals(m_arrayBufferPrototype)) {
            const QVariant bytes = value.toVariant();
            if (bytes.userType() == QMetaType::QByteArray) {
                *out = snapshot(bytes);
                return true;
            }
        }
        // An ArrayBuffer has a byteLength and no own keys; QJSValue hands it
        // over as a QByteArray.
        if (value.property(QStringLiteral("byteLength")).isNumber()) {
            const QVariant bytes = value.toVariant();
            if (bytes.userType() == QMetaType::QByteArray) {
                *out = snapshot(bytes);
                return true;
            }
        }
        const QJSValue keys = QJSValue(m_keys).call(QJSValueList{value});
        const quint32 count = keys.property(QStringLiteral("length")).toUInt();
        if (count > *budget) {
            *error = tooManyItems();
            return false;
        }
        *budget -= count;
        QVariantMap map;
        for (quint32 i = 0; i < count; ++i) {
            const QString key = keys.property(i).toString();
            const QJSValue member = value.property(key);
            if (member.isCallable())
                continue;
            QVariant item;
            if (!convert(member, &item, error, depth + 1, budget))
                return false;
            map.insert(key, item);
        }
        *out = QVariant(map);
        return true;
    }
    *out = value.toVariant();
    return true;
}

bool WEXAScriptValues::convertPlainObject(const QJSValue &value, QVariant *out, QString *error, int depth,
                                          quint32 *budget) const
{
    // The iterator reads each member through the key the object holds.
    // Object.keys() and property(name) would make a script array and a new
    // script string for every member: garbage that, for an argument of many
    // objects (a batch of statements), made the engine collect again and
    // again. It also yields properties made non-enumerable, which the
    // object literals and JSON.parse() of scripts do not have.
    //
    // The members are counted first: an object past the bound is refused
    // before any of them is converted.
    quint32 count = 0;
    for (QJSValueIterator counter(value); counter.hasNext(); counter.next()) {
        if (++count > *budget) {
            *error = tooManyItems();
            return false;
        }
    }
    *budget -= count;
    QJSValueIterator it(value);
    QVariantMap map;
    while (it.hasNext()) {
        it.next();
        const QJSValue member = it.value();
        if (member.isCallable())
            continue;
        QVariant item;
        if (!convert(member, &item, error, depth + 1, budget))
            return false;
        map.insert(it.name(), item);
    }
    *out = QVariant(map);
    return true;
}

QJSValue WEXAScriptValues::listToScript(const QVariantList &values) const
{
    QJSValue array = m_engine->newArray(quint32(values.size()));
    for (int i = 0; i < values.size(); ++i)
        array.setProperty(quint32(i), toScript(values.at(i)));
    return array;
}

QJSValue WEXAScriptValues::toScript(const QVariant &value) const
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QJSValue(QJSValue::UndefinedValue);
    case QMetaType::Nullptr:
        return QJSValue(QJSValue::NullValue);
    case QMetaType::Bool:
        return QJSValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QJSValue(value.toInt());
    case QMetaType::UInt:
        return QJSValue(value.toUInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return QJSValue(value.toDouble());
    case QMetaType::QString:
    case QMetaType::QChar:
        return QJSValue(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return listToScript(value.toList());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        QJSValue object = m_engine->newObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.setProperty(it.key(), toScript(it.value()));
        return object;
    }
    default:
        break;
    }
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>();
    return m_engine->toScriptValue(value);
}
