// Memory of web socket frames: the runtime's WebSocketModule sends FRAMES
// text frames by socket id (as a whiteboard does, in flushes of 1000) to an
// echo server and takes every echo as a script event; beside it, a plain
// QWebSocket does the same. Prints the resident memory before and after,
// for scripts/bench-websocket.sh.
//
//   bench_websocket server          echo server on 127.0.0.1; prints "port N";
//                                   ends when its standard input closes
//   bench_websocket ours PORT FRAMES
//   bench_websocket qt PORT FRAMES
#include <wexa.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>
#include <QtWidgets/QApplication>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// Frames sent before waiting for their echoes: 2500 frames go out as 1000, 1000 and 500.
constexpr int FlushSize = 1000;

// Takes the number from the VmRSS line: "VmRSS:   5120 kB" loses its first six characters and the
// spaces, and the first word left is 5120. Returns -1 if the file can't be opened or has no such
// line.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A whiteboard pointer frame, different for each i.
QString frame(qint64 i)
{
    // The coordinates wrap but oid does not, which keeps frames distinct: i = 2000 gives cur
    // [400,200] and oid 2000.
    return QStringLiteral("42[\"wbmsg\", {\"data\":{\"cur\":[%1,%2],\"item\":[{\"oid\":%3,\"uid\":7}],\"uid\":7},"
                          "\"msg\":2,\"wid\":1}]")
        .arg(i % 1600).arg(i % 900).arg(i);
}

// Runs this thread's event loop in slices until done() holds. Without WaitForMoreEvents a slice
// returns at once when nothing is pending, so a change made on another thread is noticed without a
// wake-up. The timeout starts afresh with each call.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int runServer()
{
    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system choose a free port, which is printed below for the clients.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&server] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QWebSocket *s = server.nextPendingConnection()) {
            QObject::connect(s, &QWebSocket::textMessageReceived, s, [s](const QString &m) { s->sendTextMessage(m); });
            // The socket is still emitting its signal here, so deletion has to wait for the event
            // loop.
            QObject::connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        // Input is read and dropped, which keeps the notifier from firing again for the same
        // bytes; 0 means end of input.
        if (::read(0, buffer, sizeof buffer) <= 0) {
            // A closed input stays readable, so the notifier would keep firing until the loop
            // ended.
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    std::printf("port %d\n", int(server.serverPort()));
    // On a pipe the line would otherwise stay in the buffer while exec() runs, and the reader
    // would never learn the port.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// What reaches the scripts: counted, not kept.
class CountingSink : public WEXAScriptSink
{
public:
    // Atomic, so the waiting loops can read these whichever thread calls the sink.
    std::atomic<qint64> messages{0};
    std::atomic<bool> open{false};
    std::atomic<bool> ended{false};
    void invokeCallback(const QVariant &, const QVariantList &) override {}
    void moduleEvent(const QString &, const QString &name, const QVariant &) override
    {
        if (name == QLatin1String("websocketMessage"))
            ++messages;
        else if (name == QLatin1String("websocketOpen"))
            open = true;
        else
            ended = true;
    }
    void deviceEvent(const QString &, const QVariant &) override {}
    void appEvent(const QString &, const QVariant &) override {}
    void viewEvent(int, const QString &, const QVariantMap &) override {}
    void startApplication(int, const QString &, const QVariant &) override {}
};

void report(const char *side, qint64 frames, qint64 before, qint64 after, qint64 echoed, qint64 ms)
{
    std::printf("%s frames %lld rss_before_kb %lld rss_after_kb %lld growth_kb %lld echoed %lld ms %lld\n", side,
                (long long)frames, (long long)before, (long long)after, (long long)(after - before),
                (long long)echoed, (long long)ms);
}

int runOurs(const QUrl &url, qint64 frames)
{
    WEXARuntime runtime;
    CountingSink sink;
    runtime.setScriptSink(&sink);
    auto *module = qobject_cast<WebSocketModule *>(runtime.bridge()->findModule(&WebSocketModule::staticMetaObject));
    if (!module)
        return 1;
    // The last argument is the socket id, and the sends below must use the same one.
    runtime.runOnJsThreadAndWait([&] { module->connect(url.toString(), QVariantList(), QVariantMap(), 1); });
    // Waiting for either outcome lets a failed connection return without using up the timeout; the
    // second test tells the two apart.
    if (!waitUntil([&] { return sink.open.load() || sink.ended.load(); }) || !sink.open)
        return 1;
    // Measured with the connection open, so that growth leaves out the cost of setting it up.
    const qint64 before = residentKb();
    QElapsedTimer timer;
    timer.start();
    for (qint64 sent = 0; sent < frames;) {
        const qint64 n = qMin<qint64>(FlushSize, frames - sent);
        // The references to sent and n hold because this call returns only after the whole batch
        // has been handed over.
        runtime.runOnJsThreadAndWait([&] {
            for (qint64 i = sent; i < sent + n; ++i)
                module->sendTextMessage(frame(i), 1);
        });
        sent += n;
        // Both counts run from the start, so each batch must be fully echoed before the next one
        // goes out.
        if (!waitUntil([&] { return sink.messages.load() >= sent; }))
            return 1;
    }
    const qint64 ms = timer.elapsed();
    report("ours", frames, before, residentKb(), sink.messages, ms);
    // The sink is declared after the runtime and so destroyed before it.
    runtime.shutdown(); // forgets the sink
    return 0;
}

int runQt(const QUrl &url, qint64 frames)
{
    QWebSocket socket;
    // A plain integer is enough: the socket belongs to this thread, and its echoes are counted
    // while waitUntil processes events.
    qint64 echoed = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&echoed] { ++echoed; });
    socket.open(url);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return 1;
    const qint64 before = residentKb();
    QElapsedTimer timer;
    timer.start();
    for (qint64 sent = 0; sent < frames;) {
        const qint64 n = qMin<qint64>(FlushSize, frames - sent);
        for (qint64 i = sent; i < sent + n; ++i)
            socket.sendTextMessage(frame(i));
        sent += n;
        if (!waitUntil([&] { return echoed >= sent; }))
            return 1;
    }
    const qint64 ms = timer.elapsed();
    report("qt", frames, before, residentKb(), echoed, ms);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this must come first. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("server"))
        return runServer();
    if (args.size() != 4 || (args.at(1) != QLatin1String("ours") && args.at(1) != QLatin1String("qt"))) {
        std::fprintf(stderr, "usage: bench_websocket server | ours|qt PORT FRAMES\n");
        return 2;
    }
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/").arg(args.at(2)));
    const qint64 frames = args.at(3).toLongLong();
    return args.at(1) == QLatin1String("ours") ? runOurs(url, frames) : runQt(url, frames);
}
