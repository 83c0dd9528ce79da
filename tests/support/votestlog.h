#ifndef VOTESTLOG_H
#define VOTESTLOG_H

#include <wexatestkit.h>

#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

// The one log capture of the tests. While it lives it records what the code
// under test logs by both roads: the runtime's log (wexa_warning and the
// like, kept by the runtime's test kit) and Qt's messages (qWarning,
// qDebug). Qt messages of the captured types are recorded and not printed;
// the others go on to the previous handler. Make one per test function or
// fixture on the GUI thread; only one may live at a time. Recording is
// thread-safe.
class VoTestLog
{
public:
    // Captures Qt messages of type and more severe ones (QtDebugMsg: all).
    explicit VoTestLog(QtMsgType lowest = QtWarningMsg);
    ~VoTestLog();

    // Qt messages recorded so far, and how many of them start with prefix.
    static QStringList qtMessages();
    static int qtCount(const QString &prefix);
    // Runtime log lines (see WexaTestKit::logCount).
    static QList<WexaLogLine> lines() { return WexaTestKit::logs(); }
    static int count(int level, const QString &tag, const QString &contains = QString())
    {
        return WexaTestKit::logCount(level, tag, contains);
    }
    // Forgets both kinds.
    static void clear();

private:
    QtMessageHandler m_previous;
};

#endif // VOTESTLOG_H
