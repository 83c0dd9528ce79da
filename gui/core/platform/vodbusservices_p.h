#ifndef VODBUSSERVICES_P_H
#define VODBUSSERVICES_P_H

#include "core/platform/voplatform_p.h"

#include <QtDBus/QDBusConnection>

// The session bus's forms of the platform services on Linux (libvoguidbus). Each talks to its
// service over the D-Bus connection it was given (the session bus unless a
// test passes another one), waiting at most callTimeoutMs for an answer.

class VoDBusPowerInhibitor : public VoPowerInhibitor
{
public:
    explicit VoDBusPowerInhibitor(const QDBusConnection &connection = QDBusConnection::sessionBus());
    bool inhibit(const QString &application, const QString &reason, quint32 *cookie) override;
    void uninhibit(quint32 cookie) override;
    void simulateUserActivity() override;

private:
    QDBusConnection m_connection;
};

// org.freedesktop.FileManager1.ShowItems, which the common file managers
// implement.
class VoDBusFileReveal : public VoFileReveal
{
public:
    explicit VoDBusFileReveal(const QDBusConnection &connection = QDBusConnection::sessionBus());
    bool showItem(const QString &filePath) override;

private:
    QDBusConnection m_connection;
};

namespace VoDBus {
constexpr int CallTimeoutMs = 3000;
constexpr char ScreenSaverService[] = "org.freedesktop.ScreenSaver";
constexpr char ScreenSaverPath[] = "/org/freedesktop/ScreenSaver";
constexpr char ScreenSaverInterface[] = "org.freedesktop.ScreenSaver";
constexpr char FileManagerService[] = "org.freedesktop.FileManager1";
constexpr char FileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr char FileManagerInterface[] = "org.freedesktop.FileManager1";
} // namespace VoDBus

#endif // VODBUSSERVICES_P_H
