#ifndef RECORDINGDISP_H
#define RECORDINGDISP_H

#include "whiteboard/events/qwbeventdisp.h"

#include <QtCore/QVariantMap>

// An event dispatcher that keeps every message it is handed, as the peers
// would receive it: {"wid", "msg", "data"}, plus whether it may be merged.
class RecordingDisp : public QWBEventDisp
{
public:
    struct Message
    {
        int wid = 0;
        int msg = 0;
        QVariantMap data;
        bool coalescable = true;

        // The message in the form a peer's annotMessage reads.
        QVariantMap toMap() const
        {
            return QVariantMap{ { QStringLiteral("wid"), wid },
                                { QStringLiteral("msg"), msg },
                                { QStringLiteral("data"), data } };
        }
    };

    RecordingDisp() : QWBEventDisp("RecordingDisp") {}

    void dispatchEvent(int wid, int msg, const QVariantMap &data, bool coalescable) override
    {
        messages.append(Message{ wid, msg, data, coalescable });
    }

    QList<int> types() const
    {
        QList<int> result;
        for (const Message &m : messages)
            result.append(m.msg);
        return result;
    }

    QList<Message> messages;
};

#endif // RECORDINGDISP_H
