// The session-bus library (libvoguidbus): the power inhibitor and the file
// reveal over D-Bus. Only this library links Qt D-Bus.
#include "core/platform/vodbusservices_p.h"

#include <QtCore/QUrl>
#include <QtDBus/QDBusMessage>

namespace {

// Sends message and blocks until the answer comes or VoDBus::CallTimeoutMs (3000 ms) has passed;
// QDBus::Block runs no event loop meanwhile. Without a connection it makes an error reply itself,
// so callers need only test the reply's type.
QDBusMessage callService(const QDBusConnection &connection, const QDBusMessage &message)
{
    if (!connection.isConnected())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                         QStringLiteral("no session bus"));
    return connection.call(message, QDBus::Block, VoDBus::CallTimeoutMs);
}

// Only builds the message: the caller adds the arguments and sends it.
QDBusMessage screenSaverCall(const char *method)
{
    return QDBusMessage::createMethodCall(QLatin1String(VoDBus::ScreenSaverService),
                                          QLatin1String(VoDBus::ScreenSaverPath),
                                          QLatin1String(VoDBus::ScreenSaverInterface), QLatin1String(method));
}

} // namespace

VoDBusPowerInhibitor::VoDBusPowerInhibitor(const QDBusConnection &connection)
    : m_connection(connection)
{
}

// Writes cookie only when it returns true. The caller keeps that number, since uninhibit() needs
// it to name the request to end.
bool VoDBusPowerInhibitor::inhibit(const QString &application, const QString &reason, quint32 *cookie)
{
    QDBusMessage call = screenSaverCall("Inhibit");
    call << application << reason;
    const QDBusMessage reply = callService(m_connection, call);
    // An error reply, a timeout included, is not a ReplyMessage and ends here, before first() is
    // called on what may be an empty argument list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    bool ok = false;
    const uint value = reply.arguments().first().toUInt(&ok);
    if (!ok)
        return false;
    *cookie = value;
    return true;
}

void VoDBusPowerInhibitor::uninhibit(quint32 cookie)
{
    QDBusMessage call = screenSaverCall("UnInhibit");
    call << uint(cookie);
    // The answer is waited for but not read, so a failed call goes unreported.
    callService(m_connection, call);
}

void VoDBusPowerInhibitor::simulateUserActivity()
{
    // Nobody waits for the answer.
    if (m_connection.isConnected())
        m_connection.send(screenSaverCall("SimulateUserActivity"));
}

VoDBusFileReveal::VoDBusFileReveal(const QDBusConnection &connection)
    : m_connection(connection)
{
}

bool VoDBusFileReveal::showItem(const QString &filePath)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(VoDBus::FileManagerService), QLatin1String(VoDBus::FileManagerPath),
        QLatin1String(VoDBus::FileManagerInterface), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)} << QString();
    // True means that the service answered without an error.
    return callService(m_connection, call).type() == QDBusMessage::ReplyMessage;
}

// C linkage keeps the name unmangled, so that dlsym() can find it by its plain text. The caller
// must not delete the two objects, because every call hands out the same pointers.
extern "C" Q_DECL_EXPORT void voguidbus_services(VoDBusServices *services)
{
    // Made on the first call and kept for the process.
    static VoDBusPowerInhibitor *inhibitor = new VoDBusPowerInhibitor;
    static VoDBusFileReveal *reveal = new VoDBusFileReveal;
    services->inhibitor = inhibitor;
    services->reveal = reveal;
}
