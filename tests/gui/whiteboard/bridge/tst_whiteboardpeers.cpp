// Runs the whiteboard peers example as two wexa-host processes linked by a
// local socket of this run, and checks that both boards end with the same
// items: the records each board reports, and the pictures --grab makes.
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "../../core/hostrun.h"

class tst_WhiteBoardPeers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void peersExample();
};

static bool isRed(const QColor &c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }
static bool isBlue(const QColor &c) { return c.blue() > 200 && c.red() < 80 && c.green() < 80; }
static bool isGreen(const QColor &c) { return c.green() > 120 && c.red() < 80 && c.blue() < 80; }

void tst_WhiteBoardPeers::peersExample()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString socketName = work.filePath(QStringLiteral("peers"));
    const QString script = QStringLiteral(VOGUI_EXAMPLES "/whiteboard-peers.js");
    const QString shots[2] = {work.filePath(QStringLiteral("listen")), work.filePath(QStringLiteral("connect"))};
    const QString roles[2] = {QStringLiteral("listen"), QStringLiteral("connect")};

    // The connecting side may start first: it tries again until the other
    // listens.
    QProcess processes[2];
    for (int i : {1, 0}) {
        startHost(processes[i], script, {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--grab"), shots[i]},
                  {roles[i], socketName});
    }
    const HostRun listener = finishHost(processes[0]);
    const HostRun connector = finishHost(processes[1]);
    QVERIFY2(listener.ok(), qPrintable(listener.all()));
    QVERIFY2(connector.ok(), qPrintable(connector.all()));

    // Each side's changes went out as its board's messages and came in as
    // the other's, in turn.
    const QStringList records = listener.linesStartingWith(QStringLiteral("record "));
    QCOMPARE(listener.out.mid(0, 7), (QStringList{
        QStringLiteral("put aside 2"), QStringLiteral("undo: sent add 2"), QStringLiteral("applied add 1"),
        QStringLiteral("applied delete 3"), QStringLiteral("applied add 3"), QStringLiteral("redo: sent delete 2"),
        QStringLiteral("undo: sent add 2")}));
    QCOMPARE(connector.out.mid(0, 7), (QStringList{
        QStringLiteral("put aside 1"), QStringLiteral("applied add 2"), QStringLiteral("undo: sent add 1"),
        QStringLiteral("clearAllItems: sent delete 3"), QStringLiteral("undo: sent add 3"),
        QStringLiteral("applied delete 2"), QStringLiteral("applied add 2")}));
    QCOMPARE(listener.out.size(), 7 + records.size() + 1);
    QCOMPARE(listener.out.last(), QStringLiteral("done"));
    QCOMPARE(connector.out.last(), QStringLiteral("done"));

    // The same records in the same order on both boards: the ellipse of user
    // 8 at the bottom (user 7's items were deleted and made again above it),
    // then the rectangle and the line of user 7.
    QCOMPARE(connector.linesStartingWith(QStringLiteral("record ")), records);
    QCOMPARE(records.size(), 3);
    QVERIFY(records.at(0).contains(QLatin1String("\"type\":6")) && records.at(0).contains(QLatin1String("\"uid\":8")));
    QVERIFY(records.at(1).contains(QLatin1String("\"type\":5")) && records.at(1).contains(QLatin1String("\"uid\":7")));
    QVERIFY(records.at(2).contains(QLatin1String("\"type\":2")) && records.at(2).contains(QLatin1String("\"x2\":1400")));

    // Both boards show the three items at half the design size: the red
    // rectangle's left edge, the blue line, the green ellipse's left end,
    // and nothing red where the ellipse is.
    for (const QString &folder : shots) {
        const QImage image = onlyPicture(folder);
        QCOMPARE(image.size(), QSize(800, 450));
        QVERIFY2(anyPixel(image, QRect(97, 145, 7, 10), isRed), qPrintable(folder));
        QVERIFY2(anyPixel(image, QRect(395, 296, 10, 8), isBlue), qPrintable(folder));
        QVERIFY2(anyPixel(image, QRect(446, 145, 8, 10), isGreen), qPrintable(folder));
        QVERIFY2(!anyPixel(image, QRect(500, 120, 60, 40), isRed), qPrintable(folder));
        QCOMPARE(image.pixelColor(400, 400), QColor(Qt::white));
    }
    QCOMPARE(onlyPicture(shots[0]), onlyPicture(shots[1]));
}

QTEST_MAIN(tst_WhiteBoardPeers)
#include "tst_whiteboardpeers.moc"
