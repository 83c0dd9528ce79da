#include "core/platform/voplatform_p.h"

#include <QtCore/QUrl>
#include <QtDBus/QDBusMessage>
#include <QtGui/QScreen>

VoPowerInhibitor::~VoPowerInhibitor() = default;
VoFileReveal::~VoFileReveal() = default;
VoWindowList::~VoWindowList() = default;
VoWindowGrabber::~VoWindowGrabber() = default;

namespace {

// The services in use; the GUI thread is their only user.
struct Installed
{
    VoPowerInhibitor *inhibitor = nullptr;
    VoFileReveal *reveal = nullptr;
    VoWindowList *windows = nullptr;
    VoWindowGrabber *grabber = nullptr;
    VoSysPaths paths;
};

Installed &installed()
{
    static Installed current;
    return current;
}

// The desktop's forms, made on first use and kept for the process.
template<class T>
T *desktopForm()
{
    static T *form = new T;
    return form;
}

QDBusMessage callService(const QDBusConnection &connection, const QDBusMessage &message)
{
    if (!connection.isConnected())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                         QStringLiteral("no session bus"));
    return connection.call(message, QDBus::Block, VoDBus::CallTimeoutMs);
}

QDBusMessage screenSaverCall(const char *method)
{
    return QDBusMessage::createMethodCall(QLatin1String(VoDBus::ScreenSaverService),
                                          QLatin1String(VoDBus::ScreenSaverPath),
                                          QLatin1String(VoDBus::ScreenSaverInterface), QLatin1String(method));
}

} // namespace

VoPowerInhibitor *VoPlatform::powerInhibitor()
{
    return installed().inhibitor ? installed().inhibitor : desktopForm<VoDBusPowerInhibitor>();
}

VoFileReveal *VoPlatform::fileReveal()
{
    return installed().reveal ? installed().reveal : desktopForm<VoDBusFileReveal>();
}

VoWindowList *VoPlatform::windowList()
{
    return installed().windows ? installed().windows : desktopForm<VoX11WindowList>();
}

VoWindowGrabber *VoPlatform::windowGrabber()
{
    return installed().grabber ? installed().grabber : desktopForm<VoScreenGrabber>();
}

VoSysPaths VoPlatform::sysPaths()
{
    return installed().paths;
}

void VoPlatform::setPowerInhibitor(VoPowerInhibitor *inhibitor)
{
    installed().inhibitor = inhibitor;
}

void VoPlatform::setFileReveal(VoFileReveal *reveal)
{
    installed().reveal = reveal;
}

void VoPlatform::setWindowList(VoWindowList *list)
{
    installed().windows = list;
}

void VoPlatform::setWindowGrabber(VoWindowGrabber *grabber)
{
    installed().grabber = grabber;
}

void VoPlatform::setSysPaths(const VoSysPaths &paths)
{
    installed().paths = paths;
}

VoDBusPowerInhibitor::VoDBusPowerInhibitor(const QDBusConnection &connection)
    : m_connection(connection)
{
}

bool VoDBusPowerInhibitor::inhibit(const QString &application, const QString &reason, quint32 *cookie)
{
    QDBusMessage call = screenSaverCall("Inhibit");
    call << application << reason;
    const QDBusMessage reply = callService(m_connection, call);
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
    return callService(m_connection, call).type() == QDBusMessage::ReplyMessage;
}

QPixmap VoScreenGrabber::grabWindow(QScreen *screen, WId window, int x, int y, int width, int height)
{
    return screen ? screen->grabWindow(window, x, y, width, height) : QPixmap();
}
