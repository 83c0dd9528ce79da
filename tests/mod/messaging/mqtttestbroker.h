#ifndef MQTTTESTBROKER_H
#define MQTTTESTBROKER_H

// A mosquitto broker of the test's own on 127.0.0.1 (plain, TLS with a CA
// made at test time, or with a password file), the mosquitto command-line
// tools as peers, and a TCP relay whose connections the test can cut. All
// of it lives on the test's thread and stops when destroyed.

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <functional>

namespace MqttTest {

const int Wait = 60000;

inline quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

inline bool waitForPort(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Wait) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The broker's program: Debian installs it into /usr/sbin, which is not on
// a normal user's PATH.
inline QString mosquittoProgram()
{
    const QString name = QStringLiteral("mosquitto");
    QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return program.isEmpty() ? name : program;
}

inline bool runTool(const QString &program, const QStringList &arguments, const QString &dir = QString())
{
    QProcess process;
    if (!dir.isEmpty())
        process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(Wait) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

class Broker
{
public:
    enum Kind { Plain, Tls, Password };

    // Starts mosquitto; Tls adds a TLS listener (tlsPort) whose certificate
    // a fresh CA (caFile()) signed for localhost; Password refuses
    // anonymous users and knows user "alice" with password "s3cret-pw".
    bool start(Kind kind = Plain)
    {
        m_kind = kind;
        port = freePort();
        QString extra;
        if (kind == Tls) {
            tlsPort = freePort();
            if (!makeCertificates())
                return false;
            extra = QStringLiteral("listener %1 127.0.0.1\ncafile %2/ca.crt\ncertfile %2/server.crt\n"
                                   "keyfile %2/server.key\n")
                        .arg(tlsPort)
                        .arg(dir.path());
        }
        if (kind == Password) {
            if (!runTool(QStringLiteral("mosquitto_passwd"),
                         {"-c", "-b", dir.filePath("passwd"), "alice", "s3cret-pw"}))
                return false;
            extra = QStringLiteral("password_file %1\n").arg(dir.filePath("passwd"));
        }
        QFile conf(dir.filePath("mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        // Queues without limit: benchmarks and bursts lose nothing.
        conf.write(QStringLiteral("per_listener_settings false\nlistener %1 127.0.0.1\nallow_anonymous %2\n"
                                  "persistence false\nmax_queued_messages 0\nlog_dest stderr\nlog_type error\n"
                                  "user root\n")
                       .arg(port)
                       .arg(kind == Password ? "false" : "true")
                       .toUtf8());
        conf.write(extra.toUtf8());
        conf.close();
        return launch();
    }
    // Stops the broker as a crash would (its clients see the connection
    // go) and starts it again on the same ports.
    void stop()
    {
        process.kill();
        process.waitForFinished(Wait);
    }
    bool restart()
    {
        stop();
        return launch();
    }
    QString caFile() const { return dir.filePath("ca.crt"); }

    ~Broker() { stop(); }

    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    quint16 tlsPort = 0;

private:
    bool launch()
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(mosquittoProgram(), {QStringLiteral("-c"), dir.filePath("mosquitto.conf")});
        return process.waitForStarted(Wait) && waitForPort(port) && (tlsPort == 0 || waitForPort(tlsPort));
    }
    bool makeCertificates()
    {
        QFile ext(dir.filePath("san.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        ext.close();
        const QString openssl = QStringLiteral("openssl");
        return runTool(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
                                 "-keyout", "ca.key", "-out", "ca.crt"}, dir.path())
            && runTool(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                                 "server.key", "-out", "server.csr"}, dir.path())
            && runTool(openssl, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                 "-CAcreateserial", "-days", "2", "-extfile", ext.fileName(), "-out", "server.crt"},
                       dir.path());
    }
    Kind m_kind = Plain;
};

// One message as mosquitto_sub printed it.
struct Received
{
    QString topic;
    int qos = 0;
    bool retain = false;
    QByteArray payload;
};

// mosquitto_sub (MQTT 3.1) on one topic filter, ready once subscribed.
class Subscriber
{
public:
    bool start(quint16 port, const QString &topic, int qos = 2)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Line-buffered: mosquitto_sub leaves a pipe's buffering to stdio.
        m_process.start(QStringLiteral("stdbuf"),
                        {"-oL", "mosquitto_sub", "-V", "mqttv31", "-h", "127.0.0.1", "-p", QString::number(port), "-t", topic, "-q",
                         QString::number(qos), "-d", "-F", "MSG %t %q %r %x"});
        return m_process.waitForStarted(Wait) && QTest::qWaitFor([this] {
                   read();
                   return m_subscribed;
               }, Wait);
    }
    // Messages so far; waits until there are at least count.
    QList<Received> messages(int count = 0)
    {
        const bool enough = QTest::qWaitFor([&] {
            read();
            return m_messages.size() >= count;
        }, count > 0 ? Wait : 0);
        Q_UNUSED(enough); // the caller compares what came
        return m_messages;
    }
    ~Subscriber()
    {
        m_process.kill();
        m_process.waitForFinished(Wait);
    }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (line.startsWith("Client ")) {
                if (line.contains("received SUBACK"))
                    m_subscribed = true;
                continue;
            }
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 5 || parts.at(0) != "MSG")
                continue;
            m_messages.append({QString::fromUtf8(parts.at(1)), parts.at(2).toInt(), parts.at(3) == "1",
                               QByteArray::fromHex(parts.at(4))});
        }
    }
    QProcess m_process;
    QByteArray m_buffer;
    bool m_subscribed = false;
    QList<Received> m_messages;
};

// mosquitto_pub (MQTT 3.1) of one payload, given as bytes.
inline bool publish(quint16 port, const QString &topic, const QByteArray &payload, int qos = 1, bool retain = false)
{
    QTemporaryFile file;
    if (!file.open())
        return false;
    file.write(payload);
    file.flush();
    QStringList args{"-V", "mqttv31", "-h", "127.0.0.1", "-p", QString::number(port), "-t", topic, "-q",
                     QString::number(qos), "-f", file.fileName()};
    if (retain)
        args << "-r";
    return runTool(QStringLiteral("mosquitto_pub"), args);
}

// A TCP relay to a broker port; cut() drops every relayed connection at
// once, without any MQTT goodbye, as a lost network does. A tap sees what
// passes.
class Relay : public QObject
{
public:
    bool start(quint16 target)
    {
        m_target = target;
        connect(&m_server, &QTcpServer::newConnection, this, &Relay::accept);
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        port = m_server.serverPort();
        return true;
    }
    void cut()
    {
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
            if (socket)
                socket->abort();
        }
    }
    quint16 port = 0;
    // Sees the bytes of each relayed connection as they pass, in order:
    // client is the connection's socket on the client's side, fromClient
    // the direction.
    std::function<void(QTcpSocket *client, bool fromClient, const QByteArray &data)> tap;

private:
    QByteArray passing(QTcpSocket *client, bool fromClient, const QByteArray &data)
    {
        if (tap && !data.isEmpty())
            tap(client, fromClient, data);
        return data;
    }
    void accept()
    {
        while (QTcpSocket *inner = m_server.nextPendingConnection()) {
            auto *outer = new QTcpSocket(inner);
            outer->connectToHost(QHostAddress::LocalHost, m_target);
            connect(inner, &QIODevice::readyRead, outer, [this, inner, outer] {
                if (outer->state() == QAbstractSocket::ConnectedState)
                    outer->write(passing(inner, true, inner->readAll()));
            });
            connect(outer, &QAbstractSocket::connected, inner,
                    [this, inner, outer] { outer->write(passing(inner, true, inner->readAll())); });
            connect(outer, &QIODevice::readyRead, inner,
                    [this, inner, outer] { inner->write(passing(inner, false, outer->readAll())); });
            // A close on one side is passed on after what came before it.
            connect(inner, &QAbstractSocket::disconnected, outer,
                    [this, inner, outer] { pass(inner, outer, inner, true); });
            connect(outer, &QAbstractSocket::disconnected, inner,
                    [this, inner, outer] { pass(outer, inner, inner, false); });
            m_sockets << inner << outer;
        }
    }
    void pass(QTcpSocket *from, QTcpSocket *to, QTcpSocket *client, bool fromClient)
    {
        if (from->isOpen() && to->isOpen())
            to->write(passing(client, fromClient, from->readAll()));
        if (to->state() != QAbstractSocket::UnconnectedState)
            to->disconnectFromHost();
    }
    QTcpServer m_server;
    quint16 m_target = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace MqttTest

#endif // MQTTTESTBROKER_H
