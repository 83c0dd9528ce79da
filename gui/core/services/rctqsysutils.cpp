#include "core/services/rctqsysutils.h"
#include "core/services/rctqsysutils_p.h"

#include "core/platform/voplatform.h"

#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSysInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtNetwork/QNetworkInterface>

#include <sys/statvfs.h>

namespace {

// The one inhibition held for the process (GUI thread only).
struct KeepAwake
{
    bool held = false;
    quint32 cookie = 0;
};

KeepAwake &keepAwake()
{
    static KeepAwake state;
    return state;
}

QByteArray readFactFile(const QString &path)
{
    QFile file(path);
    // /proc files report size 0: read them to the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of "key: value" lines.
QByteArray factValue(const QByteArray &text, const QByteArray &key)
{
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// A /proc/meminfo value ("16314824 kB") in bytes.
bool memValue(const QByteArray &text, const QByteArray &key, quint64 *bytes)
{
    const QByteArray value = factValue(text, key);
    const QList<QByteArray> parts = value.split(' ');
    bool ok = false;
    const quint64 number = parts.value(0).toULongLong(&ok);
    if (!ok)
        return false;
    *bytes = parts.value(1) == "kB" ? number * 1024 : number;
    return true;
}

} // namespace

QString voSizeText(quint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0 * 1024.0), 'f', 2) + QLatin1String("GB");
}

QString voDiskText(const QString &path, quint64 freeBytes, quint64 totalBytes)
{
    return QStringLiteral("%1 %2/%3").arg(path, voSizeText(freeBytes), voSizeText(totalBytes));
}

QVariantMap voProcessorInfo(const QByteArray &cpuInfo)
{
    QByteArray desc = factValue(cpuInfo, "model name");
    if (desc.isEmpty())
        desc = factValue(cpuInfo, "Hardware");
    if (desc.isEmpty())
        return QVariantMap();
    return QVariantMap{{QStringLiteral("desc"), QString::fromUtf8(desc)}};
}

QVariantMap voMemoryInfo(const QByteArray &memInfo)
{
    QVariantMap info;
    quint64 total = 0;
    if (memValue(memInfo, "MemTotal", &total))
        info.insert(QStringLiteral("total"), voSizeText(total));
    quint64 available = 0;
    if (memValue(memInfo, "MemAvailable", &available)) {
        info.insert(QStringLiteral("free"), voSizeText(available));
    } else {
        quint64 free = 0, buffers = 0, cached = 0;
        if (memValue(memInfo, "MemFree", &free)) {
            memValue(memInfo, "Buffers", &buffers);
            memValue(memInfo, "Cached", &cached);
            info.insert(QStringLiteral("free"), voSizeText(free + buffers + cached));
        }
    }
    return info;
}

QVariantMap voPickNetwork(const QList<VoNetRecord> &interfaces)
{
    QString ip;
    QString mac;
    for (const VoNetRecord &net : interfaces) {
        if (!net.up || !net.running || net.loopback)
            continue;
        if (!mac.isEmpty() && net.mac != mac)
            continue;
        if (net.addresses.isEmpty())
            continue;
        mac = net.mac;
        for (const QHostAddress &address : net.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol
                && address != QHostAddress(QHostAddress::LocalHost)) {
                ip = address.toString();
                break;
            }
        }
    }
    return QVariantMap{{QStringLiteral("ip"), ip}, {QStringLiteral("mac"), mac}};
}

bool voKeepScreenOnHeld()
{
    return keepAwake().held;
}

RCTQSysUtils::RCTQSysUtils()
    : WEXAObject("RCTQSysUtils")
{
}

RCTQSysUtils::~RCTQSysUtils() = default;

QVariant RCTQSysUtils::osInfo()
{
    return QVariantMap{
        {QStringLiteral("buildCpuArch"), QSysInfo::buildCpuArchitecture()},
        {QStringLiteral("currentCpuArch"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("buildAbi"), QSysInfo::buildAbi()},
        {QStringLiteral("kernelType"), QSysInfo::kernelType()},
        {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("productType"), QSysInfo::productType()},
        {QStringLiteral("productVersion"), QSysInfo::productVersion()},
        {QStringLiteral("productName"), QSysInfo::prettyProductName()},
        {QStringLiteral("hostName"), QSysInfo::machineHostName()},
    };
}

QVariant RCTQSysUtils::networkInfo()
{
    QList<VoNetRecord> records;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &net : interfaces) {
        VoNetRecord r;
        r.up = net.flags().testFlag(QNetworkInterface::IsUp);
        r.running = net.flags().testFlag(QNetworkInterface::IsRunning);
        r.loopback = net.flags().testFlag(QNetworkInterface::IsLoopBack);
        r.mac = net.hardwareAddress();
        const QList<QNetworkAddressEntry> entries = net.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            r.addresses.append(entry.ip());
        records.append(r);
    }
    return voPickNetwork(records);
}

QVariant RCTQSysUtils::openglInfo()
{
    // Probing makes a context: once per process is enough.
    static const bool shader = ZUDCheckOpenGLShader();
    return QVariantMap{
        {QStringLiteral("enable"), wexa_enable_opengl != 0},
        {QStringLiteral("software"), QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL)},
        {QStringLiteral("shader"), shader},
    };
}

QVariant RCTQSysUtils::processorInfo()
{
    return voProcessorInfo(readFactFile(VoPlatform::sysPaths().cpuInfo));
}

QVariant RCTQSysUtils::memoryInfo()
{
    return voMemoryInfo(readFactFile(VoPlatform::sysPaths().memInfo));
}

QVariant RCTQSysUtils::displayInfo()
{
    QStringList texts;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        const QRect g = screen->geometry();
        texts.append(QStringLiteral("%1x%2").arg(g.width()).arg(g.height()));
    }
    return QVariantMap{{QStringLiteral("screen"), texts}};
}

QVariant RCTQSysUtils::diskInfo()
{
    QStringList drives;
    const QFileInfoList entries = QDir::drives();
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absolutePath();
        struct statvfs fs;
        if (statvfs(QFile::encodeName(path).constData(), &fs) != 0)
            continue;
        drives.append(voDiskText(path, quint64(fs.f_frsize) * fs.f_bavail, quint64(fs.f_frsize) * fs.f_blocks));
    }
    return QVariantMap{{QStringLiteral("drives"), drives}};
}

QPixmap RCTQSysUtils::grabWindow(QScreen *screen, quint64 window, int x, int y, int width, int height)
{
    return VoPlatform::windowGrabber()->grabWindow(screen, WId(window), x, y, width, height);
}

double RCTQSysUtils::cursorImageScale()
{
    return 1.0;
}

bool RCTQSysUtils::isAutoRunWithSystem(const QString &appName, const QString &appPath)
{
    Q_UNUSED(appName);
    return VoAutoStart().isEnabled(appPath);
}

bool RCTQSysUtils::setAutoRunWithSystem(const QString &appName, const QString &appPath, bool autoRun)
{
    return VoAutoStart().setEnabled(appName, appPath, autoRun);
}

bool RCTQSysUtils::setKeepScreenOn(bool keepOn)
{
    KeepAwake &state = keepAwake();
    VoPowerInhibitor *inhibitor = VoPlatform::powerInhibitor();
    if (!keepOn) {
        if (state.held)
            inhibitor->uninhibit(state.cookie);
        state = KeepAwake();
        return true;
    }
    if (state.held)
        return true;
    inhibitor->simulateUserActivity();
    const QString name = QStringLiteral("palvo classroom");
    quint32 cookie = 0;
    if (!inhibitor->inhibit(name, name, &cookie))
        return false;
    state.held = true;
    state.cookie = cookie;
    return true;
}

QList<QRect> getTopLevelWindowRects()
{
    return VoPlatform::windowList()->topLevelWindowRects();
}
