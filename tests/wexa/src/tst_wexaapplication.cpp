#include <wexaapplication.h>
#include <wexalog.h>

#include <votestsmalldisk.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDataStream>
#include <QtCore/QLockFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Started as a child of the test: a second instance that reports what it
// learned of the first, then ends.
static int runChild(int argc, char **argv, const QString &key)
{
    WEXAApplication app(argc, argv);
    const bool first = app.setUniqueKey(key);
    printf("first=%d running=%d pid=%lld\n", int(first), int(app.isRunning()), (long long)app.runningPid());
    return 0;
}

namespace {

// The runtime's warnings, as the log function receives them.
QStringList g_warnings;

int captureLog(int level, const char *tag, const char *msg)
{
    if (level == 2)
        g_warnings << QString::fromUtf8(tag) + QLatin1String(": ") + QString::fromUtf8(msg);
    return 1;
}

// The local socket of the first instance for key in the runtime folder.
QString serverName(const QString &key)
{
    const QByteArray id = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("wexa-") + QString::fromLatin1(id));
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A message as a later start frames it: its size, then its bytes.
QByteArray framed(const QByteArray &payload)
{
    return be32(quint32(payload.size())) + payload;
}

QByteArray listOf(const QStringList &args)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << args;
    return bytes;
}

// A connection of a peer that is no later start: a plain local socket,
// without Qt, which never blocks the event loop the first instance runs in.
int rawConnect(const QString &name, bool blocking)
{
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    // A full backlog: the first instance takes the waiting ones as the
    // event loop runs.
    while (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN || clock.elapsed() > 30000) {
            ::close(fd);
            return -1;
        }
        QTest::qWait(5);
    }
    return fd;
}

// True once the other end has closed the connection at fd (non-blocking).
bool closedByPeer(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

} // namespace

class tst_WexaApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void secondStartHandsOver();
    void messages_data();
    void messages();
    void silentPeer_data();
    void silentPeer();
    void manyPeers();
    void endlessPeer_data();
    void endlessPeer();
    void hostileFirstInstance();
    void lockThatCannotBeMade();

private:
    // Starts a later start of this program for key; its output is what it
    // learned.
    QByteArray laterStart(const QString &key, const QStringList &args = QStringList());

    WEXAApplication *m_app = nullptr;
    QString m_key;
    QString m_server;
};

void tst_WexaApplication::initTestCase()
{
    m_app = qobject_cast<WEXAApplication *>(qApp);
    QVERIFY(m_app);
    m_key = QStringLiteral("tst-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(m_app->setUniqueKey(m_key));
    QVERIFY(!m_app->isRunning());
    m_server = serverName(m_key);
    QVERIFY(QFileInfo::exists(m_server));
    wexa_setlogfunc(&captureLog);
}

void tst_WexaApplication::init()
{
    g_warnings.clear();
}

QByteArray tst_WexaApplication::laterStart(const QString &key, const QStringList &args)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WEXA_APP_CHILD_KEY"), key);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), args);
    // The event loop runs meanwhile: this process is the first instance.
    QElapsedTimer clock;
    clock.start();
    while (child.state() != QProcess::NotRunning && clock.elapsed() < 30000)
        QTest::qWait(10);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return QByteArray("did not end");
    }
    return child.readAllStandardOutput();
}

void tst_WexaApplication::secondStartHandsOver()
{
    QSignalSpy runApp(m_app, &WEXAApplication::runApp);
    const QByteArray out = laterStart(m_key, {QStringLiteral("--extra"), QStringLiteral("arg")});
    QVERIFY2(out.contains("first=0 running=1"), out.constData());
    QVERIFY2(out.contains("pid=" + QByteArray::number(QCoreApplication::applicationPid())), out.constData());
    QCOMPARE(runApp.count(), 1);
    const QStringList args = runApp.first().first().toStringList();
    QVERIFY(args.contains(QStringLiteral("--extra")));
    QVERIFY(args.contains(QStringLiteral("arg")));
}

void tst_WexaApplication::messages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QStringList>("args");
    const QStringList none;
    QTest::newRow("arguments") << framed(listOf({"pvupdate", "--silent"})) << true
                               << QStringList{"pvupdate", "--silent"};
    QTest::newRow("an empty list") << framed(listOf({})) << true << none;
    QTest::newRow("a null text") << framed(listOf({QString(), "a"})) << true << QStringList{QString(), "a"};
    // One text that fills the largest message a later start may send.
    const QString longest(int((1024 * 1024 - 8) / 2), QLatin1Char('x'));
    QTest::newRow("the largest message") << framed(listOf({longest})) << true << QStringList{longest};
    QTest::newRow("a list of 0x7fffffff items") << framed(be32(0x7fffffff)) << false << none;
    QTest::newRow("a list of 0xffffffff items") << framed(be32(0xffffffff)) << false << none;
    QTest::newRow("a list of more items than bytes") << framed(be32(3) + be32(0) + be32(0)) << false << none;
    QTest::newRow("a text of 0x7ffffffe bytes") << framed(be32(1) + be32(0x7ffffffe) + QByteArray("\0A", 2))
                                                << false << none;
    QTest::newRow("a text of an odd size") << framed(be32(1) + be32(3) + "abc") << false << none;
    QTest::newRow("a list cut short") << framed(be32(2) + be32(2) + QByteArray("\0A", 2)) << false << none;
    QTest::newRow("bytes left over") << framed(listOf({"a"}) + "xx") << false << none;
    QTest::newRow("no list") << framed(QByteArray("ab")) << false << none;
    QTest::newRow("a message larger than a command line") << be32(1024 * 1024 + 1) + listOf({"a"}) << false
                                                           << none;
    QTest::newRow("a message of 4 GiB") << be32(0xfffffffe) + listOf({"a"}) << false << none;
    QTest::newRow("a null message") << be32(0xffffffff) << false << none;
}

// A message is answered with the process id and handed over whole, or
// refused: the connection is closed with a warning, nothing is handed over
// and nothing made that its bytes cannot hold. The first instance serves
// the next start either way.
void tst_WexaApplication::messages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answered);
    QFETCH(QStringList, args);
    QSignalSpy runApp(m_app, &WEXAApplication::runApp);
    QLocalSocket peer;
    QByteArray received;
    connect(&peer, &QLocalSocket::readyRead, this, [&] { received += peer.readAll(); });
    peer.connectToServer(m_server);
    QVERIFY(peer.waitForConnected(10000));
    peer.write(bytes);
    // The first instance closes the connection after its answer, or when
    // it refuses the message.
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QLocalSocket::UnconnectedState, 30000);
    received += peer.readAll();
    if (answered) {
        QCOMPARE(received, framed(QByteArray::number(QCoreApplication::applicationPid())));
        QCOMPARE(runApp.count(), 1);
        QCOMPARE(runApp.first().first().toStringList(), args);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(received, QByteArray());
        QCOMPARE(runApp.count(), 0);
        QCOMPARE(g_warnings.size(), 1);
        QVERIFY2(g_warnings.first().startsWith(QLatin1String("app: single-instance server: a message ")),
                 qPrintable(g_warnings.first()));
    }
    const QByteArray out = laterStart(m_key);
    QVERIFY2(out.contains("first=0 running=1 pid=" + QByteArray::number(QCoreApplication::applicationPid())),
             out.constData());
}

void tst_WexaApplication::silentPeer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing sent") << QByteArray();
    QTest::newRow("part of a size") << QByteArray("\0\0", 2);
    QTest::newRow("part of a message") << be32(100) + "abc";
}

// A peer that connects and does not bring a message whole is closed once
// a later start would have given up waiting.
void tst_WexaApplication::silentPeer()
{
    QFETCH(QByteArray, bytes);
    QSignalSpy runApp(m_app, &WEXAApplication::runApp);
    QLocalSocket peer;
    peer.connectToServer(m_server);
    QVERIFY(peer.waitForConnected(10000));
    peer.write(bytes);
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QLocalSocket::UnconnectedState, 30000);
    QCOMPARE(runApp.count(), 0);
    QCOMPARE(g_warnings, QStringList{"app: single-instance server: no message whole in time; the connection is closed"});
}

// Peers by the hundred that connect and send nothing hold no more than a
// few of the first instance's descriptors, and not for long.
void tst_WexaApplication::manyPeers()
{
    const int before = openDescriptors();
    const int count = 100;
    QVector<int> peers;
    for (int i = 0; i < count; ++i) {
        const int fd = rawConnect(m_server, false);
        QVERIFY(fd >= 0);
        peers << fd;
    }
    const auto closed = [&] {
        int n = 0;
        for (int fd : peers)
            n += closedByPeer(fd) ? 1 : 0;
        return n;
    };
    // All but the few served at once are closed as they come ...
    QTRY_VERIFY_WITH_TIMEOUT(closed() >= count - 8, 30000);
    // ... and those once their time is up.
    QTRY_COMPARE_WITH_TIMEOUT(closed(), count, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(openDescriptors() <= before + count, 10000);
    for (int fd : peers)
        ::close(fd);
    const QByteArray out = laterStart(m_key);
    QVERIFY2(out.contains("first=0 running=1 pid=" + QByteArray::number(QCoreApplication::applicationPid())),
             out.constData());
}

void tst_WexaApplication::endlessPeer_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("a size of 4 GiB") << be32(0xfffffffe);
    QTest::newRow("a size of 1 MiB, then bytes without end") << be32(1024 * 1024);
}

// A peer that sends without end is read no further than one message can
// reach and then closed: the first instance holds no more of it.
void tst_WexaApplication::endlessPeer()
{
    QFETCH(QByteArray, head);
    const int fd = rawConnect(m_server, true);
    QVERIFY(fd >= 0);
    const timeval timeout = {0, 200000};
    QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)), 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> cut{false};
    std::atomic<qint64> sent{0};
    // The size first, then bytes that hold no list, until the connection
    // is closed (or the test gives up).
    std::thread writer([&] {
        const QByteArray data(64 * 1024, '\xff');
        qint64 headLeft = head.size();
        while (!stop) {
            const char *from = headLeft > 0 ? head.constData() + head.size() - headLeft : data.constData();
            const size_t size = size_t(headLeft > 0 ? headLeft : data.size());
            const ssize_t n = ::send(fd, from, size, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0) {
                cut = true;
                return;
            }
            sent += n;
            headLeft = qMax<qint64>(0, headLeft - n);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(cut, 30000);
    stop = true;
    writer.join();
    ::close(fd);
    // One message's bytes and what the system buffers on the way.
    QVERIFY2(sent < 16 * 1024 * 1024, qPrintable(QString::number(sent)));
    QCOMPARE(g_warnings.size(), 1);
    const QByteArray out = laterStart(m_key);
    QVERIFY2(out.contains("first=0 running=1 pid=" + QByteArray::number(QCoreApplication::applicationPid())),
             out.constData());
}

// A later start reads the first instance's answer with the same bounds: a
// process that holds the lock's name and answers without end is read no
// further than an answer reaches; the process id then comes from the lock.
void tst_WexaApplication::hostileFirstInstance()
{
    const QString key = QStringLiteral("tst-hostile-%1").arg(QCoreApplication::applicationPid());
    const QString name = serverName(key);
    QLockFile lock(name + QStringLiteral(".lock"));
    QVERIFY(lock.tryLock(0));
    QLocalServer hostile;
    QLocalServer::removeServer(name);
    QVERIFY(hostile.listen(name));
    qint64 taken = 0;
    const QByteArray answer = be32(0xfffffffe) + QByteArray(64 * 1024 * 1024, '7');
    connect(&hostile, &QLocalServer::newConnection, this, [&] {
        QLocalSocket *socket = hostile.nextPendingConnection();
        connect(socket, &QLocalSocket::bytesWritten, this, [&](qint64 n) { taken += n; });
        socket->write(answer);
    });
    const QByteArray out = laterStart(key);
    QVERIFY2(out.contains("first=0 running=1 pid=" + QByteArray::number(QCoreApplication::applicationPid())),
             out.constData());
    // What the system buffers on the way, not the answer's 64 MiB.
    QVERIFY2(taken < 16 * 1024 * 1024, qPrintable(QString::number(taken)));
}

// A runtime folder that takes no lock file (full) is no other instance:
// the start is not the first, nothing is known to run, and the warning
// says why.
void tst_WexaApplication::lockThatCannotBeMade()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const VoTest::SmallDisk disk(runtime);
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (not root)");
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    {
        QFile filler(runtime + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WEXA_APP_CHILD_KEY"), QStringLiteral("tst-full-%1").arg(QCoreApplication::applicationPid()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(out.contains("first=0 running=0 pid=0"), out.constData());
    QVERIFY2(err.contains(".lock: No space left on device"), err.constData());
    QCOMPARE(QDir(runtime).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("WEXA_APP_CHILD_KEY"))
        return runChild(argc, argv, qEnvironmentVariable("WEXA_APP_CHILD_KEY"));
    // A runtime folder of the test's own (0700, as the system makes one):
    // its children find the first instance there.
    QTemporaryDir runtime;
    if (!runtime.isValid())
        return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    WEXAApplication app(argc, argv);
    tst_WexaApplication tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_wexaapplication.moc"
