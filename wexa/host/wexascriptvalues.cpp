#include "wexascriptvalues.h"
#include "wexahostmemory.h"

#include <QtCore/QDateTime>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QVarLengthArray>
#include <QtQml/QJSEngine>

// The engine's own value API, only in this file: through QJSValue every
// value read or made is a persistent handle, and every property read or set
// by name makes a script string, which the collector then has to sweep. A
// batch of many small objects (SQL statements in, their results out) spent
// most of its time on that garbage.
#include <private/qjsvalue_p.h>
#include <private/qv4arraybuffer_p.h>
#include <private/qv4arrayobject_p.h>
#include <private/qv4dataview_p.h>
#include <private/qv4engine_p.h>
#include <private/qv4identifiertable_p.h>
#include <private/qv4mm_p.h>
#include <private/qv4object_p.h>
#include <private/qv4scopedvalue_p.h>
#include <private/qv4stringobject_p.h>
#include <private/qv4typedarray_p.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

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

// The bytes a typed array or a DataView looks at, copied (as snapshot()
// does for a buffer); false for other objects. The engine does not export
// the class of a DataView: its objects are known by their class's name.
bool viewedBytes(const QV4::Object &object, QVariant *out)
{
    const QV4::Heap::SharedArrayBuffer *buffer;
    uint offset, length;
    if (const QV4::TypedArray *array = object.as<QV4::TypedArray>()) {
        buffer = array->d()->buffer;
        offset = array->d()->byteOffset;
        length = array->d()->byteLength;
    } else if (qstrcmp(object.vtable()->className, "DataView") == 0) {
        const auto *view = static_cast<const QV4::Heap::DataView *>(object.d());
        buffer = view->buffer;
        offset = view->byteOffset;
        length = view->byteLength;
    } else {
        return false;
    }
    const QTypedArrayData<char> *data = buffer ? buffer->data : nullptr;
    if (!data || offset > uint(data->size) || length > uint(data->size) - offset)
        *out = QVariant(QByteArray());
    else
        *out = QVariant(QByteArray(data->data() + offset, int(length)));
    return true;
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

// A String, Number or Boolean object (new String("s"), a subclass's too)
// stands for its primitive value, as in JSON.stringify(): its members (the
// characters of a String) are no value of their own. False for others.
// The engine does not export these classes: their objects are known by
// their type.
bool boxedPrimitive(const QV4::Object &object, QVariant *out)
{
    switch (object.vtable()->type) {
    case QV4::Managed::Type_StringObject: {
        const QString text = static_cast<const QV4::Heap::StringObject *>(object.d())->string->toQString();
        *out = QVariant(text.isNull() ? QString(QLatin1String("")) : text);
        return true;
    }
    case QV4::Managed::Type_NumberObject:
        *out = numberToVariant(static_cast<const QV4::Heap::NumberObject *>(object.d())->value);
        return true;
    case QV4::Managed::Type_BooleanObject:
        *out = QVariant(static_cast<const QV4::Heap::BooleanObject *>(object.d())->b);
        return true;
    default:
        return false;
    }
}

// Whether a property key is a symbol, which native values have no form of.
bool isSymbol(const QV4::PropertyKey &key)
{
    if (key.isArrayIndex())
        return false;
    const QV4::Heap::StringOrSymbol *name = key.asStringOrSymbol();
    return name && name->subtype == QV4::Heap::StringOrSymbol::StringType_Symbol;
}

// The own keys of an object, through the iterator it makes. A plain
// object's iterator is made here, on the stack: an array of statements or
// rows has thousands of them. The iterator reads the object the engine puts
// in target (a proxy without an ownKeys trap hands over its target's keys
// and has them read from its target); none when asking for the keys threw.
class OwnKeys
{
public:
    OwnKeys(const QV4::Object &object, bool plain, QV4::Value *target)
    {
        *target = object;
        if (!plain)
            m_other.reset(object.ownPropertyKeys(target));
        m_object = target->as<QV4::Object>();
        if (!plain && !m_other)
            m_object = nullptr;
    }
    QV4::PropertyKey next(QV4::Property *property, QV4::PropertyAttributes *attributes)
    {
        if (!m_object)
            return QV4::PropertyKey::invalid();
        QV4::OwnPropertyKeyIterator *keys = m_other ? m_other.get() : &m_plain;
        return keys->next(m_object, property, attributes);
    }

private:
    const QV4::Object *m_object;
    QV4::ObjectOwnPropertyKeyIterator m_plain;
    std::unique_ptr<QV4::OwnPropertyKeyIterator> m_other;
};

// The text of a script string. A string the script joined from others
// ("name-" + i) is a tree of its parts until its text is needed whole; the
// engine's own conversion would make the string keep the joined copy, which
// the engine counts as memory held outside its heap: a batch of such
// strings passed its bound and made the engine collect garbage at once.
// The joined text is made here instead and the string left as it is.
QString textOf(const QV4::Heap::String *string)
{
    using Part = QV4::Heap::String;
    if (string->subtype != Part::StringType_AddedString)
        return string->toQString();
    QString text(string->length(), Qt::Uninitialized);
    QChar *out = text.data();
    QVarLengthArray<const Part *, 32> parts{string};
    while (!parts.isEmpty()) {
        const Part *part = parts.last();
        parts.removeLast();
        if (part->subtype == Part::StringType_AddedString) {
            const auto *joined = static_cast<const QV4::Heap::ComplexString *>(part);
            parts.append(joined->right);
            parts.append(joined->left);
            continue;
        }
        if (part->subtype < Part::StringType_Complex && part->text) {
            const QStringData *piece = part->text;
            memcpy(static_cast<void *>(out), piece->data(), size_t(piece->size) * sizeof(QChar));
            out += piece->size;
        } else {
            const QString piece = part->toQString(); // a part of a part is made whole
            out = std::copy(piece.constBegin(), piece.constEnd(), out);
        }
    }
    Q_ASSERT(out == text.constData() + text.size());
    return text;
}

// Script -> native on the engine's values. Runs on the script thread; every
// value it holds across an allocation sits in a scope, where the collector
// sees it.
class FromScript
{
public:
    FromScript(QV4::ExecutionEngine *engine, QString *error)
        : m_engine(engine), m_error(error), m_scope(engine), m_shapeHolders(m_scope.alloc(MaxShapes))
    {
    }

    bool convert(const QV4::Value &value, QVariant *out, int depth);

private:
    bool convertArray(const QV4::Object &array, QVariant *out, int depth);
    // The object's own properties with string keys: all of them, or only
    // the enumerable ones (what Object.keys() lists). Functions are left out.
    // A plain object's keys are read without asking the object for them.
    bool convertMembers(const QV4::Object &object, bool plain, bool enumerableOnly, QVariant *out, int depth);
    // What QJSValue makes of the kinds this converter does not read itself.
    bool convertOther(const QV4::Value &value, QVariant *out, int depth);
    // The value a property read gives; a getter that throws gives what it
    // threw, as a property read through QJSValue does.
    QV4::ReturnedValue settled(QV4::ReturnedValue value)
    {
        return m_engine->hasException ? m_engine->catchException() : value;
    }
    bool take(quint32 count)
    {
        if (count > m_budget) {
            *m_error = tooManyItems();
            return false;
        }
        m_budget -= count;
        return true;
    }

    // The shapes (internal classes) of plain objects read whole in this
    // conversion, with their members' keys and slots: the next objects of
    // a shape (an array of statements, of rows) are read slot by slot,
    // without asking for their keys. A shape is learnt from the second
    // object in a row that has it, when it has at most ShapeMembers
    // members, all of them values (no getters); the scope holds it, so
    // that no other shape takes its place.
    static constexpr int MaxShapes = 8;
    static constexpr int ShapeMembers = 8;
    struct Shape
    {
        const QV4::Heap::InternalClass *shape = nullptr;
        int count = 0;
        QV4::PropertyKey names[ShapeMembers]; // alive while the shape is
        QString keys[ShapeMembers];
        uint indexes[ShapeMembers]; // where their values are
    };
    const Shape *knownShape(const QV4::Object &object) const;
    bool convertShaped(const QV4::Object &object, const Shape &shape, QVariant *out, int depth);

    QV4::ExecutionEngine *m_engine;
    QString *m_error;
    quint32 m_budget = MaxItems; // the items the value may still hold
    QV4::Scope m_scope;
    QV4::Value *m_shapeHolders;
    QVarLengthArray<Shape, MaxShapes> m_shapes; // never past its room: its items stay in place
    const QV4::Heap::InternalClass *m_lastShape = nullptr; // of the last plain object read whole
};

const FromScript::Shape *FromScript::knownShape(const QV4::Object &object) const
{
    if (object.arrayData())
        return nullptr;
    const QV4::Heap::InternalClass *shape = object.internalClass();
    for (const Shape &known : m_shapes) {
        if (known.shape == shape)
            return &known;
    }
    return nullptr;
}

bool FromScript::convertShaped(const QV4::Object &object, const Shape &shape, QVariant *out, int depth)
{
    if (!take(quint32(shape.count)))
        return false;
    QV4::Scope scope(m_engine);
    QV4::ScopedValue member(scope);
    QVariantMap map;
    for (int i = 0; i < shape.count; ++i) {
        if (object.internalClass() == shape.shape) {
            member = *object.d()->propertyData(shape.indexes[i]);
        } else {
            // A getter that converting a member ran changed the object: its
            // other members are found by name, as they are now.
            const QV4::InternalClassEntry entry = object.internalClass()->find(shape.names[i]);
            if (!entry.isValid())
                continue;
            QV4::ScopedPropertyKey name(scope, shape.names[i]);
            member = entry.attributes.isAccessor() ? settled(object.get(name))
                                                   : object.d()->propertyData(entry.index)->asReturnedValue();
        }
        if (member->isFunctionObject())
            continue;
        if (!convert(member, &map[shape.keys[i]], depth + 1))
            return false;
    }
    *out = QVariant(map);
    return true;
}

bool FromScript::convert(const QV4::Value &value, QVariant *out, int depth)
{
    if (depth > MaxDepth) {
        *m_error = QStringLiteral("the value is nested more than %1 levels deep (a cycle?)").arg(MaxDepth);
        return false;
    }
    if (value.isUndefined() || value.isNull() || value.isFunctionObject()) {
        *out = QVariant();
        return true;
    }
    if (value.isBoolean()) {
        *out = QVariant(value.booleanValue());
        return true;
    }
    if (value.isInteger()) {
        *out = QVariant(value.integerValue());
        return true;
    }
    if (value.isNumber()) {
        *out = numberToVariant(value.asDouble());
        return true;
    }
    if (const QV4::String *string = value.stringValue()) {
        // An empty text stays a text: natives (SQL binding, for one) take a
        // null QString for no value at all.
        const QString text = textOf(string->d());
        *out = QVariant(text.isNull() ? QString(QLatin1String("")) : text);
        return true;
    }
    const QV4::Object *object = value.objectValue();
    if (!object)
        return convertOther(value, out, depth);
    if (object->isArrayObject())
        return convertArray(*object, out, depth);
    // An object literal, JSON.parse() or Object.create(null): all its own
    // properties. They have no non-enumerable ones of their own; one made so
    // on purpose still reaches the native side.
    if (object->vtable() == QV4::Object::staticVTable()) {
        const QV4::Heap::Object *prototype = object->d()->prototype();
        if (!prototype || prototype == m_engine->objectPrototype()->d())
            return convertMembers(*object, true, false, out, depth);
    }
    if (boxedPrimitive(*object, out))
        return true;
    if (const QV4::ArrayBuffer *buffer = object->as<QV4::ArrayBuffer>()) {
        *out = snapshot(QVariant(buffer->asByteArray()));
        return true;
    }
    if (viewedBytes(*object, out))
        return true;
    return convertOther(value, out, depth);
}

bool FromScript::convertArray(const QV4::Object &array, QVariant *out, int depth)
{
    const qint64 length = array.getLength();
    if (length < 0 || !take(length > qint64(MaxItems) ? MaxItems + 1 : quint32(length)))
        return false;
    QV4::Scope scope(m_engine);
    QV4::ScopedValue item(scope);
    QVariantList list;
    list.reserve(int(length));
    for (quint32 i = 0; i < quint32(length); ++i) {
        item = settled(array.get(i));
        // Converted in its place: no copy to make and drop.
        list.append(QVariant());
        if (!convert(item, &list.last(), depth + 1))
            return false;
    }
    *out = QVariant(list);
    return true;
}

bool FromScript::convertMembers(const QV4::Object &object, bool plain, bool enumerableOnly, QVariant *out,
                                int depth)
{
    QV4::Scope scope(m_engine);
    QV4::ScopedValue target(scope);
    QV4::ScopedProperty property(scope);
    QV4::ScopedValue member(scope);
    QV4::PropertyAttributes attributes;
    if (plain) {
        if (const Shape *shape = knownShape(object))
            return convertShaped(object, *shape, out, depth);
    }
    // A plain object without indexed members and getters, of the shape of
    // the last one read whole, has its shape learnt while it is read.
    std::optional<Shape> learnt;
    if (plain && !object.arrayData()) {
        if (object.internalClass() == m_lastShape && m_shapes.size() < MaxShapes) {
            learnt.emplace();
            learnt->shape = m_lastShape;
        }
        m_lastShape = object.internalClass();
    }

    // The members are counted first: an object past the bound is refused
    // before any of them is converted. A plain object with no indexed
    // members has at most its shape's size of them: when the bound leaves
    // room for that many, one pass converts and counts them (any a getter
    // adds meanwhile beyond that size taken one by one).
    const quint32 shapeSize = object.internalClass()->size;
    const bool countAfter = plain && !object.arrayData() && shapeSize <= m_budget;
    quint32 count = 0;
    if (!countAfter) {
        OwnKeys keys(object, plain, target);
        for (QV4::PropertyKey key = keys.next(property, &attributes); key.isValid();
             key = keys.next(property, &attributes)) {
            if (!isSymbol(key) && (!enumerableOnly || attributes.isEnumerable()))
                ++count;
        }
        if (m_engine->hasException)
            m_engine->catchException();
        if (!take(count))
            return false;
    }

    // Members beyond those counted (added by a getter meanwhile, or listed
    // only when a proxy is asked again) are taken one by one as they come:
    // every member read counts, whatever the object.
    const quint32 counted = countAfter ? shapeSize : count;
    quint32 read = 0;
    QVariantMap map;
    OwnKeys keys(object, plain, target);
    // One slot for the key of every member: the engine's stack is far
    // smaller than an object's members may be many.
    QV4::ScopedPropertyKey held(scope);
    bool converted = true;
    for (QV4::PropertyKey key = keys.next(property, &attributes); key.isValid();
         key = keys.next(property, &attributes)) {
        if (isSymbol(key) || (enumerableOnly && !attributes.isEnumerable()))
            continue;
        if (++read > counted && !take(1)) {
            converted = false;
            break;
        }
        held = key;
        const QString name = held->toQString();
        if (learnt) {
            const QV4::InternalClassEntry entry = object.internalClass()->find(key);
            if (!attributes.isAccessor() && entry.isValid() && learnt->count < ShapeMembers) {
                learnt->names[learnt->count] = key;
                learnt->keys[learnt->count] = name;
                learnt->indexes[learnt->count++] = entry.index;
            } else {
                learnt.reset();
            }
        }
        member = attributes.isAccessor() ? settled(object.get(held)) : property->value.asReturnedValue();
        if (member->isFunctionObject())
            continue;
        if (!convert(member, &map[name], depth + 1)) {
            converted = false;
            break;
        }
    }
    if (m_engine->hasException)
        m_engine->catchException();
    if (!converted || (countAfter && !take(qMin(read, shapeSize))))
        return false;
    // Kept only when the object still has the shape it was read in (a getter
    // of another object may have changed it) and no other was learnt
    // meanwhile for it.
    if (learnt && object.internalClass() == learnt->shape && !knownShape(object) && m_shapes.size() < MaxShapes) {
        m_shapeHolders[m_shapes.size()] = QV4::Value::fromHeapObject(object.internalClass());
        m_shapes.append(*learnt);
    }
    *out = QVariant(map);
    return true;
}

bool FromScript::convertOther(const QV4::Value &value, QVariant *out, int depth)
{
    const QJSValue handle(m_engine, value.asReturnedValue());
    if (handle.isDate()) {
        *out = QVariant(handle.toDateTime());
        return true;
    }
    if (handle.isQObject() || handle.isVariant() || handle.isRegExp() || !value.isObject()) {
        *out = handle.toVariant();
        return true;
    }
    // A buffer of another kind hands itself over as bytes when it can.
    if (handle.property(QStringLiteral("byteLength")).isNumber()) {
        const QVariant bytes = handle.toVariant();
        if (bytes.userType() == QMetaType::QByteArray) {
            *out = snapshot(bytes);
            return true;
        }
    }
    // Class instances, errors and the like: what Object.keys() lists.
    return convertMembers(*value.objectValue(), false, true, out, depth);
}

// Whether an object made from count keys has each of them as a member, in
// their order, and the plain prototype: objects of its shape (internal
// class) can then be made whole (newInShape()).
bool isShape(QV4::ExecutionEngine *engine, const QV4::Object &object, int count)
{
    return object.internalClass()->size == uint(count) && object.getPrototypeOf() == engine->objectPrototype()->d();
}

// Makes key an own data property of object, as JSON.parse() does, never
// through a setter on its prototypes: "__proto__" would set the prototype,
// and a setter or a read-only member a script gave Object.prototype would
// take or drop the value. key must not be a member of object yet.
void defineMember(QV4::Object &object, QV4::String *key, const QV4::Value &value)
{
    const QV4::PropertyKey id = key->toPropertyKey();
    if (id.isArrayIndex())
        object.arraySet(id.asArrayIndex(), value);
    else
        object.insertMember(key, value);
}

// A new object of shape's internal class with its members' values.
QV4::ReturnedValue newInShape(QV4::ExecutionEngine *engine, const QV4::Object &shape, const QV4::Value *values,
                              int count)
{
    QV4::Scope scope(engine);
    QV4::ScopedObject object(scope, engine->newObject(shape.internalClass()));
    for (int i = 0; i < count; ++i)
        object->setProperty(uint(i), values[i]);
    return object.asReturnedValue();
}

// Native -> script. The keys of maps are the engine's identifiers, looked
// up, not made anew for each object.
class ToScript
{
public:
    // Convert through a named converter: its scope holds the shapes, and
    // must end after the value converted has been stored.
    explicit ToScript(QV4::ExecutionEngine *engine)
        : m_engine(engine), m_scope(engine), m_witnesses(m_scope.alloc(MaxShapes)),
          m_builtInStrings(m_scope.alloc(MaxBuiltInTexts))
    {
    }

    QV4::ReturnedValue convert(const QVariant &value);
    QV4::ReturnedValue list(const QVariantList &values);
    QV4::ReturnedValue strings(const QStringList &values);
    QV4::ReturnedValue map(const QVariantMap &values);
    // A slot of this converter's scope, for a value made alongside the
    // conversions that must live as long as the converter.
    QV4::Value *slot() { return m_scope.alloc(1); }

private:
    // Arrays up to this length are made whole from the stack.
    static constexpr uint SmallArray = 16;
    // Maps of at most this many keys share the engine's shape (internal
    // class) of the first map of their key list made in this conversion,
    // and are made as an object literal is: the shape given at once, the
    // values set by index. A list of many maps of the same keys (a batch's
    // answers, rows) then makes its objects without a property lookup or
    // shape change per key.
    static constexpr int ShapeKeys = 8;
    static constexpr int MaxShapes = 16;
    struct Shape
    {
        int count;
        const void *keys[ShapeKeys]; // the keys' text data, in map order
    };
    QV4::ReturnedValue mapWithoutShape(const QVariantMap &values);

    QV4::ReturnedValue string(const QString &text)
    {
        // A text built into the program ("success", an event's kind) is
        // one of few: the engine's one copy of it serves every answer,
        // and the first few met here are found again by their data. Others
        // (data) are made anew.
        const QStringData *data = const_cast<QString &>(text).data_ptr();
        if (!data->ref.isStatic())
            return m_engine->newString(text)->asReturnedValue();
        const int known = int(std::find(m_builtInTexts.cbegin(), m_builtInTexts.cend(), data) - m_builtInTexts.cbegin());
        if (known < m_builtInTexts.size())
            return m_builtInStrings[known].asReturnedValue();
        QV4::Heap::String *string = m_engine->identifierTable->insertString(text);
        if (m_builtInTexts.size() < MaxBuiltInTexts) {
            m_builtInStrings[m_builtInTexts.size()] = string;
            m_builtInTexts.append(data);
        }
        return string->asReturnedValue();
    }

    QV4::ExecutionEngine *m_engine;
    QV4::Scope m_scope;
    // The shapes met in this conversion, each with the first object made
    // in it (which keeps the shape from the collector). Their keys are
    // alive in the value converted, so equal text data means equal keys.
    QVarLengthArray<Shape, MaxShapes> m_shapes;
    QV4::Value *m_witnesses;
    // Texts built into the program met in this conversion, and their
    // strings (in this converter's scope).
    static constexpr int MaxBuiltInTexts = 8;
    QVarLengthArray<const QStringData *, MaxBuiltInTexts> m_builtInTexts;
    QV4::Value *m_builtInStrings;
};

QV4::ReturnedValue ToScript::convert(const QVariant &value)
{
    const void *data = value.constData();
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QV4::Encode::undefined();
    case QMetaType::Nullptr:
        return QV4::Encode::null();
    case QMetaType::Bool:
        return QV4::Encode(*static_cast<const bool *>(data));
    case QMetaType::Int:
        return QV4::Encode(*static_cast<const int *>(data));
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QV4::Encode(value.toInt());
    case QMetaType::UInt:
        return QV4::Encode(value.toUInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return QV4::Encode(value.toDouble());
    case QMetaType::QString:
        return string(*static_cast<const QString *>(data));
    case QMetaType::QChar:
        return m_engine->newString(value.toString())->asReturnedValue();
    case QMetaType::QStringList:
        return strings(*static_cast<const QStringList *>(data));
    case QMetaType::QVariantList:
        return list(*static_cast<const QVariantList *>(data));
    case QMetaType::QVariantMap:
        return map(*static_cast<const QVariantMap *>(data));
    case QMetaType::QVariantHash:
        return map(value.toMap());
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(data);
        // Outside the engine's heap: counted for the host's collections.
        WEXAHostMemory::addBufferBytes(bytes.size());
        return m_engine->newArrayBuffer(bytes)->asReturnedValue();
    }
    default:
        break;
    }
    if (value.userType() == qMetaTypeId<QJSValue>())
        return QJSValuePrivate::convertedToValue(m_engine, *static_cast<const QJSValue *>(data));
    return m_engine->fromVariant(value);
}

QV4::ReturnedValue ToScript::list(const QVariantList &values)
{
    QV4::Scope scope(m_engine);
    const uint count = uint(values.size());
    if (count <= SmallArray) {
        // A callback's arguments, a row: made on the stack and copied
        // into an array of exactly their size.
        QV4::Value *items = scope.alloc(int(count));
        for (uint i = 0; i < count; ++i)
            items[i] = convert(values.at(int(i)));
        return m_engine->newArrayObject(items, int(count))->asReturnedValue();
    }
    QV4::ScopedArrayObject array(scope, m_engine->newArrayObject());
    // Room for all items at once: the array is not regrown as it fills.
    array->arrayReserve(count);
    QV4::ScopedValue item(scope);
    for (uint i = 0; i < count; ++i) {
        item = convert(values.at(int(i)));
        array->arrayPut(i, item);
    }
    array->setArrayLengthUnchecked(count);
    return array.asReturnedValue();
}

QV4::ReturnedValue ToScript::strings(const QStringList &values)
{
    QV4::Scope scope(m_engine);
    QV4::ScopedArrayObject array(scope, m_engine->newArrayObject());
    const uint count = uint(values.size());
    if (count == 0)
        return array.asReturnedValue();
    array->arrayReserve(count);
    QV4::ScopedValue item(scope);
    for (uint i = 0; i < count; ++i) {
        item = string(values.at(int(i)));
        array->arrayPut(i, item);
    }
    array->setArrayLengthUnchecked(count);
    return array.asReturnedValue();
}

QV4::ReturnedValue ToScript::map(const QVariantMap &values)
{
    const int count = values.size();
    if (count == 0 || count > ShapeKeys)
        return mapWithoutShape(values);
    // One walk of the map's nodes for both its keys and its values.
    Shape shape;
    shape.count = count;
    const QVariant *items[ShapeKeys];
    int n = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++n) {
        shape.keys[n] = const_cast<QString &>(it.key()).data_ptr();
        items[n] = &it.value();
    }
    int found = 0;
    while (found < m_shapes.size()
           && (m_shapes.at(found).count != count
               || !std::equal(shape.keys, shape.keys + count, m_shapes.at(found).keys)))
        ++found;
    if (found == m_shapes.size()) {
        QV4::Scope scope(m_engine);
        QV4::ScopedObject object(scope, mapWithoutShape(values));
        if (m_shapes.size() < MaxShapes && isShape(m_engine, *object, count)) {
            m_witnesses[m_shapes.size()] = object;
            m_shapes.append(shape);
        }
        return object.asReturnedValue();
    }
    QV4::Scope scope(m_engine);
    // The values first: converting them may collect garbage, and the new
    // object would not be safe yet.
    QV4::Value *converted = scope.alloc(count);
    for (int i = 0; i < count; ++i)
        converted[i] = convert(*items[i]);
    return newInShape(m_engine, *m_witnesses[found].objectValue(), converted, count);
}

QV4::ReturnedValue ToScript::mapWithoutShape(const QVariantMap &values)
{
    QV4::Scope scope(m_engine);
    QV4::ScopedObject object(scope, m_engine->newObject());
    QV4::ScopedString key(scope);
    QV4::ScopedValue item(scope);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        key = m_engine->identifierTable->insertString(it.key());
        item = convert(it.value());
        defineMember(*object, key, item);
    }
    return object.asReturnedValue();
}

} // namespace

WEXAScriptValues::WEXAScriptValues(QJSEngine *engine)
    : m_engine(engine)
{
}

bool WEXAScriptValues::fromScript(const QJSValue &value, QVariant *out, QString *error) const
{
    QV4::ExecutionEngine *v4 = m_engine->handle();
    QV4::Scope scope(v4);
    QV4::ScopedValue v(scope, QJSValuePrivate::convertedToValue(v4, value));
    return FromScript(v4, error).convert(v, out, 0);
}

bool WEXAScriptValues::fromScript(const QV4::Value &value, QVariant *out, QString *error) const
{
    return FromScript(m_engine->handle(), error).convert(value, out, 0);
}

quint64 WEXAScriptValues::toScriptValue(const QVariant &value) const
{
    // Handed straight to the engine, which takes it before anything else
    // runs.
    ToScript converter(m_engine->handle());
    return converter.convert(value);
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

QJSValue WEXAScriptValues::shapeOf(const QStringList &keys) const
{
    QV4::ExecutionEngine *v4 = m_engine->handle();
    QV4::Scope scope(v4);
    QV4::ScopedObject shape(scope, v4->newObject());
    QV4::ScopedString key(scope);
    for (const QString &text : keys) {
        key = v4->identifierTable->insertString(text);
        if (shape->internalClass()->find(key->toPropertyKey()).isValid())
            return QJSValue(); // a key twice
        defineMember(*shape, key, QV4::Value::undefinedValue());
    }
    return isShape(v4, *shape, keys.size()) ? QJSValue(v4, shape.asReturnedValue()) : QJSValue();
}

quint64 WEXAScriptValues::objectInShape(const QJSValue &shape, const QV4::Value *values, int count) const
{
    QV4::ExecutionEngine *v4 = m_engine->handle();
    QV4::Scope scope(v4);
    QV4::ScopedObject object(scope, QJSValuePrivate::convertedToValue(v4, shape));
    return newInShape(v4, *object, values, count);
}

QJSValue WEXAScriptValues::toScript(const QVariant &value) const
{
    QV4::ExecutionEngine *v4 = m_engine->handle();
    QV4::Scope scope(v4);
    ToScript converter(v4);
    QV4::ScopedValue v(scope, converter.convert(value));
    return QJSValue(v4, v->asReturnedValue());
}

struct WEXAScriptArrayWriter::Private
{
    Private(QV4::ExecutionEngine *engine)
        : engine(engine), gcHold(engine->memoryManager->gcBlocked, true), converter(engine),
          array(converter.slot())
    {
    }

    QV4::ExecutionEngine *engine;
    // No collection while the array fills: all it makes stays alive in it,
    // so a collection would only mark it again and again (a batch's
    // thousands of answers set off several). The garbage of before waits
    // for the next one.
    QScopedValueRollback<bool> gcHold;
    ToScript converter;
    QV4::Value *array; // in the converter's scope
    quint32 size = 0;
};

WEXAScriptArrayWriter::WEXAScriptArrayWriter(QJSEngine *engine, quint32 length)
    : d(new Private(engine->handle()))
{
    QV4::Scope scope(d->engine);
    QV4::ScopedArrayObject array(scope, d->engine->newArrayObject());
    // Room for all values at once: the array is not regrown as it fills.
    array->arrayReserve(length);
    *d->array = array;
}

WEXAScriptArrayWriter::~WEXAScriptArrayWriter() = default;

void WEXAScriptArrayWriter::append(const QVariant &value)
{
    QV4::Scope scope(d->engine);
    QV4::ScopedValue item(scope, d->converter.convert(value));
    QV4::ScopedArrayObject array(scope, *d->array);
    array->arrayPut(d->size++, item);
}

void WEXAScriptArrayWriter::append(const QJSValue &value)
{
    QV4::Scope scope(d->engine);
    QV4::ScopedValue item(scope, QJSValuePrivate::convertedToValue(d->engine, value));
    QV4::ScopedArrayObject array(scope, *d->array);
    array->arrayPut(d->size++, item);
}

void WEXAScriptArrayWriter::append(const QV4::Value &value)
{
    QV4::Scope scope(d->engine);
    QV4::ScopedArrayObject array(scope, *d->array);
    array->arrayPut(d->size++, value);
}

QJSValue WEXAScriptArrayWriter::array() const
{
    QV4::Scope scope(d->engine);
    QV4::ScopedArrayObject array(scope, *d->array);
    array->setArrayLengthUnchecked(d->size);
    return QJSValue(d->engine, array.asReturnedValue());
}
