// The device events of one channel as the test kit recorded them, looked up
// by the owner's id ("taskId").

#ifndef RNTESTEVENTS_H
#define RNTESTEVENTS_H

#include <wexatestkit.h>

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

class RNTestEvents
{
public:
    RNTestEvents() = default;
    RNTestEvents(const WexaTestKit *kit, const QString &channel, int timeoutMs)
        : m_kit(kit), m_channel(channel), m_timeoutMs(timeoutMs)
    {
    }

    // The events of one owner in order; every event for id -1.
    QList<QVariantMap> of(int id = -1) const
    {
        QList<QVariantMap> out;
        const QList<QVariantMap> all = m_kit->deviceEvents(m_channel);
        for (const QVariantMap &e : all) {
            if (id < 0 || e.value(QStringLiteral("taskId")) == id)
                out.append(e);
        }
        return out;
    }

    // Their names; progress events ("progress", "downloadProgress", ...)
    // left out unless withProgress.
    QStringList names(int id, bool withProgress = true) const
    {
        QStringList out;
        const QList<QVariantMap> all = of(id);
        for (const QVariantMap &e : all) {
            const QString name = e.value(QStringLiteral("event")).toString();
            if (withProgress || !name.endsWith(QLatin1String("progress"), Qt::CaseInsensitive))
                out.append(name);
        }
        return out;
    }

    // The last event of that name, empty when there is none.
    QVariantMap last(int id, const QString &name) const
    {
        QVariantMap found;
        const QList<QVariantMap> all = of(id);
        for (const QVariantMap &e : all) {
            if (e.value(QStringLiteral("event")) == name)
                found = e;
        }
        return found;
    }

    // Handles events until count events of that name have arrived.
    bool waitFor(int id, const QString &name, int count = 1) const
    {
        return WexaTestKit::waitFor([&] { return names(id).count(name) >= count; }, m_timeoutMs);
    }

private:
    const WexaTestKit *m_kit = nullptr;
    QString m_channel;
    int m_timeoutMs = 5000;
};

#endif // RNTESTEVENTS_H
