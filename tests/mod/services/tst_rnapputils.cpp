/*
 * Loads RNAppUtils into a runtime and checks its variable store, constants, encryption, memory
 * blocks, cache clearing and quitting. A new module is loaded through m_fx for every test run, so
 * the store starts empty, while the profile client is shared by the process and is emptied before
 * and after. The variable tests merge with updateVars, ask for delivery with requestVars and read
 * the resulting events with appEventBodies. The order matters there, because merges go out as
 * events only once the variables have been asked for. The library test starts a separate host
 * process instead, since the dynamic linker reads its search path at program start.
 */
#include "services/vomodentry.h"
#include "services/rnapputils.h"
#include "volazyload.h"
#include "vomodulefixture.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <cstring>

static const QString UpdateVars = QStringLiteral("RNAppUtilsUpdateVars");

class tst_RNAppUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void constants();
    void mergesAndEventsInOrder();
    void requestSendsWholeStore();
    void profileMerges();
    void mergesFromManyThreads();
    void encryptDecrypt_data();
    void encryptDecrypt();
    void decryptRefusesWrongKeyAndDamage();
    void encryptWithoutLibrary_data();
    void encryptWithoutLibrary();
    void memoryBlocks();
    void clearCache();
    void quitApp();

private:
    // Asks for the variables and waits until the script thread has done so.
    void requestVars()
    {
        m_fx.call("requestVars");
        m_fx->drain();
    }
    QList<QVariant> appEventBodies() const;
    VoModuleFixture<RNAppUtils> m_fx;
};

// Qt Test calls this before every test function and every data row. The profile is emptied before
// the load because a profile that is already set gets merged into the new module's store, which
// would break the tests that expect an empty one.
void tst_RNAppUtils::init()
{
    WEXAProfileClient::instance()->setProfile(QVariantMap());
    QVERIFY(m_fx.load(&wexa_load_module));
}

void tst_RNAppUtils::cleanup()
{
    // The module goes first, so that it is no longer there when the shared profile changes.
    m_fx.reset();
    WEXAProfileClient::instance()->setProfile(QVariantMap());
}

QList<QVariant> tst_RNAppUtils::appEventBodies() const
{
    // Events travel through the script thread, so the queue is drained before the records are
    // read; otherwise a merge made just before could be missing from the list.
    m_fx->drain();
    QList<QVariant> bodies;
    const QList<WexaRecord> records = m_fx->records(WEXABridge::AppEvent, UpdateVars);
    for (const WexaRecord &r : records)
        bodies << r.body;
    return bodies;
}

void tst_RNAppUtils::constants()
{
    QTemporaryDir data;
    ZUDSetAppDataDir(data.path());
    ZUDSetArguments({QStringLiteral("--room"), QStringLiteral("42")});
    ZUDSetClientUniqueId(QStringLiteral("client-7"));
    QCoreApplication::setApplicationName(QStringLiteral("classroom"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
    QCoreApplication::setOrganizationName(QStringLiteral("Example Org"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));

    const QVariantMap c = m_fx.module()->getConstants().toMap();
    // Reset before the comparisons: a failing QCOMPARE returns from the function at once and would
    // leave the process-wide setting on a folder that QTemporaryDir then deletes.
    ZUDSetAppDataDir(QString());
    // A QVariantMap returns its keys sorted, so this list must stay in alphabetical order. It is
    // compared as a whole, so a constant added to or dropped from the module has to be changed
    // here too.
    QCOMPARE(c.keys(), QStringList({"APP_BUNDLE", "APP_DIR", "APP_FILE", "APP_NAME", "APP_VERSION", "ARGUMENTS",
                                    "BUILD_TIME", "CLIENT_ID", "DATA_DIR", "ORGAN_DOMAIN", "ORGAN_NAME",
                                    "PLATFORM"}));
    QCOMPARE(c.value("PLATFORM").toString(), QStringLiteral("linux"));
    QCOMPARE(c.value("ARGUMENTS").toStringList(), QStringList({"--room", "42"}));
    QCOMPARE(c.value("CLIENT_ID").toString(), QStringLiteral("client-7"));
    QCOMPARE(c.value("APP_NAME").toString(), QStringLiteral("classroom"));
    QCOMPARE(c.value("APP_VERSION").toString(), QStringLiteral("3.2.1"));
    QCOMPARE(c.value("ORGAN_NAME").toString(), QStringLiteral("Example Org"));
    QCOMPARE(c.value("ORGAN_DOMAIN").toString(), QStringLiteral("example.org"));
    QCOMPARE(c.value("APP_FILE").toString(), QCoreApplication::applicationFilePath());
    const QString appDir = QCoreApplication::applicationDirPath();
    QCOMPARE(c.value("APP_DIR").toString(), appDir);
    QCOMPARE(c.value("APP_BUNDLE").toString(), QFileInfo(appDir + QStringLiteral("/../..")).absoluteFilePath());
    // The comparison above builds its expected value from a path with "/../..", so it would also
    // pass if both sides kept the dots. This check makes sure the path was really resolved:
    // /opt/room/usr/bin must give /opt/room.
    QVERIFY(!c.value("APP_BUNDLE").toString().contains(QLatin1String("..")));
    QCOMPARE(c.value("DATA_DIR").toString(), QDir(data.path()).absolutePath());
    QCOMPARE(c.value("BUILD_TIME").toString(), ZUDGetBuildTime());
}

void tst_RNAppUtils::mergesAndEventsInOrder()
{
    // Asked for on an empty store: nothing yet, but later merges go out.
    requestVars();
    QVERIFY(appEventBodies().isEmpty());

    // Three merges, two events: the store ends with a = 2 and b = "x", while the second event
    // holds just a = 2 and does not repeat b.
    m_fx.module()->updateVars({{"a", 1}, {"b", "x"}});
    m_fx.module()->updateVars(QVariantMap());
    m_fx.module()->updateVars({{"a", 2}});
    // Each event carries its own merge only; an empty merge sends nothing.
    QCOMPARE(appEventBodies(), (QList<QVariant>{QVariantMap{{"a", 1}, {"b", "x"}}, QVariantMap{{"a", 2}}}));
    QCOMPARE(m_fx.module()->getVar(QStringLiteral("a")), QVariant(2));
    QCOMPARE(m_fx.module()->getVar(QStringLiteral("b")), QVariant("x"));
    QVERIFY(!m_fx.module()->getVar(QStringLiteral("none")).isValid());
    // The runtime's URL handling has seen every merge.
    const QVariantMap url = m_fx->bridge()->networking()->urlVars();
    QCOMPARE(url.value("a"), QVariant(2));
    QCOMPARE(url.value("b"), QVariant("x"));
}

// Merges made before the request are stored silently and then arrive as one body: early and second
// were merged separately but come together. The later merge is sent alone, without the keys
// delivered before it.
void tst_RNAppUtils::requestSendsWholeStore()
{
    m_fx.module()->updateVars({{"early", 1}});
    m_fx.module()->updateVars({{"second", 2}});
    QVERIFY(appEventBodies().isEmpty());
    requestVars();
    m_fx.module()->updateVars({{"late", 3}});
    QCOMPARE(appEventBodies(),
             (QList<QVariant>{QVariantMap{{"early", 1}, {"second", 2}}, QVariantMap{{"late", 3}}}));
}

void tst_RNAppUtils::profileMerges()
{
    // A profile set before the runtime starts is merged from the event loop.
    m_fx.reset();
    // The fixture was emptied first because init had already loaded a module; the profile has to
    // be in place before the next load to take the start-up path.
    WEXAProfileClient::instance()->setProfile({{"ip", "10.0.0.1"}});
    QVERIFY(m_fx.load(&wexa_load_module));
    // Holds only while the event loop has not run since the load, so nothing that processes events
    // may be put between the two lines.
    QVERIFY(!m_fx.module()->getVar(QStringLiteral("ip")).isValid());
    QVERIFY(WexaTestKit::waitFor([&] { return m_fx.module()->getVar(QStringLiteral("ip")).isValid(); }));
    QCOMPARE(m_fx.module()->getVar(QStringLiteral("ip")), QVariant("10.0.0.1"));

    requestVars();
    WEXAProfileClient::instance()->setProfile({{"ip", "10.0.0.2"}});
    WEXAProfileClient::instance()->setProfile(QVariantMap()); // an empty profile does nothing
    // Read without waiting: once the module is running, a changed profile is in the store when
    // setProfile returns. The value also shows that the empty profile did not erase the key.
    QCOMPARE(m_fx.module()->getVar(QStringLiteral("ip")), QVariant("10.0.0.2"));
    QCOMPARE(appEventBodies(),
             (QList<QVariant>{QVariantMap{{"ip", "10.0.0.1"}}, QVariantMap{{"ip", "10.0.0.2"}}}));
}

void tst_RNAppUtils::mergesFromManyThreads()
{
    // The script thread and the GUI thread merge at once; each merge makes
    // exactly one event and the store ends with every key.
    requestVars();
    const int n = 200;
    // Returns without waiting for the loop, which is what lets the two threads overlap. A blocking
    // call here would run the merges one thread after the other and test nothing about
    // concurrency.
    m_fx->runtime()->runOnJsThread([this, n] {
        for (int i = 0; i < n; ++i)
            m_fx.module()->updateVars({{QStringLiteral("js%1").arg(i), i}});
    });
    for (int i = 0; i < n; ++i) {
        m_fx.module()->updateVars({{QStringLiteral("gui%1").arg(i), i}});
        // A thread sees its own merge as soon as updateVars returns, whatever the other thread is
        // doing.
        QCOMPARE(m_fx.module()->getVar(QStringLiteral("gui%1").arg(i)), QVariant(i));
    }
    // The script thread merges in rising order, so once js199 is present the other 199 keys are
    // too.
    QVERIFY(WexaTestKit::waitFor([&] { return m_fx.module()->getVar(QStringLiteral("js%1").arg(n - 1)).isValid(); }));
    const QList<QVariant> bodies = appEventBodies();
    QCOMPARE(bodies.size(), 2 * n);
    // Merges of one thread keep their order.
    int lastJs = -1;
    for (const QVariant &b : bodies) {
        const QString key = b.toMap().firstKey();
        if (key.startsWith(QLatin1String("js"))) {
            // Each js body holds one key whose value is its index, so the values must run 0, 1, 2
            // and so on even with gui bodies in between. Starting lastJs at -1 makes 0 the first
            // accepted value.
            QCOMPARE(b.toMap().value(key).toInt(), lastJs + 1);
            lastJs = b.toMap().value(key).toInt();
        }
    }
}

void tst_RNAppUtils::encryptDecrypt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("hello classroom") << QStringLiteral("hello classroom");
    QTest::newRow("unicode") << QString::fromUtf8("Grüße, 老师") << QString::fromUtf8("Grüße, 老师");
    QString withZero = QStringLiteral("before");
    withZero += QChar(0);
    withZero += QStringLiteral("after");
    // The text has 12 characters, 6 + 1 + 5, and only the 6 before the zero come back.
    QTest::newRow("cut at the first zero byte") << withZero << QStringLiteral("before");
}

void tst_RNAppUtils::encryptDecrypt()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const WexaAnswer encrypted = m_fx.callAndWait("encrypt", {text, QStringLiteral("key 1")});
    QVERIFY(encrypted.answered);
    QCOMPARE(encrypted.args.size(), 1);
    const QString cipher = encrypted.args.first().toString();
    QVERIFY(!cipher.isEmpty());
    // The cipher text must be plain base64 on one line, with at most two padding signs, so that
    // scripts can pass it around as an ordinary string.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$")).match(cipher).hasMatch());
    const WexaAnswer decrypted = m_fx.callAndWait("decrypt", {cipher, QStringLiteral("key 1")});
    QCOMPARE(decrypted.args, QVariantList{expected});
}

void tst_RNAppUtils::decryptRefusesWrongKeyAndDamage()
{
    const QString cipher =
        m_fx.callAndWait("encrypt", {QStringLiteral("secret"), QStringLiteral("right")}).args.value(0).toString();
    QString damaged = cipher;
    // Swapping in another base64 letter keeps the text decodable, so the damage reaches the cipher
    // bytes instead of failing as bad base64. The A/B choice guarantees a real change: an 'A'
    // becomes 'B', anything else becomes 'A'.
    damaged[5] = damaged.at(5) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const QVariantList inputs[] = {
        {cipher, QStringLiteral("wrong")},
        {damaged, QStringLiteral("right")},
        {QStringLiteral("bm90IGEgY2lwaGVy"), QStringLiteral("right")},
        {QVariant(), QVariant()},
    };
    for (const QVariantList &args : inputs) {
        const WexaAnswer answer = m_fx.callAndWait("decrypt", args);
        QVERIFY(answer.answered);
        // A wrong key, a damaged text, a text that encrypt did not make and null arguments all
        // give the same answer, one empty text, so a script cannot tell them apart by it.
        QCOMPARE(answer.args, QVariantList{QString()});
    }
}

// libcrypto is loaded with the first encryption. A host whose library
// search path holds a libcrypto that cannot be loaded (an empty file, a copy
// cut short) answers empty texts and says so once, naming the library; a cut
// copy is refused before the dynamic linker maps it, which would end the
// host with SIGBUS.
void tst_RNAppUtils::encryptWithoutLibrary_data()
{
    QTest::addColumn<qint64>("bytes"); // of the copy put first on the search path; -1: none
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QString>("warning");
    const QStringList empty{QStringLiteral("encrypt: \"\""), QStringLiteral("decrypt: \"\"")};
    QTest::newRow("library found") << qint64(-1)
                                   << QStringList{QStringLiteral("encrypt: a cipher text"),
                                                  QStringLiteral("decrypt: \"secret\"")}
                                   << QString();
    QTest::newRow("empty file") << qint64(0) << empty << QStringLiteral(": file too short");
    // 1 << 20 bytes is 1 MiB, which keeps the start of the library but not its end. The file
    // therefore gets past the size check of the row above and has to be refused for being
    // incomplete.
    QTest::newRow("cut short") << qint64(1 << 20) << empty << QStringLiteral(": file cut short");
}

void tst_RNAppUtils::encryptWithoutLibrary()
{
    QFETCH(qint64, bytes);
    QFETCH(QStringList, out);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (bytes >= 0) {
        const QString library = voLibraryFile("libcrypto.so.3");
        QVERIFY(!library.isEmpty());
        QVERIFY(voWriteCutCopy(library, dir.filePath(QStringLiteral("libcrypto.so.3")), bytes));
        // Replaces any inherited value, so the cut copy is found ahead of the system's library.
        // With bytes at -1 the block is skipped and the host runs with the environment unchanged.
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path());
    }
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {"--load", "vomod", "--timeout", "60", QStringLiteral(SERVICES_SCRIPTS "/encrypt_answers.js")});
    QVERIFY(host.waitForFinished(90000));
    const QString stdOut = QString::fromUtf8(host.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(host.readAllStandardError());
    // A host killed by a signal such as SIGBUS reports CrashExit, so this is the check that the
    // cut library was never mapped.
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(stdOut + stdErr));
    QCOMPARE(stdOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts), out);
    const QStringList said = stdErr.split(QLatin1Char('\n')).filter(QStringLiteral("libcrypto"));
    if (warning.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(stdErr));
        return;
    }
    // One line although both encrypt and decrypt came back empty: the failed load is not reported
    // again by the second call.
    QCOMPARE(said.size(), 1);
    // Both values go into one arg call, which replaces the markers in a single pass, so a percent
    // sign in the folder's path cannot be taken for a marker. The result reads "cannot load
    // libcrypto.so.3: <folder>/libcrypto.so.3: file too short".
    const QString expected = QStringLiteral("cannot load libcrypto.so.3: %1%2").arg(dir.filePath("libcrypto.so.3"), warning);
    QVERIFY2(said.first().contains(expected), qPrintable(said.first()));
}

void tst_RNAppUtils::memoryBlocks()
{
    const QString block = m_fx.call("allocMemory", {64}).result.toString();
    QVERIFY(block.startsWith(QLatin1String("0x")));
    QVERIFY(ZUDString2Ptr(block));
    // Writes the full 64 bytes, so a block smaller than requested would show up under the address
    // sanitizer.
    std::memset(ZUDString2Ptr(block), 0x5a, 64);

    // Memory the module did not hand out is never freed: under the address
    // sanitizer a wrong free would end the test.
    void *foreign = wexa_malloc(16);
    const QVariantList refused[] = {{ZUDPtr2String(foreign)}, {QStringLiteral("0x10")}, {QStringLiteral("text")},
                                    {QVariant()}};
    for (const QVariantList &args : refused)
        QVERIFY(m_fx.call("freeMemory", args).ok);
    // Touches the block after the refused calls: had freeMemory released it, this write would be a
    // use after free. The test still owns the block and frees it itself.
    std::memset(foreign, 0, 16);
    wexa_free(foreign);

    // A block is freed once, however often the scripts ask.
    QVERIFY(m_fx.call("freeMemory", {block}).ok);
    QVERIFY(m_fx.call("freeMemory", {block}).ok);

    // A negative size gives the text of a null pointer instead of a block, along with one logged
    // warning.
    QCOMPARE(m_fx.call("allocMemory", {-1}).result.toString(), ZUDPtr2String(nullptr));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("apputils"), QStringLiteral("allocMemory invalid size: -1")), 1);
}

static int g_cacheHookRuns = 0;
static void countCacheClear(void *) { ++g_cacheHookRuns; }

void tst_RNAppUtils::clearCache()
{
    g_cacheHookRuns = 0;
    wexa_register_clear_cache(&countCacheClear, nullptr);
    m_fx.call("clearCache");
    // Unregistered before the comparisons, because a failing one returns early and would leave the
    // hook registered for the rest of the process.
    wexa_unregister_clear_cache(&countCacheClear, nullptr);
    QCOMPARE(g_cacheHookRuns, 1);
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("apputils"), QStringLiteral("1 cache cleared")), 1);
}

void tst_RNAppUtils::quitApp()
{
    bool guardFired = false;
    // The zero timer fires once exec is running; a quit requested before the loop starts would
    // have no effect and the test would hang until the guard.
    QTimer::singleShot(0, this, [this] { m_fx.call("quitApp"); });
    QTimer guard;
    guard.setSingleShot(true);
    // The guard ends the loop after 30 seconds with the same exit code 0 as a working quitApp, so
    // only guardFired tells the two apart.
    connect(&guard, &QTimer::timeout, this, [&] {
        guardFired = true;
        QCoreApplication::quit();
    });
    guard.start(30000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!guardFired);
}

QTEST_MAIN(tst_RNAppUtils)
#include "tst_rnapputils.moc"
