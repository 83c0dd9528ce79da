#ifndef WEXASCRIPTVALUES_H
#define WEXASCRIPTVALUES_H

#include <QtCore/QVariant>
#include <QtQml/QJSValue>

#include <memory>

class QJSEngine;
namespace QV4 {
struct Value;
}

// Converts between script values and the QVariants of the native side.
//   script -> native: integral numbers become int (qlonglong beyond its
//   range), other numbers double; strings QString; booleans bool (a
//   String, Number or Boolean object as its primitive value); arrays
//   QVariantList; plain objects QVariantMap (own enumerable properties,
//   functions left out; of an object whose prototype is Object.prototype
//   or null, its own properties); ArrayBuffer QByteArray, and so a typed
//   array or DataView (the bytes it views); Date QDateTime; null and
//   undefined an invalid QVariant. A value deeper than 100 levels or with
//   more than 1000000 array items and object members in all is refused
//   (false with *error) before it is walked; members an object gains while
//   it is read count too.
//   native -> script: the same the other way; every key of a map becomes
//   an own data property, whatever its name ("__proto__" too, as
//   JSON.parse() makes it); an invalid QVariant is undefined, a null one
//   (std::nullptr_t) null; other types as QJSEngine converts them.
// Lives on the script thread with its engine.
class WEXAScriptValues
{
public:
    explicit WEXAScriptValues(QJSEngine *engine);

    bool fromScript(const QJSValue &value, QVariant *out, QString *error) const;
    bool mapFromScript(const QJSValue &value, QVariantMap *out, QString *error) const;
    QJSValue toScript(const QVariant &value) const;
    // The same on the engine's own values, for the host's native functions:
    // value must be held where the collector sees it (a call's arguments);
    // toScriptValue answers a QV4::ReturnedValue.
    bool fromScript(const QV4::Value &value, QVariant *out, QString *error) const;
    quint64 toScriptValue(const QVariant &value) const;

    // Objects of a fixed key list made whole (the bodies of a stream's
    // events): shapeOf() gives an empty object with exactly these members
    // in this order, or undefined when the keys make no such object (an
    // index goes to the array part, a key given twice); objectInShape() a
    // new object of that shape with count values (held where the collector
    // sees them), as a QV4::ReturnedValue.
    QJSValue shapeOf(const QStringList &keys) const;
    quint64 objectInShape(const QJSValue &shape, const QV4::Value *values, int count) const;

private:
    QJSEngine *m_engine;
};

// Fills one new script array of a known length value by value: native
// values converted as WEXAScriptValues::toScript() does, script values as
// they are. One converter serves the whole array, so maps of the same keys
// share one engine shape across it (the answers of a round of calls). The
// native values appended must stay alive until the writer is gone: their
// keys' texts identify the shapes. A local of one native call on the
// script thread: it holds room on the engine's stack until destroyed.
class WEXAScriptArrayWriter
{
public:
    WEXAScriptArrayWriter(QJSEngine *engine, quint32 length);
    ~WEXAScriptArrayWriter();

    void append(const QVariant &value);
    void append(const QJSValue &value);
    // A value of the engine's own, held where the collector sees it.
    void append(const QV4::Value &value);
    // The array, as long as what was appended.
    QJSValue array() const;

private:
    Q_DISABLE_COPY(WEXAScriptArrayWriter)
    struct Private;
    std::unique_ptr<Private> d;
};

#endif // WEXASCRIPTVALUES_H
