// Runs the classroom example as two wexa-host processes, a teacher and a
// student in one room of the example's Socket.IO server on loopback, and
// checks that both boards end with the same records in the same order; and
// runs the README's own lines for it in a plain shell.
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <signal.h>

#include "../../core/hostrun.h"
#include "classroomserver.h"

class tst_WhiteBoardClassroom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classroomExample();
    void readmeLines();
};

void tst_WhiteBoardClassroom::classroomExample()
{
    QString why;
    ClassroomServer server;
    const int port = server.startExample(&why);
    if (port < 0)
        QSKIP(qPrintable(why));
    QVERIFY2(port > 0, qPrintable(why));

    const QString script = QStringLiteral(VOGUI_EXAMPLES "/whiteboard-classroom.js");
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QProcess processes[2];
    // The student may come first: the teacher starts when both are in.
    startHost(processes[1], script, {}, {url, QStringLiteral("room-1"), QStringLiteral("student")});
    startHost(processes[0], script, {}, {url, QStringLiteral("room-1"), QStringLiteral("teacher")});
    const HostRun teacher = finishHost(processes[0]);
    const HostRun student = finishHost(processes[1]);
    QVERIFY2(teacher.ok(), qPrintable(teacher.all()));
    QVERIFY2(student.ok(), qPrintable(student.all()));

    // Each side's changes went out through the server and came in as the
    // other's, in turn.
    QCOMPARE(teacher.out.mid(0, 8), (QStringList{
        QStringLiteral("put aside 2"), QStringLiteral("joined room-1"), QStringLiteral("undo: sent add 2"),
        QStringLiteral("applied add 1"), QStringLiteral("applied delete 3"), QStringLiteral("applied add 3"),
        QStringLiteral("redo: sent delete 2"), QStringLiteral("undo: sent add 2")}));
    QCOMPARE(student.out.mid(0, 8), (QStringList{
        QStringLiteral("put aside 1"), QStringLiteral("joined room-1"), QStringLiteral("applied add 2"),
        QStringLiteral("undo: sent add 1"), QStringLiteral("clearAllItems: sent delete 3"),
        QStringLiteral("undo: sent add 3"), QStringLiteral("applied delete 2"), QStringLiteral("applied add 2")}));
    QCOMPARE(teacher.out.last(), QStringLiteral("done"));
    QCOMPARE(student.out.last(), QStringLiteral("done"));

    // The same records in the same order: the student's ellipse at the
    // bottom, then the teacher's rectangle and line, made again above it.
    const QStringList records = teacher.linesStartingWith(QStringLiteral("record "));
    QCOMPARE(student.linesStartingWith(QStringLiteral("record ")), records);
    QCOMPARE(records.size(), 3);
    QVERIFY(records.at(0).contains(QLatin1String("\"type\":6")) && records.at(0).contains(QLatin1String("\"uid\":8")));
    QVERIFY(records.at(1).contains(QLatin1String("\"type\":5")) && records.at(1).contains(QLatin1String("\"uid\":7")));
    QVERIFY(records.at(2).contains(QLatin1String("\"type\":2")) && records.at(2).contains(QLatin1String("\"x2\":1400")));
    QVERIFY(server.stop());
}

// The README's indented block that holds marker, as one text.
static QString readmeBlock(const QString &marker)
{
    QFile file(QStringLiteral(VOGUI_EXAMPLES "/../README.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const auto code = [&lines](int i) { return i >= 0 && i < lines.size() && lines.at(i).startsWith(QLatin1String("    ")); };
    for (int i = 0; i < lines.size(); ++i) {
        if (!code(i) || !lines.at(i).contains(marker))
            continue;
        int first = i, last = i;
        while (code(first - 1))
            --first;
        while (code(last + 1))
            ++last;
        QStringList block;
        for (int j = first; j <= last; ++j)
            block.append(lines.at(j).mid(4));
        return block.join(QLatin1Char('\n'));
    }
    return QString();
}

// The README's lines for the server, a teacher and a student, pasted as they
// are into a non-interactive shell (its input closed, as from a script),
// from a checkout whose build/bin/wexa-host is this build's host. Only the
// port is changed, to a free one. Both sides end their lesson, and the
// lines leave no server behind.
void tst_WhiteBoardClassroom::readmeLines()
{
    QString why;
    if (ClassroomServer::python(&why) != QLatin1String("/usr/bin/python3"))
        QSKIP(qPrintable(QStringLiteral("the README's lines need /usr/bin/python3 with python3-socketio and "
                                        "python3-aiohttp: ") + why));
    QString lines = readmeBlock(QStringLiteral("whiteboard-classroom-server.py"));
    QVERIFY2(lines.contains(QLatin1String("8090")), qPrintable(lines));
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    lines.replace(QLatin1String("8090"), port);

    QTemporaryDir checkout;
    QVERIFY(checkout.isValid());
    QVERIFY(QDir(checkout.path()).mkpath(QStringLiteral("build/bin")));
    QVERIFY(QFile::link(QStringLiteral(VOGUI_EXAMPLES), checkout.filePath(QStringLiteral("examples"))));
    QVERIFY(QFile::link(QStringLiteral(VOGUI_HOST_PROGRAM), checkout.filePath(QStringLiteral("build/bin/wexa-host"))));

    // A session of its own, so that whatever the lines leave running can be
    // found and ended.
    QProcess shell;
    shell.setWorkingDirectory(checkout.path());
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.start(QStringLiteral("setsid"), {QStringLiteral("/bin/sh"), QStringLiteral("-c"), lines});
    QVERIFY(shell.waitForStarted());
    const qint64 session = shell.processId();
    const bool finished = shell.waitForFinished(90000);
    const QString output = QString::fromUtf8(shell.readAll());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port.toInt()));
    const bool serverLeft = client.waitForConnected(2000);
    ::kill(pid_t(-session), SIGKILL);
    shell.waitForFinished();

    QVERIFY2(finished, qPrintable(lines + QLatin1Char('\n') + output));
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0, qPrintable(output));
    const QStringList out = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(out.count(QStringLiteral("listening ") + port), 1);
    QCOMPARE(out.count(QStringLiteral("joined room-1")), 2);
    QCOMPARE(out.count(QStringLiteral("done")), 2);
    QCOMPARE(out.filter(QRegularExpression(QStringLiteral("^record "))).size(), 6);
    QVERIFY2(!serverLeft, "the lines left the server running");
}

QTEST_MAIN(tst_WhiteBoardClassroom)
#include "tst_whiteboardclassroom.moc"
