// Runs the classroom example as two wexa-host processes, a teacher and a
// student in one room of the example's Socket.IO server on loopback, and
// checks that both boards end with the same records in the same order.
#include <QtTest/QtTest>

#include "../../core/hostrun.h"
#include "classroomserver.h"

class tst_WhiteBoardClassroom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classroomExample();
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

QTEST_MAIN(tst_WhiteBoardClassroom)
#include "tst_whiteboardclassroom.moc"
