#include "pvupdate_p.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <wexahttp.h>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace {

// What the teardown did, in order.
QStringList g_teardown;
// Set by the dialog's stopInstall() and polled by FakeInstall::run() on the work thread, which is
// why it is atomic.
QAtomicInt g_stopRequested;

// Stands in for the update dialog: stopping asks the running installation
// to end.
class FakeDialog : public QWidget
{
    Q_OBJECT
public:
    ~FakeDialog() override { g_teardown << QStringLiteral("dialog deleted"); }
public Q_SLOTS:
    // Must stay a slot: QWidget declares no such function, so code holding the dialog by a base
    // type can reach it only by name through the meta-object.
    void stopInstall()
    {
        g_teardown << QStringLiteral("stop install");
        g_stopRequested.storeRelease(1);
    }
};

// An installation that runs on the work thread until it is asked to stop.
class FakeInstall : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // Blocks the work thread's event loop, so asking the thread to quit has no effect until
    // g_stopRequested is set. A teardown that ended the thread before stopping the installation
    // would therefore never see it finish.
    void run()
    {
        running.storeRelease(1);
        while (!g_stopRequested.loadAcquire())
            QThread::msleep(1);
    }
public:
    // Tells the main thread that run() has really been entered, not merely queued.
    QAtomicInt running;
};

void writeConfig(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body);
}

} // namespace

// Qt Test calls the private slots in the order they are declared, so moving one can break another:
// lazyObjects() needs to come before workThreadStartsOnce(), because it expects no thread and no
// dialog yet.
class tst_PvUpdate : public QObject
{
    Q_OBJECT
public:
    explicit tst_PvUpdate(PvUpdate *app) : m_app(app) {}

private Q_SLOTS:
    void identity();
    void defaultsWithoutConfig();
    void readConfig_data();
    void readConfig();
    void emptyLocaleKeepsSystemLocale();
    void options();
    void installCode();
    void downloadFilePath();
    void lazyObjects();
    void workThreadStartsOnce();
    void stopProcess();

private:
    PvUpdate *m_app;
    QTemporaryDir m_tmp;
};

void tst_PvUpdate::identity()
{
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("vantrel"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("vantrel"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
    QCOMPARE(QCoreApplication::organizationDomain(), QStringLiteral("vantrel.com"));
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    QVERIFY(qobject_cast<PvUpdate *>(QCoreApplication::instance()));
}

// Relies on the state left by construction, so it has to run before readConfig() changes the same
// globals.
void tst_PvUpdate::defaultsWithoutConfig()
{
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + "/config.ini"));
    PvUpdatePrivate *d = PvUpdatePrivate::get(m_app);
    QCOMPARE(d->locale, QStringLiteral("zh_CN"));
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QCOMPARE(wexa_enable_debug, 0);
    QCOMPARE(wexa_log_level, 2);
    QCOMPARE(wexa_log_webrtc, 1);
    QCOMPARE(g_logVerbose, 1);
    // The private object's own thread ended at once.
    QVERIFY(d->wait(5000));
}

// Each row gives a file body and the values expected after reading it. An empty body means that no
// file is written at all.
void tst_PvUpdate::readConfig_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("debug");
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<int>("webrtc");
    QTest::addColumn<int>("verbose");

    QTest::addColumn<QString>("domain");

    const QString maker = QStringLiteral("vantrel.com");
    QTest::newRow("missing file") << QByteArray() << "zh_CN" << 0 << 2 << 1 << 1 << maker;
    QTest::newRow("other group only")
            << QByteArray("[other]\nlocale=de_DE\nlog_level=4\norganization_domain=x.org\n")
            << "zh_CN" << 0 << 2 << 1 << 1 << maker;
    QTest::newRow("all keys")
            << QByteArray("[application]\nlocale=de_DE\ndebug=1\nlog_level=4\nlog_webrtc=0\n"
                          "log_verbose=0\norganization_domain=school.example.org\n")
            << "de_DE" << 1 << 4 << 0 << 0 << "school.example.org";
    // A key that is present but not numeric gives 0, not the default: log_level=high yields 0,
    // whereas a missing log_level yields 2. An empty log_verbose also counts as present and yields
    // 0 instead of 1.
    QTest::newRow("not numbers")
            << QByteArray("[application]\ndebug=yes\nlog_level=high\nlog_webrtc=x\nlog_verbose=\n")
            << "zh_CN" << 0 << 0 << 0 << 0 << maker;
    QTest::newRow("some keys")
            << QByteArray("[application]\nlog_level=0\n") << "zh_CN" << 0 << 0 << 1 << 1 << maker;
    // An empty domain falls back to the default, unlike an empty locale, which is kept as empty.
    QTest::newRow("empty domain")
            << QByteArray("[application]\norganization_domain=\n") << "zh_CN" << 0 << 2 << 1 << 1 << maker;
}

void tst_PvUpdate::readConfig()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, locale);
    QFETCH(int, debug);
    QFETCH(int, logLevel);
    QFETCH(int, webrtc);
    QFETCH(int, verbose);
    QFETCH(QString, domain);

    const QString path = m_tmp.filePath(QStringLiteral("config.ini"));
    // The directory is shared by all rows, so the previous row's file has to go or the missing
    // file row would read it.
    QFile::remove(path);
    if (!body.isEmpty())
        writeConfig(path, body);
    const QByteArray before = body.isEmpty() ? QByteArray() : body;

    PvUpdatePrivate *d = PvUpdatePrivate::get(m_app);
    d->readConfig(path);
    QCOMPARE(d->locale, locale);
    QCOMPARE(QLocale().name(), locale);
    QCOMPARE(wexa_enable_debug, debug);
    QCOMPARE(wexa_log_level, logLevel);
    QCOMPARE(wexa_log_webrtc, webrtc);
    QCOMPARE(g_logVerbose, verbose);
    QCOMPARE(QCoreApplication::organizationDomain(), domain);

    // The file is only read.
    if (body.isEmpty()) {
        QVERIFY(!QFile::exists(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    // Reading a file that does not exist puts the defaults back, so no row's values leak into the
    // next row or test.
    d->readConfig(m_tmp.filePath(QStringLiteral("none.ini")));
}

void tst_PvUpdate::emptyLocaleKeepsSystemLocale()
{
    PvUpdatePrivate *d = PvUpdatePrivate::get(m_app);
    // Earlier reads left zh_CN as the default locale. Resetting it first makes the last check show
    // that an empty locale leaves the system's choice alone.
    QLocale::setDefault(QLocale::system());
    const QString system = QLocale().name();
    const QString path = m_tmp.filePath(QStringLiteral("empty-locale.ini"));
    writeConfig(path, "[application]\nlocale=\n");
    d->readConfig(path);
    QCOMPARE(d->locale, QString());
    QCOMPARE(QLocale().name(), system);
}

void tst_PvUpdate::options()
{
    PvUpdatePrivate *d = PvUpdatePrivate::get(m_app);
    QVERIFY(!m_app->silent() && !m_app->autoRun() && !m_app->elevated() && !d->install);
    QVERIFY(!d->started);
    m_app->setSilent(true);
    m_app->setAutoRun(true);
    m_app->setElevated(true);
    m_app->setInstall(true);
    m_app->setAppVer(QStringLiteral("2.1.0"));
    m_app->setUpdateUrl(QStringLiteral("http://127.0.0.1:1/info"));
    m_app->setLogFile(QStringLiteral("x.log"));
    QVERIFY(m_app->silent() && m_app->autoRun() && m_app->elevated() && d->install);
    QCOMPARE(m_app->appVer(), QStringLiteral("2.1.0"));
    QCOMPARE(m_app->updateUrl(), QStringLiteral("http://127.0.0.1:1/info"));
    QCOMPARE(d->logFile, QStringLiteral("x.log"));
    m_app->setSilent(false);
    QVERIFY(!m_app->silent());

    // A later start is ignored while no update runs.
    m_app->emitRunApp({QStringLiteral("pvupdate")});
    QVERIFY(!m_app->silent());
}

void tst_PvUpdate::installCode()
{
    // Zero lies outside the 1 to 100 range and is the value before the first request. The first
    // call picks the code and later calls return the same one.
    QCOMPARE(PvUpdatePrivate::get(m_app)->installCode, 0);
    const int code = m_app->installCode();
    QVERIFY2(code >= 1 && code <= 100, QByteArray::number(code));
    QCOMPARE(m_app->installCode(), code);
    QCOMPARE(m_app->installCode(), code);
}

void tst_PvUpdate::downloadFilePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(data.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    QDir(data).removeRecursively();

    const QString folder = m_app->downloadFilePath(QString());
    QCOMPARE(folder, QDir(data).absoluteFilePath(QStringLiteral("update")));
    QVERIFY(QFileInfo(folder).isDir());

    // Removing the tree again shows that asking for a file name also creates the folder, while the
    // file itself is not created.
    QDir(data).removeRecursively();
    const QString profile = m_app->downloadFilePath(QStringLiteral("profile"));
    QCOMPARE(profile, folder + QStringLiteral("/profile"));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFile::exists(profile));

    QCOMPARE(m_app->downloadFilePath(QStringLiteral("/abs/pkg.zip")), QStringLiteral("/abs/pkg.zip"));

    // A plain file where the folder belongs: no path.
    QDir(data).removeRecursively();
    QVERIFY(QDir().mkpath(data));
    QFile blocker(data + QStringLiteral("/update"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Must be set up before the call that logs the warning; the test also fails if the message
    // never arrives.
    QTest::ignoreMessage(QtWarningMsg, "can not make update directory");
    QCOMPARE(m_app->downloadFilePath(QStringLiteral("profile")), QString());
    // Clears the way for stopProcess(), which asks for the folder again.
    QVERIFY(blocker.remove());
}

void tst_PvUpdate::lazyObjects()
{
    PvUpdatePrivate *d = PvUpdatePrivate::get(m_app);
    QVERIFY(!d->workThread);
    QVERIFY(!d->networkManager);
    QVERIFY(!d->dialog);
    WEXAHttpClient *manager = m_app->networkManager();
    QVERIFY(manager);
    QCOMPARE(m_app->networkManager(), manager);
    QCOMPARE(manager->thread(), QThread::currentThread());
    // With no parent, the manager is not deleted along with another object, so its destruction is
    // recorded here for the teardown check.
    QVERIFY(!manager->parent());
    QObject::connect(manager, &QObject::destroyed,
                     [] { g_teardown << QStringLiteral("network deleted"); });
}

void tst_PvUpdate::workThreadStartsOnce()
{
    QThread *thread = m_app->workThread();
    QVERIFY(thread);
    QVERIFY(thread->isRunning());
    QCOMPARE(m_app->workThread(), thread);
    QVERIFY(thread != QThread::currentThread());
    // The thread object belongs to the main thread, so an automatic connection would queue this
    // entry there and record it late or not at all. The direct connection appends it from the
    // ending thread itself.
    QObject::connect(thread, &QThread::finished, thread,
                     [] { g_teardown << QStringLiteral("work thread finished"); },
                     Qt::DirectConnection);

    // An installation under way when the program ends.
    FakeInstall *install = new FakeInstall;
    install->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, install, &QObject::deleteLater);
    QMetaObject::invokeMethod(install, "run", Qt::QueuedConnection);
    // Waits until the loop is occupying the thread, so that teardown meets an installation in
    // progress and not one still queued.
    QTRY_VERIFY(install->running.loadAcquire());

    PvUpdatePrivate::get(m_app)->dialog = new FakeDialog;
}

// Runs while the fake installation is still looping, and checks that neither a name nor an empty
// string disturbs the download folder or the work thread.
void tst_PvUpdate::stopProcess()
{
    const QString data = m_app->downloadFilePath(QString());
    m_app->stopProcess(QStringLiteral("vantrel"));
    m_app->stopProcess(QString());
    QCOMPARE(m_app->downloadFilePath(QString()), data);
    QVERIFY(m_app->workThread()->isRunning());
}

int main(int argc, char **argv)
{
    // Declared outside the block below so that the directory outlives the application. The
    // variables are set before construction so that no data path resolves to the user's real
    // folders.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("share")).toUtf8());
    qputenv("WEXA_DATA_DIR", home.filePath(QStringLiteral("wexa")).toUtf8());

    int status = 0;
    {
        PvUpdate *app = new PvUpdate(argc, argv);
        QTEST_DISABLE_KEYPAD_NAVIGATION
        tst_PvUpdate test(app);
        status = QTest::qExec(&test, argc, argv);
        // Deleted explicitly, before the comparison, because this is the step that fills most of
        // g_teardown.
        delete app;
    }

    // The installation is asked to stop before its thread is ended; the
    // dialog and the network manager go after the thread.
    const QStringList expected = {QStringLiteral("stop install"),
                                  QStringLiteral("work thread finished"),
                                  QStringLiteral("dialog deleted"),
                                  QStringLiteral("network deleted")};
    // A wrong order returns 1 even when every slot passed. Selecting single tests on the command
    // line also ends here, since lazyObjects() and workThreadStartsOnce() install the recorders.
    if (g_teardown != expected) {
        std::fprintf(stderr, "FAIL: teardown order: %s\n",
                     qPrintable(g_teardown.join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("PASS: teardown order\n");
    return status;
}

#include "tst_pvupdate.moc"
