#ifndef MQTTSTOREFILLER_H
#define MQTTSTOREFILLER_H

#include <QtCore/QString>

// The content of the filler's message n: long enough to span pages, and
// recognisable, so that a half-written message would show.
inline QString mqttFillerContent(qint64 n)
{
    return QStringLiteral("message %1 ").arg(n) + QString(int(n % 2000), QLatin1Char('x')) + QStringLiteral(" end");
}

#endif // MQTTSTOREFILLER_H
