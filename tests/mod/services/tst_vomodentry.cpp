/*
 * Checks what the vomod library adds to a module list, in which order, and what it logs while
 * doing so. Some tests load the library through a WexaTestKit and look at the runtime's modules;
 * others call wexa_load_module directly on a list of their own and then free what it added.
 * ModuleNames is the expectation these tests share. The captured log and the flag
 * wexa_enable_debug are global, so init and cleanup reset them around each test.
 */
#include <wexatestkit.h>

#include <QtTest/QtTest>

extern "C" void wexa_load_module(QList<WEXAModule *> *modules);

// The order counts, since the tests compare whole lists. A module added to the library needs its
// name here at the same position, and the sizes 8 and 10 checked below grow with it.
static const QStringList ModuleNames = {"RNAppUtils",           "RNFileManager", "RNProcessManager",
                                        "RNLocalSocketManager", "RNLocalServerManager", "RNSettings",
                                        "SQLite",               "ZUDMqtt"};

class tst_VomodEntry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadsModulesInOrder();
    void debugLines_data();
    void debugLines();
    void keepsModulesAlreadyListed();
    void constantsOfModulesWithoutAny_data();
    void constantsOfModulesWithoutAny();
};

void tst_VomodEntry::init() { WexaTestKit::clearLogs(); }

// Qt Test runs this after every data row, even one that failed, so the debug flag cannot stay on
// for the next.
void tst_VomodEntry::cleanup() { wexa_enable_debug = 0; }

void tst_VomodEntry::loadsModulesInOrder()
{
    WexaTestKit kit;
    QString error;
    QVERIFY2(kit.loadLibrary(QStringLiteral("vomod"), &error), qPrintable(error));
    QStringList loaded;
    const QList<WEXAModule *> modules = kit.runtime()->modules();
    for (WEXAModule *m : modules) {
        // className() names the nearest class with Q_OBJECT, so a module class without that macro
        // would report its base class and fail here.
        QCOMPARE(QString::fromLatin1(m->moduleName()), QString::fromLatin1(m->metaObject()->className()));
        QCOMPARE(m->bridge(), kit.bridge());
        loaded << QString::fromLatin1(m->moduleName());
    }
    // The runtime's own modules come first.
    QCOMPARE(loaded.mid(loaded.indexOf(QStringLiteral("RNAppUtils"))), ModuleNames);
    QVERIFY(kit.module(QStringLiteral("RNAppUtils")));
    QVERIFY(kit.module(QStringLiteral("ZUDMqtt")));
    // The process module is the library's only event emitter.
    for (WEXAModule *m : modules) {
        // The runtime's own modules are left out, as they may be emitters too. For the rest both
        // sides must agree: true for RNProcessManager, false for the others.
        if (ModuleNames.contains(QLatin1String(m->moduleName())))
            QCOMPARE(qobject_cast<EventEmitter *>(m) != nullptr, m == kit.module(QStringLiteral("RNProcessManager")));
    }
    // Loading reads no configuration and does no logging of its own.
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("module")), 0);
}

void tst_VomodEntry::debugLines_data()
{
    QTest::addColumn<int>("enabled");
    QTest::newRow("off") << 0;
    QTest::newRow("on") << 1;
}

void tst_VomodEntry::debugLines()
{
    QFETCH(int, enabled);
    WexaTestKit kit; // captures the log lines
    wexa_enable_debug = enabled;
    QList<WEXAModule *> modules;
    wexa_load_module(&modules);
    wexa_enable_debug = 0;
    QCOMPARE(modules.size(), 8);
    // The list's caller frees the modules. Doing so before the log is compared keeps a mismatch
    // there from leaking them.
    qDeleteAll(modules);

    QStringList expected;
    if (enabled) {
        for (const QString &name : ModuleNames)
            expected << QStringLiteral("begin load: ") + name << QStringLiteral("end load: ") + name;
    }
    QStringList lines;
    const QList<WexaLogLine> logs = WexaTestKit::logs();
    for (const WexaLogLine &l : logs) {
        // Lines under other tags are ignored. With the flag off a single "module" line fails the
        // test; with it on there must be 16, begin and end alternating for each name.
        if (l.tag == QLatin1String("module")) {
            QCOMPARE(l.level, 4);
            lines << l.text;
        }
    }
    QCOMPARE(lines, expected);
}

void tst_VomodEntry::keepsModulesAlreadyListed()
{
    WEXAModule first("First");
    WEXAModule second("Second");
    QList<WEXAModule *> modules{&first, &second};
    wexa_load_module(&modules);
    QCOMPARE(modules.size(), 10);
    QCOMPARE(modules.at(0), &first);
    QCOMPARE(modules.at(1), &second);
    QStringList added;
    for (int i = 2; i < modules.size(); ++i)
        added << QString::fromLatin1(modules.at(i)->moduleName());
    QCOMPARE(added, ModuleNames);
    // The first two modules live on the stack, so only those from index 2 on may be deleted.
    qDeleteAll(modules.mid(2));
}

void tst_VomodEntry::constantsOfModulesWithoutAny_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"RNLocalSocketManager", "RNLocalServerManager", "RNSettings", "SQLite", "ZUDMqtt"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_VomodEntry::constantsOfModulesWithoutAny()
{
    QFETCH(QString, name);
    WexaTestKit kit;
    QVERIFY(kit.loadLibrary(QStringLiteral("vomod")));
    WEXAModule *m = kit.module(name);
    QVERIFY(m);
    const QVariant constants = m->getConstants();
    // toMap() on an invalid QVariant is empty as well, so the type is checked first to tell an
    // empty map from no value.
    QCOMPARE(constants.userType(), int(QMetaType::QVariantMap));
    QVERIFY(constants.toMap().isEmpty());
}

QTEST_MAIN(tst_VomodEntry)
#include "tst_vomodentry.moc"
