// Text from a peer that begins with a byte order mark (U+FEFF, the bytes
// EF BB BF) through wexa-host: the script gets the mark as the text's first
// character, as browsers and Node give it, and sends it back as it came.
#include <wexatestrawwebsocketserver.h>

#include <QtCore/QProcess>
#include <QtTest/QtTest>

class tst_WexaHostMark : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void webSocketText();
};

// Before, the script read "x" (length 1) and sent one byte back; the close
// reason lost its mark the same way.
void tst_WexaHostMark::webSocketText()
{
    using Raw = WexaTestRawWebSocketServer;
    Raw server;
    server.setAfterHandshake(Raw::frame(0x81, "\xef\xbb\xbfx"));
    server.setOnMessage(Raw::frame(0x88, Raw::closePayload(4001, "\xef\xbb\xbf" "bye")));
    QVERIFY(server.listen());
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {QStringLiteral("--timeout"), QStringLiteral("60"), QStringLiteral(WEXA_HOST_SCRIPTS "/mark.js"),
                server.url().toString()});
    // The server answers on this thread: its events run while the host does.
    // Bounded far beyond a run on a loaded machine: only a hang ends it.
    if (!QTest::qWaitFor([&host] { return host.state() == QProcess::NotRunning; }, 120000)) {
        host.kill();
        host.waitForFinished();
        QFAIL("wexa-host did not end");
    }
    const QString err = QString::fromUtf8(host.readAllStandardError());
    const QStringList out = QString::fromUtf8(host.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(err));
    const QStringList want{QStringLiteral("message \\ufeffx 2"), QStringLiteral("close 4001 \\ufeffbye 4")};
    QCOMPARE(out, want);
    QCOMPARE(server.messages(), QList<QByteArray>{QByteArray("\xef\xbb\xbfx")});
}

QTEST_GUILESS_MAIN(tst_WexaHostMark)
#include "tst_wexahostmark.moc"
