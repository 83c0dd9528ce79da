/*
 * Sends Qt's messages to the runtime's log: install() registers the one handler, which picks the
 * log call by severity and reads the quietOffscreen() flag on each warning, so the flag can be set
 * at any time.
 */
#include "wexahostmessages.h"

#include <wexalog.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstring>

namespace {

const char Tag[] = "qt";
// Atomic, since Qt calls the handler on whichever thread logs.
QAtomicInt s_quietOffscreen;

void logMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && s_quietOffscreen.loadRelaxed()
        && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    QByteArray text;
    if (context.category && std::strcmp(context.category, "default") != 0)
        text = QByteArray(context.category) + ": ";
    text += message.toUtf8();
    switch (type) {
    case QtDebugMsg:
        // Passed as an argument, not as the format: a percent sign in a message stays plain text.
        wexa_debug(Tag, "%s", text.constData());
        break;
    case QtInfoMsg:
        wexa_info(Tag, "%s", text.constData());
        break;
    case QtWarningMsg:
        wexa_warning(Tag, "%s", text.constData());
        break;
    case QtCriticalMsg:
    case QtFatalMsg: // Qt ends the process after it
        wexa_error(Tag, "%s", text.constData());
        break;
    }
}

} // namespace

void WEXAHostMessages::install()
{
    qInstallMessageHandler(logMessage);
}

void WEXAHostMessages::quietOffscreen()
{
    s_quietOffscreen.storeRelaxed(1);
}
