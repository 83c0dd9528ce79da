// The system utilities: size texts, the processor and memory facts from
// /proc fixtures, the network choice over interface records, start at login
// as autostart entries in a temporary config folder, keeping the display
// awake through a stand-in inhibitor, and the platform services' seams.
#include "core/platform/voplatform.h"
#include "core/services/rctqsysutils.h"
#include "core/services/rctqsysutils_p.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>

namespace {

// Being 64 bits wide, it keeps products such as 16 * GiB from overflowing an int.
constexpr quint64 GiB = 1024ull * 1024 * 1024;

QString fixture(const char *name)
{
    // The macro must expand to a string literal, because it is joined with the slash at compile
    // time.
    return QStringLiteral(VOGUI_TEST_FIXTURES "/") + QLatin1String(name);
}

// A fixture that cannot be opened reads as empty, so it shows up as wrong facts in the comparison
// and not as an error of its own.
QByteArray fixtureText(const char *name)
{
    QFile f(fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records what the utilities ask of the screen saver; can refuse.
struct FakeInhibitor : VoPowerInhibitor
{
    bool refuse = false;
    int inhibits = 0;
    int activity = 0;
    QList<quint32> released;
    // Raised before use, so the first cookie handed out is 41.
    quint32 next = 40;
    // Counts refused requests too, and leaves the caller's cookie untouched when refusing.
    bool inhibit(const QString &, const QString &, quint32 *cookie) override
    {
        ++inhibits;
        if (refuse)
            return false;
        *cookie = ++next;
        return true;
    }
    // Keeps the cookies in order, so a case can check which inhibition was released and not only
    // how many.
    void uninhibit(quint32 cookie) override { released.append(cookie); }
    void simulateUserActivity() override { ++activity; }
};

struct FakeGrabber : VoWindowGrabber
{
    // One entry per call, holding the six arguments in order: screen, window, x, y, width, height.
    QList<QVariantList> calls;
    QPixmap grabWindow(QScreen *screen, WId window, int x, int y, int w, int h) override
    {
        calls.append({QVariant::fromValue<void *>(screen), quint64(window), x, y, w, h});
        // A fixed 4x3 picture whatever size is asked for, so the caller can tell that the result
        // was passed through.
        QPixmap p(4, 3);
        p.fill(Qt::red);
        return p;
    }
};

struct FakeWindowList : VoWindowList
{
    QList<QRect> topLevelWindowRects() override { return {QRect(1, 2, 3, 4), QRect(5, 6, 7, 8)}; }
};

// Builds one interface record. The addresses are parsed by QHostAddress, so IPv4 and IPv6 texts
// can be mixed in one list, and their order is kept.
VoNetRecord net(bool up, bool running, bool loopback, const QString &mac, const QStringList &addresses)
{
    VoNetRecord r;
    r.up = up;
    r.running = running;
    r.loopback = loopback;
    r.mac = mac;
    for (const QString &a : addresses)
        r.addresses.append(QHostAddress(a));
    return r;
}

// Replaces the contents of an existing file. The folder must already exist; when the file cannot
// be opened the result is a null string, which callers can check.
QString writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(text);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Lets the list travel through QVariant, which the table's addColumn and QFETCH need for a type of
// our own.
Q_DECLARE_METATYPE(QList<VoNetRecord>)

class tst_RCTQSysUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeText_data();
    void sizeText();
    void diskText();
    void processorFacts();
    void memoryFacts_data();
    void memoryFacts();
    void factsFromFiles();
    void machineInfo();
    void networkChoice_data();
    void networkChoice();
    void autoStartFileName_data();
    void autoStartFileName();
    void autoStartExecRoundTrip_data();
    void autoStartExecRoundTrip();
    void autoStartExactMatch();
    void autoStartNameTaken();
    void autoStartDisabledEntry();
    void autoStartThroughConfigHome();
    void keepScreenOn();
    void keepScreenOnRefused();
    void platformSeams();
};

void tst_RCTQSysUtils::sizeText_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("16 GiB") << 16 * GiB << QStringLiteral("16.00GB");
    // The unit is 2^30 bytes although the text says GB: 500000000000 / 1073741824 is 465.66.
    QTest::newRow("500 GB disk") << quint64(500000000000ull) << QStringLiteral("465.66GB");
    QTest::newRow("zero") << quint64(0) << QStringLiteral("0.00GB");
    // The sum is 5368709 + 1073741 = 6442450 bytes, about 0.006 of the unit, so cutting off after
    // two decimals would give 0.00 instead.
    QTest::newRow("rounds half up") << quint64(GiB / 200 * 1 + GiB / 1000) << QStringLiteral("0.01GB");
    // 2^60 / 2^30 is 1073741824: large values get no bigger unit, no exponent and no digit
    // grouping.
    QTest::newRow("huge") << quint64(1ull << 60) << QStringLiteral("1073741824.00GB");
}

void tst_RCTQSysUtils::sizeText()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(voSizeText(bytes), text);
}

void tst_RCTQSysUtils::diskText()
{
    const quint64 available = quint64(120.52 * double(GiB));
    // The available space comes before the total. The conversion to an integer drops less than one
    // byte, which the two decimals do not show.
    QCOMPARE(voDiskText(QStringLiteral("/"), available, 500000000000ull), QStringLiteral("/ 120.52GB/465.66GB"));
}

void tst_RCTQSysUtils::processorFacts()
{
    QCOMPARE(voProcessorInfo(fixtureText("cpuinfo-x86.txt")),
             (QVariantMap{{QStringLiteral("desc"), QStringLiteral("Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz")}}));
    // Boards without a model name give their hardware line.
    QCOMPARE(voProcessorInfo("processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\n"),
             (QVariantMap{{QStringLiteral("desc"), QStringLiteral("BCM2835")}}));
    // Without a usable line the map has no desc key at all, so it compares equal to an empty map.
    QCOMPARE(voProcessorInfo("processor\t: 0\n"), QVariantMap());
    QCOMPARE(voProcessorInfo(QByteArray()), QVariantMap());
}

void tst_RCTQSysUtils::memoryFacts_data()
{
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<QVariantMap>("info");
    const QString total = QStringLiteral("total");
    const QString free = QStringLiteral("free");
    QTest::newRow("available memory") << fixtureText("meminfo-16g.txt")
        << QVariantMap{{total, QStringLiteral("16.00GB")}, {free, QStringLiteral("8.00GB")}};
    // Without MemAvailable, free is the sum of the other three: 1048576 + 524288 + 524288 =
    // 2097152 kB, which is 2 GiB.
    QTest::newRow("older kernels: free, buffers and cache")
        << QByteArray("MemTotal: 8388608 kB\nMemFree: 1048576 kB\nBuffers: 524288 kB\nCached: 524288 kB\n")
        << QVariantMap{{total, QStringLiteral("8.00GB")}, {free, QStringLiteral("2.00GB")}};
    // The two values are independent: a missing total does not suppress free.
    QTest::newRow("no total") << QByteArray("MemAvailable: 1048576 kB\n")
                              << QVariantMap{{free, QStringLiteral("1.00GB")}};
    // A total that is not a number is left out, not reported as zero.
    QTest::newRow("garbage") << QByteArray("MemTotal: lots\n\x01\x02") << QVariantMap();
    QTest::newRow("empty") << QByteArray() << QVariantMap();
}

void tst_RCTQSysUtils::memoryFacts()
{
    QFETCH(QByteArray, meminfo);
    QFETCH(QVariantMap, info);
    QCOMPARE(voMemoryInfo(meminfo), info);
}

// Goes through the public calls, which read the files named in the platform's paths. Those paths
// are shared by the whole process, so the defaults are put back before the last check.
void tst_RCTQSysUtils::factsFromFiles()
{
    VoSysPaths paths;
    paths.cpuInfo = fixture("cpuinfo-x86.txt");
    paths.memInfo = fixture("meminfo-16g.txt");
    VoPlatform::setSysPaths(paths);
    QCOMPARE(RCTQSysUtils::processorInfo().toMap().value(QStringLiteral("desc")).toString(),
             QStringLiteral("Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz"));
    QCOMPARE(RCTQSysUtils::memoryInfo().toMap().value(QStringLiteral("total")).toString(), QStringLiteral("16.00GB"));

    // Files that cannot be read give empty maps.
    paths.cpuInfo = fixture("missing.txt");
    // The same paths object is used again with both names changed, so neither call can fall back
    // on the readable fixture.
    paths.memInfo = fixture("missing.txt");
    VoPlatform::setSysPaths(paths);
    QCOMPARE(RCTQSysUtils::processorInfo().toMap(), QVariantMap());
    QCOMPARE(RCTQSysUtils::memoryInfo().toMap(), QVariantMap());

    // The machine's own files.
    VoPlatform::setSysPaths(VoSysPaths());
    QVERIFY(RCTQSysUtils::memoryInfo().toMap().value(QStringLiteral("total")).toString().endsWith(QLatin1String("GB")));
}

void tst_RCTQSysUtils::machineInfo()
{
    const QVariantMap os = RCTQSysUtils::osInfo().toMap();
    // QMap returns its keys sorted, so the expected list is alphabetical and also fixes the exact
    // set of keys.
    QCOMPARE(os.keys(), (QStringList{"buildAbi", "buildCpuArch", "currentCpuArch", "hostName", "kernelType",
                                     "kernelVersion", "productName", "productType", "productVersion"}));
    QCOMPARE(os.value(QStringLiteral("kernelType")).toString(), QStringLiteral("linux"));

    // The offscreen platform has one 800x600 screen.
    QCOMPARE(RCTQSysUtils::displayInfo().toMap(),
             (QVariantMap{{QStringLiteral("screen"), QStringList{QStringLiteral("800x600")}}}));

    const QStringList drives = RCTQSysUtils::diskInfo().toMap().value(QStringLiteral("drives")).toStringList();
    QCOMPARE(drives.size(), 1);
    // The sizes differ between machines, so only the shape is checked: the root path, then
    // available and total with two decimals each.
    QVERIFY2(QRegularExpression(QStringLiteral("^/ \\d+\\.\\d\\dGB/\\d+\\.\\d\\dGB$")).match(drives.first()).hasMatch(),
             qPrintable(drives.first()));

    const QVariantMap gl = RCTQSysUtils::openglInfo().toMap();
    QCOMPARE(gl.keys(), (QStringList{"enable", "shader", "software"}));
    // Only the types are checked, since the values depend on the machine's graphics.
    QCOMPARE(gl.value(QStringLiteral("enable")).type(), QVariant::Bool);
    QCOMPARE(gl.value(QStringLiteral("shader")).type(), QVariant::Bool);
    // The probe runs once; its answer is kept.
    QCOMPARE(RCTQSysUtils::openglInfo().toMap(), gl);

    const QVariantMap network = RCTQSysUtils::networkInfo().toMap();
    // Both keys are expected whatever interfaces the machine has; without a suitable one their
    // values are empty strings.
    QCOMPARE(network.keys(), (QStringList{"ip", "mac"}));
    QCOMPARE(RCTQSysUtils::cursorImageScale(), 1.0);
}

void tst_RCTQSysUtils::networkChoice_data()
{
    QTest::addColumn<QList<VoNetRecord>>("interfaces");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    const QString a = QStringLiteral("AA:AA:AA:AA:AA:01");
    const QString b = QStringLiteral("BB:BB:BB:BB:BB:02");
    const VoNetRecord loopback = net(true, true, true, QStringLiteral("00:00:00:00:00:00"), {"127.0.0.1"});
    // Loopback is skipped and the next interface settles the hardware address. Its IPv6 address is
    // passed over for the IPv4 one, and the last interface is not used.
    QTest::newRow("first interface fixes the hardware address")
        << QList<VoNetRecord>{loopback, net(true, true, false, a, {"fe80::1", "192.168.1.20"}),
                              net(true, true, false, b, {"10.0.0.5"})}
        << QStringLiteral("192.168.1.20") << a;
    // The first interface fixes the hardware address but has no IPv4 address. The second has one
    // under another hardware address and is ignored; the third shares the first's and supplies
    // 172.16.0.9.
    QTest::newRow("IPv6 only: a later interface with that address gives ip")
        << QList<VoNetRecord>{net(true, true, false, a, {"fe80::1"}), net(true, true, false, b, {"10.0.0.5"}),
                              net(true, true, false, a, {"172.16.0.9"})}
        << QStringLiteral("172.16.0.9") << a;
    // The hardware address is still reported when no IPv4 address is found for it.
    QTest::newRow("IPv6 only and nothing else") << QList<VoNetRecord>{net(true, true, false, a, {"fe80::1"})}
                                                << QString() << a;
    QTest::newRow("127.0.0.1 passed over")
        << QList<VoNetRecord>{net(true, true, false, a, {"127.0.0.1", "192.168.1.7"})} << QStringLiteral("192.168.1.7")
        << a;
    // Four records drop out, each for a different reason, before the fifth is chosen. The one
    // without addresses must not fix the hardware address, or the result would be the first
    // address with an empty ip.
    QTest::newRow("down, not running, loopback and empty interfaces skipped")
        << QList<VoNetRecord>{net(false, true, false, a, {"10.1.1.1"}), net(true, false, false, a, {"10.1.1.2"}),
                              loopback, net(true, true, false, a, {}), net(true, true, false, b, {"10.1.1.3"})}
        << QStringLiteral("10.1.1.3") << b;
    QTest::newRow("nothing suitable") << QList<VoNetRecord>{loopback} << QString() << QString();
    // The first record is up and has an IPv4 address, but without a hardware address it supplies
    // neither value.
    QTest::newRow("empty hardware address fixes nothing")
        << QList<VoNetRecord>{net(true, true, false, QString(), {"10.2.0.1"}), net(true, true, false, b, {"10.2.0.2"})}
        << QStringLiteral("10.2.0.2") << b;
}

void tst_RCTQSysUtils::networkChoice()
{
    QFETCH(QList<VoNetRecord>, interfaces);
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    QCOMPARE(voPickNetwork(interfaces), (QVariantMap{{QStringLiteral("ip"), ip}, {QStringLiteral("mac"), mac}}));
}

void tst_RCTQSysUtils::autoStartFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << QStringLiteral("Palvo") << QStringLiteral("/opt/palvo/bin/palvo")
                           << QStringLiteral("Palvo.desktop");
    // Slashes become underscores, so the name cannot leave the folder, and a leading dot is
    // replaced as well. Dots further on are kept.
    QTest::newRow("traversal") << QStringLiteral("../../.bashrc") << QString()
                               << QStringLiteral("_._.._.bashrc.desktop");
    QTest::newRow("hidden") << QStringLiteral(".app") << QString() << QStringLiteral("_app.desktop");
    // Each character outside the plain set gives one underscore and runs are not merged: the
    // space, dollar sign and bracket after App make three.
    QTest::newRow("spaces and symbols") << QStringLiteral("My App $(x) é") << QString()
                                        << QStringLiteral("My_App___x___.desktop");
    // Only the last part of the path is used, and it goes through the same replacement, so the
    // space becomes an underscore.
    QTest::newRow("no name: the program's") << QString() << QStringLiteral("/usr/bin/palvo classroom")
                                            << QStringLiteral("palvo_classroom.desktop");
    QTest::newRow("nothing at all") << QString() << QString() << QStringLiteral("application.desktop");
}

void tst_RCTQSysUtils::autoStartFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, file);
    QCOMPARE(VoAutoStart::fileNameFor(name, path), file);
}

// Two layers of escaping apply. Inside the quotes a backslash goes before a quote, dollar sign,
// backtick or backslash; then the desktop file's value escaping doubles each backslash. A dollar
// sign therefore ends up behind two backslashes.
void tst_RCTQSysUtils::autoStartExecRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringLiteral("/opt/palvo/palvo") << QStringLiteral("\"/opt/palvo/palvo\"");
    QTest::newRow("space") << QStringLiteral("/opt/my app/run") << QStringLiteral("\"/opt/my app/run\"");
    QTest::newRow("quote, dollar, backtick")
        << QStringLiteral("/tmp/a\"$(rm -rf ~)`id`") << QStringLiteral("\"/tmp/a\\\\\"\\\\$(rm -rf ~)\\\\`id\\\\`\"");
    // One backslash becomes two by quoting and four by value escaping.
    QTest::newRow("backslash") << QStringLiteral("/tmp/a\\b") << QStringLiteral("\"/tmp/a\\\\\\\\b\"");
    // A percent sign starts a field code in an Exec line, so a literal one is written twice.
    QTest::newRow("field code") << QStringLiteral("/tmp/%f") << QStringLiteral("\"/tmp/%%f\"");
    QTest::newRow("newline") << QStringLiteral("/tmp/a\nExec=/bin/evil") << QStringLiteral("\"/tmp/a\\nExec=/bin/evil\"");
}

void tst_RCTQSysUtils::autoStartExecRoundTrip()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(VoAutoStart::execValue(path), exec);
    // A raw line break would end the Exec value, and the rest of the path would be read as a key
    // of its own.
    QVERIFY(!VoAutoStart::execValue(path).contains(QLatin1Char('\n')));
    // Reading the program back must undo both layers exactly, because entries are matched by
    // comparing this path with the application's.
    QCOMPARE(VoAutoStart::programOf(exec), path);
}

void tst_RCTQSysUtils::autoStartExactMatch()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("autostart"));
    VoAutoStart autoStart(folder);
    const QString app = QStringLiteral("/opt/palvo/palvo");
    // Another program whose path begins with ours, and one that runs ours
    // with arguments through a wrapper.
    QDir().mkpath(folder);
    const QString helper = writeFile(folder + QStringLiteral("/helper.desktop"),
                                     "[Desktop Entry]\nType=Application\nName=Helper\nExec=/opt/palvo/palvo-helper --tray\n");
    // The program of this line is env, and our path is only an argument, so the entry does not
    // count as ours.
    const QString wrapper = writeFile(folder + QStringLiteral("/wrapper.desktop"),
                                      "[Desktop Entry]\nType=Application\nExec=env X=1 /opt/palvo/palvo\n");
    QVERIFY(!helper.isEmpty() && !wrapper.isEmpty());

    QVERIFY(!autoStart.isEnabled(app));
    QVERIFY(autoStart.setEnabled(QStringLiteral("Palvo"), app, true));
    QVERIFY(autoStart.isEnabled(app));
    const QByteArray written = readAll(folder + QStringLiteral("/Palvo.desktop"));
    QVERIFY2(written.contains("Exec=\"/opt/palvo/palvo\"\n"), written.constData());
    QVERIFY(written.startsWith("[Desktop Entry]\nType=Application\nName=Palvo\n"));
    // On again adds nothing.
    QVERIFY(autoStart.setEnabled(QStringLiteral("Palvo"), app, true));
    // The three files are the helper, the wrapper and the one entry of ours.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
    // Neither a prefix of the path nor an empty path matches.
    QVERIFY(!autoStart.isEnabled(QStringLiteral("/opt/palvo/pal")));
    QVERIFY(!autoStart.isEnabled(QString()));
    // An empty path names no program, so even switching off is refused and reported as a failure.
    QVERIFY(!autoStart.setEnabled(QString(), QString(), false));

    // Off removes the application's entries only.
    QVERIFY(autoStart.setEnabled(QStringLiteral("Palvo"), app, false));
    QVERIFY(!autoStart.isEnabled(app));
    // The exact list shows that both foreign entries survived, although each contains our path in
    // its text.
    QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"helper.desktop", "wrapper.desktop"}));
    QVERIFY(autoStart.isEnabled(QStringLiteral("/opt/palvo/palvo-helper")));
    // Off with nothing to remove succeeds.
    QVERIFY(autoStart.setEnabled(QStringLiteral("Palvo"), app, false));
}

void tst_RCTQSysUtils::autoStartNameTaken()
{
    // A file of our name that runs another program is never overwritten.
    QTemporaryDir dir;
    VoAutoStart autoStart(dir.path());
    const QByteArray other = "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n";
    writeFile(dir.filePath(QStringLiteral("Palvo.desktop")), other);
    const QString app = QStringLiteral("/opt/palvo/palvo");
    QVERIFY(autoStart.setEnabled(QStringLiteral("Palvo"), app, true));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("Palvo.desktop"))), other);
    // The taken name is left alone and the entry goes into a file with a number added.
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("Palvo-2.desktop"))));
    QVERIFY(autoStart.isEnabled(app));
    QVERIFY(autoStart.setEnabled(QStringLiteral("Palvo"), app, false));
    // Removal also goes by the program and not by the file name, so the other program's
    // Palvo.desktop stays.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Palvo.desktop"});
}

void tst_RCTQSysUtils::autoStartDisabledEntry()
{
    // The user turned our entry off in the desktop's settings: it does not
    // count, and turning start at login on enables that same file.
    QTemporaryDir dir;
    VoAutoStart autoStart(dir.path());
    const QString app = QStringLiteral("/opt/palvo/palvo");
    const QString file = writeFile(dir.filePath(QStringLiteral("mine.desktop")),
                                   "[Desktop Entry]\nType=Application\nExec=\"/opt/palvo/palvo\"\nHidden=true\n");
    QVERIFY(!autoStart.isEnabled(app));
    QVERIFY(autoStart.setEnabled(QStringLiteral("Palvo"), app, true));
    QVERIFY(autoStart.isEnabled(app));
    // The entry is found by its Exec line although its file name is not derived from the
    // application's name, so no second file appears.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"mine.desktop"});
    QVERIFY(!readAll(file).contains("Hidden"));
}

void tst_RCTQSysUtils::autoStartThroughConfigHome()
{
    QTemporaryDir dir;
    // Kept so that the variable can be put back. A null value means it was not set, which the end
    // of the case tells apart from set but empty.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString app = QStringLiteral("/opt/palvo/palvo");
    QCOMPARE(VoAutoStart::defaultFolder(), dir.path() + QStringLiteral("/autostart"));
    QVERIFY(!RCTQSysUtils::isAutoRunWithSystem(QStringLiteral("Palvo"), app));
    QVERIFY(RCTQSysUtils::setAutoRunWithSystem(QStringLiteral("Palvo"), app, true));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("autostart/Palvo.desktop"))));
    // The name plays no part in the lookup: with an empty one the entry is still found by its
    // path.
    QVERIFY(RCTQSysUtils::isAutoRunWithSystem(QString(), app));
    QVERIFY(RCTQSysUtils::setAutoRunWithSystem(QStringLiteral("Palvo"), app, false));
    QVERIFY(!RCTQSysUtils::isAutoRunWithSystem(QStringLiteral("Palvo"), app));

    // A folder that cannot be made is a failure, not a success.
    writeFile(dir.filePath(QStringLiteral("file")), "x");
    // The configured folder is now a regular file, so no autostart folder can be created below it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("file"))));
    QVERIFY(!RCTQSysUtils::setAutoRunWithSystem(QStringLiteral("Palvo"), app, true));
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

void tst_RCTQSysUtils::keepScreenOn()
{
    FakeInhibitor fake;
    // The fake lives on the stack, so it is taken out again at the end of the case, before it is
    // destroyed.
    VoPlatform::setPowerInhibitor(&fake);
    // Off with nothing held does nothing.
    QVERIFY(RCTQSysUtils::setKeepScreenOn(false));
    QCOMPARE(fake.released, QList<quint32>());
    QVERIFY(RCTQSysUtils::setKeepScreenOn(true));
    QVERIFY(voKeepScreenOnHeld());
    // On again holds the one inhibition.
    QVERIFY(RCTQSysUtils::setKeepScreenOn(true));
    QCOMPARE(fake.inhibits, 1);
    // Two calls to switch on led to a single report of user activity, so the second did not repeat
    // it.
    QCOMPARE(fake.activity, 1);
    QVERIFY(RCTQSysUtils::setKeepScreenOn(false));
    // The cookie released is the one the fake handed out, 40 + 1.
    QCOMPARE(fake.released, QList<quint32>{41});
    QVERIFY(!voKeepScreenOnHeld());
    QVERIFY(RCTQSysUtils::setKeepScreenOn(false));
    // Switching off twice must not release the same cookie again.
    QCOMPARE(fake.released.size(), 1);
    VoPlatform::setPowerInhibitor(nullptr);
}

void tst_RCTQSysUtils::keepScreenOnRefused()
{
    FakeInhibitor fake;
    fake.refuse = true;
    VoPlatform::setPowerInhibitor(&fake);
    QVERIFY(!RCTQSysUtils::setKeepScreenOn(true));
    // A refusal leaves nothing held, so a later call is not mistaken for a repeated one.
    QVERIFY(!voKeepScreenOnHeld());
    // The next call tries again.
    fake.refuse = false;
    QVERIFY(RCTQSysUtils::setKeepScreenOn(true));
    // The count includes the refused request, which shows that the second call really asked again.
    QCOMPARE(fake.inhibits, 2);
    QVERIFY(RCTQSysUtils::setKeepScreenOn(false));
    QCOMPARE(fake.released.size(), 1);
    VoPlatform::setPowerInhibitor(nullptr);
}

void tst_RCTQSysUtils::platformSeams()
{
    // Offscreen there is no window list; a stand-in's list passes through.
    QCOMPARE(getTopLevelWindowRects(), QList<QRect>());
    FakeWindowList list;
    VoPlatform::setWindowList(&list);
    QCOMPARE(getTopLevelWindowRects(), (QList<QRect>{QRect(1, 2, 3, 4), QRect(5, 6, 7, 8)}));
    VoPlatform::setWindowList(nullptr);

    FakeGrabber grabber;
    VoPlatform::setWindowGrabber(&grabber);
    QScreen *screen = QGuiApplication::primaryScreen();
    // Needs more than 32 bits, so an id cut down on its way to the grabber would no longer compare
    // equal below.
    const quint64 id = 0x1234567890ull;
    // The 4x3 result differs from the requested 30x40, so it can only be the grabber's own
    // picture.
    QCOMPARE(RCTQSysUtils::grabWindow(screen, id, 1, 2, 30, 40).size(), QSize(4, 3));
    QCOMPARE(grabber.calls.size(), 1);
    QCOMPARE(grabber.calls.first().value(1).toULongLong(), id);
    // The first two entries, screen and window, are left out here; the rest must arrive in the
    // order given.
    QCOMPARE(grabber.calls.first().mid(2), (QVariantList{1, 2, 30, 40}));
    VoPlatform::setWindowGrabber(nullptr);
    // With the fake removed, a null screen gives a null pixmap.
    QVERIFY(RCTQSysUtils::grabWindow(nullptr, 0, 0, 0, 1, 1).isNull());
}

// Creates a GUI application, which the primary screen and the pixmaps in these cases depend on.
QTEST_MAIN(tst_RCTQSysUtils)
#include "tst_rctqsysutils.moc"
