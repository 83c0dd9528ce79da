/*
 * Turns values read from a settings file into forms a script can hold, and tells whether a
 * script's value is such a form handed back. One recursive conversion serves both directions: a
 * read gets its result, and the give-back test converts the stored value the same way before it
 * compares the two item by item. No state is kept between calls, and the stored value is left as
 * it was unless the caller asks for conversion in place.
 */
#include "services/rnsettingsanswer.h"

#include "services/rnsettingsini.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <cmath>
#include <utility>

namespace {

// Undefined and null: a script gives either as an invalid value.
bool isNothing(const QVariant &value)
{
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

// The edges follow Qt's own rules, which differ by type: a QRect at 10, 20 of 30 by 40 gives right
// 39 and bottom 59 (x + width - 1), the same QRectF gives 40 and 60.
template <typename Rect>
QVariantMap rectMap(const Rect &r)
{
    return QVariantMap{{QStringLiteral("x"), r.x()},        {QStringLiteral("y"), r.y()},
                       {QStringLiteral("width"), r.width()}, {QStringLiteral("height"), r.height()},
                       {QStringLiteral("left"), r.left()},   {QStringLiteral("right"), r.right()},
                       {QStringLiteral("top"), r.top()},     {QStringLiteral("bottom"), r.bottom()}};
}

template <typename SizeType>
QVariantMap sizeMap(const SizeType &s)
{
    return QVariantMap{{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
}

template <typename Point>
QVariantMap pointMap(const Point &p)
{
    return QVariantMap{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
}

// The script's form of value into *out; false (*out untouched) when value
// is in that form already, so that a list or a map of texts, the common
// value, is answered without a copy.
bool converted(const QVariant &value, QVariant *out)
{
    switch (value.userType()) {
    case QMetaType::QSize:
        *out = sizeMap(value.toSize());
        return true;
    case QMetaType::QSizeF:
        *out = sizeMap(value.toSizeF());
        return true;
    case QMetaType::QPoint:
        *out = pointMap(value.toPoint());
        return true;
    case QMetaType::QPointF:
        *out = pointMap(value.toPointF());
        return true;
    case QMetaType::QRect:
        *out = rectMap(value.toRect());
        return true;
    case QMetaType::QRectF:
        *out = rectMap(value.toRectF());
        return true;
    case QMetaType::QDate: {
        // An invalid date still counts as converted: it becomes an invalid date and time, and
        // same() takes two invalid ones as equal.
        const QDate date = value.toDate();
        *out = date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
        return true;
    }
    case QMetaType::QTime: {
        // The day the script engine gives a time, one without a change of
        // time zone or daylight saving time near it.
        const QTime time = value.toTime();
        *out = time.isValid() ? QDateTime(QDate(1971, 4, 1), time, Qt::LocalTime) : QDateTime();
        return true;
    }
    case QMetaType::QChar:
        *out = QString(value.toChar());
        return true;
    case QMetaType::QLocale:
        // The engine gives a locale as an object without members.
        *out = value.toLocale().name();
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        // Stays empty until an item needs converting, and so doubles as the sign that nothing has
        // changed. For a text, a size and a text, the size at index 1 first copies the one item
        // before it, then adds its map; the last text is then appended as it is.
        QVariantList items;
        for (int i = 0; i < list.size(); ++i) {
            QVariant item;
            if (!converted(list.at(i), &item)) {
                if (!items.isEmpty())
                    items.append(list.at(i));
                continue;
            }
            if (items.isEmpty()) {
                items.reserve(list.size());
                items.append(list.mid(0, i));
            }
            items.append(item);
        }
        if (items.isEmpty())
            return false;
        *out = items;
        return true;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const bool hash = value.userType() == QMetaType::QVariantHash;
        QVariantMap map = value.toMap();
        // A hash counts as changed even when none of its values do, since the container itself
        // becomes a map.
        bool changed = hash;
        for (auto it = map.begin(); it != map.end(); ++it) {
            QVariant item;
            if (converted(it.value(), &item)) {
                it.value() = item;
                changed = true;
            }
        }
        if (changed)
            *out = map;
        return changed;
    }
    default:
        if (RNSettingsIni::isKeptValue(value)) {
            // The shown value may itself need converting, at any depth; when it does not,
            // converted() has left *out untouched and the value is taken as it stands.
            const QVariant shown = value.value<RNSettingsIni::KeptValue>().shown;
            if (!converted(shown, out))
                *out = shown;
            return true;
        }
        return false;
    }
}

bool isList(int type)
{
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

// Whether value, from a script, is shown (a value in the script's form)
// after its way through the script.
bool same(const QVariant &value, const QVariant &shown)
{
    if (isNothing(shown))
        return isNothing(value);
    const int type = shown.userType();
    const int given = value.userType();
    if (RNSettingsAnswer::isNumber(type)) {
        if (!RNSettingsAnswer::isNumber(given))
            return false;
        // Compared as doubles, so an integer 3 matches 3.0, and a 64-bit integer too large for a
        // double to hold exactly still matches its rounded form. NaN needs its own test, as it
        // equals nothing, itself included.
        const double a = value.toDouble();
        const double b = shown.toDouble();
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    if (isList(type)) {
        if (!isList(given))
            return false;
        const QVariantList a = value.toList();
        const QVariantList b = shown.toList();
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (!same(a.at(i), b.at(i)))
                return false;
        }
        return true;
    }
    // Past numbers and lists the types must agree exactly: a text "1" is not the number 1, nor is
    // a bool.
    if (given != type)
        return false;
    switch (type) {
    case QMetaType::QDateTime: {
        const QDateTime a = value.toDateTime();
        const QDateTime b = shown.toDateTime();
        // QDateTime compares moments, so 12:00 UTC equals 14:00 at an offset of two hours.
        return a.isValid() == b.isValid() && (!a.isValid() || a == b);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap a = value.toMap();
        const QVariantMap b = shown.toMap();
        if (a.size() != b.size())
            return false;
        // QMap iterates in key order, so equal maps pair up entry by entry; the size check above
        // keeps j from running past its end.
        for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
            if (i.key() != j.key() || !same(i.value(), j.value()))
                return false;
        }
        return true;
    }
    default:
        return value == shown;
    }
}

} // namespace

namespace RNSettingsAnswer {

// Bool and QChar are left out, so true never matches 1.
bool isNumber(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QVariant forScript(const QVariant &stored)
{
    QVariant shown;
    // The returned flag decides, not whether shown is valid: a kept value may show as an invalid
    // one, which is then the answer.
    return converted(stored, &shown) ? shown : stored;
}

void toScriptForm(QVariant *value)
{
    QVariant shown;
    if (converted(*value, &shown))
        *value = std::move(shown);
}

bool givesBack(const QVariant &value, const QVariant &stored)
{
    // Only the stored side is converted. A stored QSize of 3 by 4 matches a script's map of width
    // 3.0 and height 4.0; one more key, or a changed width, makes it a new value.
    return same(value, forScript(stored));
}

} // namespace RNSettingsAnswer
