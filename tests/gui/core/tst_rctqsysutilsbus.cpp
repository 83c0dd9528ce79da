// The session bus forms of the platform services, run under a bus of the
// test's own (dbus-run-session): a stand-in screen saver and file manager
// answer on a second connection from a thread of their own, since the
// utilities wait for the answer on the GUI thread.
#include "core/platform/vodbusservices_p.h"
#include "core/services/rctqsysutils.h"
#include "core/services/rctqsysutils_p.h"

#include <QtCore/QMutex>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtTest/QtTest>

// Drives the screen saver and file manager calls over a real session bus and checks what arrives
// at two fake services. initTestCase moves both fakes to a worker thread and exports the screen
// saver on a second connection named "services"; revealThroughBus adds the file manager to it for
// its own duration. The worker thread lets the fakes answer while the GUI thread blocks in a call.
// Their lists are the state shared between the threads. noService relies on revealThroughBus
// having withdrawn its service, and noBus uses a connection that never opened.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    mutable QMutex mutex;
    QStringList calls;
    // Raised before it is returned, so the first Inhibit hands out cookie 8.
    uint next = 7;

    int count()
    {
        QMutexLocker lock(&mutex);
        return calls.size();
    }
    QStringList takeCalls()
    {
        QMutexLocker lock(&mutex);
        // Reading and emptying happen under one lock, so a call arriving meanwhile lands in the
        // next batch instead of being lost.
        return std::exchange(calls, QStringList());
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        QMutexLocker lock(&mutex);
        calls.append(QStringLiteral("Inhibit %1 / %2").arg(application, reason));
        return ++next;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&mutex);
        calls.append(QStringLiteral("UnInhibit %1").arg(cookie));
    }
    void SimulateUserActivity()
    {
        QMutexLocker lock(&mutex);
        calls.append(QStringLiteral("SimulateUserActivity"));
    }
};

// Collects the URIs passed to ShowItems. The class info gives the interface name under which the
// exported slot is found.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QMutex mutex;
    QStringList shown;

public Q_SLOTS:
    // The unused second argument has to stay: the bus matches the call by its signature, a string
    // list followed by a string.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&mutex);
        shown += uris;
    }
};

class tst_RCTQSysUtilsBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keepScreenOnThroughBus();
    void revealThroughBus();
    void noService();
    void noBus();

private:
    QThread m_thread;
    FakeScreenSaver *m_saver = nullptr;
    FakeFileManager *m_files = nullptr;
};

void tst_RCTQSysUtilsBus::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    m_thread.start();
    m_saver = new FakeScreenSaver;
    m_files = new FakeFileManager;
    // Slots of an exported object run in the thread the object lives in, so the move comes before
    // the registration.
    m_saver->moveToThread(&m_thread);
    m_files->moveToThread(&m_thread);
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("services"));
    QVERIFY(service.isConnected());
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), m_saver,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
}

// The order matters: disconnecting stops new calls, then the thread ends, and only then are the
// fakes that lived in it deleted.
void tst_RCTQSysUtilsBus::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("services"));
    m_thread.quit();
    m_thread.wait();
    delete m_saver;
    delete m_files;
}

void tst_RCTQSysUtilsBus::keepScreenOnThroughBus()
{
    QVERIFY(RCTQSysUtils::setKeepScreenOn(true));
    // Asking again while the display is already held succeeds but must not send a second Inhibit;
    // the exact list below would show it.
    QVERIFY(RCTQSysUtils::setKeepScreenOn(true));
    // The activity note is not waited for: it may come after the inhibit.
    QTRY_COMPARE(m_saver->count(), 2);
    QStringList calls = m_saver->takeCalls();
    // Taken out by value, not by position, since the two calls may arrive in either order.
    QVERIFY(calls.removeOne(QStringLiteral("SimulateUserActivity")));
    QCOMPARE(calls, QStringList{QStringLiteral("Inhibit palvo classroom / palvo classroom")});
    QVERIFY(RCTQSysUtils::setKeepScreenOn(false));
    // Cookie 8 is the one Inhibit returned (7 + 1), so the hold is released with the service's own
    // number.
    QCOMPARE(m_saver->takeCalls(), QStringList{QStringLiteral("UnInhibit 8")});
    // Releasing when nothing is held still answers true and sends nothing.
    QVERIFY(RCTQSysUtils::setKeepScreenOn(false));
    QVERIFY(!voKeepScreenOnHeld());
    QCOMPARE(m_saver->takeCalls(), QStringList());
}

void tst_RCTQSysUtilsBus::revealThroughBus()
{
    // Looks up the connection opened in initTestCase by its name; no new one is made.
    QDBusConnection service(QStringLiteral("services"));
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), m_files,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lesson one.pdf"));
    QVERIFY(VoPlatform::fileReveal()->showItem(file));
    // The file itself is never created, only its path counts. Fully encoded, the space in the name
    // travels as %20.
    QCOMPARE(m_files->shown, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    QVERIFY(m_files->shown.first().endsWith(QLatin1String("lesson%20one.pdf")));
    // Withdrawn again so that noService, which runs next, finds the bus without a file manager.
    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

void tst_RCTQSysUtilsBus::noService()
{
    // A bus without a file manager: the reveal fails and says so.
    QVERIFY(!VoPlatform::fileReveal()->showItem(QStringLiteral("/tmp")));
}

void tst_RCTQSysUtilsBus::noBus()
{
    // No socket exists at this address, so the result is a connection object that is not
    // connected.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("none"));
    QVERIFY(!none.isConnected());
    VoDBusPowerInhibitor inhibitor(none);
    quint32 cookie = 0;
    QVERIFY(!inhibitor.inhibit(QStringLiteral("a"), QStringLiteral("b"), &cookie));
    // These two return nothing, so all the test can show is that they come back on a dead
    // connection.
    inhibitor.uninhibit(1);
    inhibitor.simulateUserActivity();
    VoDBusFileReveal reveal(none);
    QVERIFY(!reveal.showItem(QStringLiteral("/tmp")));
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

QTEST_MAIN(tst_RCTQSysUtilsBus)
#include "tst_rctqsysutilsbus.moc"
