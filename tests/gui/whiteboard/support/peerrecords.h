#ifndef PEERRECORDS_H
#define PEERRECORDS_H

#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

// Builders of peer message parts for the board's tests.

// count copies of value.
inline QVariantList repeated(int count, const QVariant &value)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

// An item record of kind type with its ids and any further keys.
inline QVariantMap rec(int type, int uid, int oid, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("type"), type);
    extra.insert(QStringLiteral("uid"), uid);
    extra.insert(QStringLiteral("oid"), oid);
    return extra;
}

#endif // PEERRECORDS_H
