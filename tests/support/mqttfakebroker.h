#ifndef MQTTFAKEBROKER_H
#define MQTTFAKEBROKER_H

// A fake MQTT broker on 127.0.0.1 for the protocol tests: it accepts one
// client connection at a time and the test drives it packet by packet. The
// client and the fake broker share the test's thread: every wait keeps the
// event loop running. Written once here, with the connect handshake.

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

class MqttFakeBroker
{
public:
    static constexpr int Wait = 5000;

    MqttFakeBroker() { server.listen(QHostAddress::LocalHost, 0); }

    quint16 port() const { return server.serverPort(); }

    // The CONNACK that accepts a connection.
    static QByteArray connack() { return QByteArray::fromHex("20020000"); }

    // Takes the client's next connection (the one before it is dropped) and
    // reads its CONNECT packet: empty when none came in time.
    QByteArray acceptConnect()
    {
        m_buffer.clear();
        QTRY_LOOP_IMPL(server.hasPendingConnections(), Wait, 10);
        m_peer.reset(server.nextPendingConnection());
        return m_peer ? next() : QByteArray();
    }

    // The connect handshake: acceptConnect(), then the accepting CONNACK,
    // followed by more bytes when given. False when no CONNECT came.
    bool handshake(const QByteArray &after = QByteArray())
    {
        if (acceptConnect().isEmpty())
            return false;
        m_peer->write(connack() + after);
        return true;
    }

    // The current connection's socket (null before the first accept).
    QTcpSocket *peer() const { return m_peer.get(); }

    // The next whole packet the client sent on the current connection; empty
    // on time-out.
    QByteArray next()
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            m_buffer += m_peer->readAll();
            int length = 0, shift = 0, pos = 1;
            bool complete = false;
            while (pos < m_buffer.size() && pos <= 4) {
                const quint8 digit = quint8(m_buffer.at(pos++));
                length |= (digit & 0x7f) << shift;
                shift += 7;
                if (!(digit & 0x80)) {
                    complete = m_buffer.size() >= pos + length;
                    break;
                }
            }
            if (complete) {
                const QByteArray packet = m_buffer.left(pos + length);
                m_buffer.remove(0, pos + length);
                return packet;
            }
            if (timer.elapsed() > Wait)
                return QByteArray();
            QTest::qWait(10);
        }
    }

    QTcpServer server;

private:
    std::unique_ptr<QTcpSocket> m_peer;
    QByteArray m_buffer;
};

#endif // MQTTFAKEBROKER_H
