/*
 * Carries values between scripts and Qt: script values become what a widget property expects, and
 * signal arguments become what a script can read. The forwarder ties signals to event props. bind
 * gives each connection a slot number, Qt calls qt_metacall with it on each emission, and the
 * arguments go out as the body of a view event. Freed slot numbers are reused, and nothing here
 * locks the slot lists, so binding and emission must stay on one thread.
 */
#include "wexaprops_p.h"
#include "wexautils.h"
#include "wexalog.h"
#include "wexatext.h"

#include <QtCore/QDate>
#include <QtCore/QUrl>
#include <QtGui/QColor>

QVariant wexaConvertForProperty(const QMetaProperty &property, const QVariant &value)
{
    if (property.isEnumType()) {
        if (value.type() == QVariant::String) {
            const QMetaEnum e = property.enumerator();
            QString text = value.toString();
            text.replace(QLatin1Char(' '), QString());
            // Accept both "AlignLeft|AlignTop" and "Qt::AlignLeft|Qt::AlignTop".
            QStringList parts = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
            for (QString &p : parts) {
                const int sep = p.lastIndexOf(QLatin1String("::"));
                if (sep >= 0)
                    p = p.mid(sep + 2);
            }
            bool ok = false;
            // "Qt::AlignLeft | Qt::AlignTop" arrives here as "AlignLeft|AlignTop" and gives 1 | 32
            // = 33. One unknown word makes the whole value 0, not just its own part.
            const int v = e.keysToValue(parts.join(QLatin1Char('|')).toLatin1().constData(), &ok);
            return ok ? QVariant(v) : QVariant(0);
        }
        return QVariant(value.toInt());
    }
    const int type = property.userType();
    // These types go through their own helpers before the general conversion is tried, so the
    // forms scripts use for colours and geometry are understood.
    switch (type) {
    case QMetaType::QVariant:
        return value;
    case QMetaType::QColor:
        return QVariant(wexa_variant_to_color(value));
    case QMetaType::QSize:
        return QVariant(wexa_variant_to_size(value));
    case QMetaType::QRect:
        return QVariant(wexa_variant_to_rect(value));
    case QMetaType::QPoint:
        return QVariant(wexa_variant_to_point(value));
    case QMetaType::QUrl:
        return QVariant(QUrl(value.toString()));
    default:
        break;
    }
    if (value.userType() == type)
        return value;
    // convert works in place and clears the variant when it fails, so it is given a copy.
    QVariant converted = value;
    if (value.isValid() && converted.convert(type))
        return converted;
    return QVariant(type, nullptr); // a default value: null clears the prop
}

QVariant wexaScriptValueOf(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QColor:
        return wexa_color_to_react_string(value.value<QColor>());
    case QMetaType::QRect:
        return wexa_rect_to_variant(value.toRect());
    case QMetaType::QSize:
        return wexa_size_to_variant(value.toSize());
    case QMetaType::QPoint:
        return wexa_point_to_variant(value.toPoint());
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QByteArray: {
        // Every byte, a leading U+FEFF too: QVariant's own conversion would
        // stop at the first NUL and drop the mark.
        return wexa_text_from_utf8(*static_cast<const QByteArray *>(value.constData()));
    }
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    default:
        break;
    }
    // Registered enum types reach the script as plain numbers, since a script has no use for the
    // C++ type.
    if (QMetaType::typeFlags(value.userType()) & QMetaType::IsEnumeration)
        return value.toInt();
    return value;
}

WEXASignalForwarder::WEXASignalForwarder(UIManager *ui)
    : m_ui(ui)
{
}

bool WEXASignalForwarder::bind(QObject *sender, const char *signalText, int tag, const QString &prop)
{
    // A prop of a tag has at most one connection. The old one goes before the new signal is
    // checked, so a failed bind leaves the prop unbound.
    unbind(tag, prop);
    // The SIGNAL() macro puts a "2" before the signature; text without it, such as that of SLOT(),
    // is refused.
    if (!sender || !signalText || signalText[0] != '2')
        return false;
    const QByteArray signature = QMetaObject::normalizedSignature(signalText + 1);
    const int index = sender->metaObject()->indexOfSignal(signature.constData());
    if (index < 0) {
        wexa_warning("uimanager", "no signal %s for %s", signature.constData(), prop.toUtf8().constData());
        return false;
    }
    const QMetaMethod signal = sender->metaObject()->method(index);
    int slotId;
    if (!m_free.isEmpty()) {
        // Slots are reused but not removed from the list, because a live connection refers to its
        // slot by index.
        slotId = m_free.takeLast();
    } else {
        slotId = m_slots.size();
        m_slots.append(Slot());
    }
    Slot &slot = m_slots[slotId];
    slot.tag = tag;
    slot.prop = prop;
    slot.names = signal.parameterNames();
    slot.types.clear();
    for (int i = 0; i < signal.parameterCount(); ++i)
        slot.types.append(signal.parameterType(i));
    // Slot numbers are placed after QObject's own methods. QObject::qt_metacall subtracts that
    // count again, so the id left in qt_metacall is the slotId given here.
    slot.connection = QMetaObject::connect(sender, index, this, QObject::staticMetaObject.methodCount() + slotId,
                                           Qt::DirectConnection, nullptr);
    slot.live = bool(slot.connection);
    // The number goes back to the free list, so a failed connection does not use up a slot.
    if (!slot.live)
        m_free.append(slotId);
    return slot.live;
}

void WEXASignalForwarder::unbind(int tag, const QString &prop)
{
    for (int i = 0; i < m_slots.size(); ++i) {
        Slot &s = m_slots[i];
        if (s.live && s.tag == tag && s.prop == prop) {
            QObject::disconnect(s.connection);
            s.live = false;
            m_free.append(i);
        }
    }
}

void WEXASignalForwarder::unbindAll(int tag)
{
    for (int i = 0; i < m_slots.size(); ++i) {
        Slot &s = m_slots[i];
        if (s.live && s.tag == tag) {
            QObject::disconnect(s.connection);
            s.live = false;
            m_free.append(i);
        }
    }
}

int WEXASignalForwarder::qt_metacall(QMetaObject::Call call, int id, void **args)
{
    // QObject takes the calls meant for its own methods and answers a negative id for them; what
    // remains is an index into m_slots.
    id = QObject::qt_metacall(call, id, args);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < m_slots.size() && m_slots.at(id).live) {
        // A copy, because sending the event may lead to bind or unbind, which can move or change
        // the entries of m_slots.
        const Slot slot = m_slots.at(id);
        QVariantMap body;
        for (int i = 0; i < slot.types.size(); ++i) {
            const int t = slot.types.at(i);
            // Without a registered type the argument cannot be copied, so it is left out of the
            // body while the others are still sent.
            if (t == QMetaType::UnknownType)
                continue;
            // args[0] is the place of the return value, so parameter i is at args[i + 1]. A
            // QVariant argument is taken as it is, not wrapped in another variant.
            QVariant v = t == QMetaType::QVariant ? *reinterpret_cast<QVariant *>(args[i + 1])
                                                   : QVariant(t, args[i + 1]);
            // A parameter without a name is keyed by its position: the second one becomes "arg1".
            const QString key = slot.names.value(i).isEmpty() ? QStringLiteral("arg%1").arg(i)
                                                              : QString::fromLatin1(slot.names.at(i));
            body.insert(key, wexaScriptValueOf(v));
        }
        m_ui->sendViewEvent(slot.tag, slot.prop, body, false);
    }
    return -1;
}
