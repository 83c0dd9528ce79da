#ifndef RCTQSYSUTILS_P_H
#define RCTQSYSUTILS_P_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtNetwork/QHostAddress>

// The pure parts of the system utilities, apart so that tests can feed them
// fixtures.

// bytes / 1024^3 with two decimals and "GB": 16 GiB -> "16.00GB".
QString voSizeText(quint64 bytes);
// "<path> <free>/<total>", for example "/ 120.52GB/465.66GB".
QString voDiskText(const QString &path, quint64 freeBytes, quint64 totalBytes);

// {"desc"} from the text of /proc/cpuinfo (its first "model name", else its
// "Hardware" line); empty when it has neither.
QVariantMap voProcessorInfo(const QByteArray &cpuInfo);
// {"total", "free"} from the text of /proc/meminfo: MemTotal, and
// MemAvailable (else MemFree + Buffers + Cached). A missing value leaves its
// key out.
QVariantMap voMemoryInfo(const QByteArray &memInfo);

// What the network choice reads of one interface.
struct VoNetRecord
{
    bool up = false;
    bool running = false;
    bool loopback = false;
    QString mac;
    QList<QHostAddress> addresses;
};
// {"ip", "mac"}: the first up, running, non-loopback interface with any
// address fixes the hardware address (unless it has none); later interfaces
// count only with that same address, and the last counted one with an IPv4
// address other than 127.0.0.1 gives "ip".
QVariantMap voPickNetwork(const QList<VoNetRecord> &interfaces);

// Start at login as autostart entries of the desktop (".desktop" files in
// one folder, $XDG_CONFIG_HOME/autostart by default). An entry is the
// application's when the program of its Exec line is exactly the
// application path; nothing else is ever changed or removed.
class VoAutoStart
{
public:
    explicit VoAutoStart(const QString &folder = defaultFolder());
    static QString defaultFolder();

    bool isEnabled(const QString &appPath) const;
    // On: writes an entry (or enables the application's disabled one);
    // off: removes every entry of the application. False when a file could
    // not be written or removed, or the path is empty.
    bool setEnabled(const QString &appName, const QString &appPath, bool on);

    // A file name from the application name: letters, digits, ".", "_" and
    // "-" only, never hidden, never empty; ".desktop" appended.
    static QString fileNameFor(const QString &appName, const QString &appPath);
    // The Exec value that runs exactly path, quoted and escaped for the
    // launcher and for the key file.
    static QString execValue(const QString &path);
    // The program of an Exec value as it is stored in the file.
    static QString programOf(const QString &storedExec);

private:
    struct Entry
    {
        QString file;
        bool enabled = false;
    };
    QList<Entry> entriesOf(const QString &appPath) const;
    bool writeEntry(const QString &file, const QString &appName, const QString &appPath) const;

    QString m_folder;
};

// Whether a screen-saver inhibition is held now.
bool voKeepScreenOnHeld();

#endif // RCTQSYSUTILS_P_H
