// Runs the containers example through wexa-host and looks at the picture
// that --grab makes of its window; a script hears the pages that stacked and
// tab widgets show as their pages go in, and the page it chooses right after
// putting them in is the page shown.
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "../core/hostrun.h"

class tst_ContainersHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void containersExample();
    void pagesAtInsertion();
    void pageChosenAfterPages();
};

void tst_ContainersHost::containersExample()
{
    QTemporaryDir shots;
    QVERIFY(shots.isValid());
    const HostRun run =
        runHost(QStringLiteral(VOGUI_EXAMPLES "/containers.js"), {QStringLiteral("--grab"), shots.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    const QStringList expected{
        QStringLiteral("built 16 views"),
        // The first page, made current as it went in.
        QStringLiteral("tab: {\"eventCount\":1,\"index\":0,\"target\":16}"),
        QStringLiteral("date: {\"date\":\"2027-01-04\",\"eventCount\":1,\"target\":6}"),
        QStringLiteral("window 480x220"),
        QStringLiteral("tab: {\"eventCount\":2,\"index\":1,\"target\":16}"),
    };
    QCOMPARE(run.out, expected);
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));

    const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QImage image(QDir(shots.path()).filePath(files.first()));
    QCOMPARE(image.size(), QSize(480, 220));
    const QList<QPair<const char *, QRect>> places{
        {"combo box", QRect(12, 12, 160, 26)},
        {"date edit", QRect(190, 12, 130, 26)},
        {"tab widget", QRect(12, 50, 220, 110)},
        {"splitter panes", QRect(244, 50, 224, 40)},
        {"tool bar", QRect(12, 172, 456, 34)},
    };
    for (const auto &place : places)
        QVERIFY2(coloursIn(image, place.second) > 3, place.first);
}

void tst_ContainersHost::pagesAtInsertion()
{
    const HostRun run = runHost(QStringLiteral(VOGUI_TEST_SCRIPTS "/pages_at_insertion.js"));
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    // Each line: the view, the index reported, the event count it carries.
    const QStringList expected{
        // currentIndex 1 set before the pages: Qt's first page, then page 1.
        QStringLiteral("tabs 0 #1"),
        QStringLiteral("tabs 1 #2"),
        // The third page asks to be current.
        QStringLiteral("stack 0 #1"),
        QStringLiteral("stack 2 #2"),
        QStringLiteral("built"),
        // A tab added with current true.
        QStringLiteral("tabs 3 #3"),
        // The script's index, sent with the count it has heard: applied.
        QStringLiteral("script index"),
        QStringLiteral("stack 0 #3"),
    };
    QCOMPARE(run.out, expected);
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));
}

void tst_ContainersHost::pageChosenAfterPages()
{
    QTemporaryDir shots;
    QVERIFY(shots.isValid());
    const HostRun run =
        runHost(QStringLiteral(VOGUI_TEST_SCRIPTS "/pages_then_index.js"), {QStringLiteral("--grab"), shots.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    const QStringList expected{
        // Made with currentIndex 2: Qt's first page, then page 2.
        QStringLiteral("tabs2 0 #1"),
        QStringLiteral("tabs2 2 #2"),
        QStringLiteral("stack2 0 #1"),
        QStringLiteral("stack2 2 #2"),
        QStringLiteral("built"),
        // Pages in, then currentIndex 2 in the same turn: both heard.
        QStringLiteral("tabs 0 #1"),
        QStringLiteral("tabs 2 #2"),
        QStringLiteral("stack 0 #1"),
        QStringLiteral("stack 2 #2"),
        // Page 0 asks to be current.
        QStringLiteral("tabs2 0 #3"),
        QStringLiteral("stack2 0 #3"),
        // Page D put in at index 2: the index made with has acted already.
        QStringLiteral("page D"),
    };
    QCOMPARE(run.out, expected);
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));

    // Each page is painted in its colour: C blue above, A red below.
    const QImage image = onlyPicture(shots.path());
    QCOMPARE(image.size(), QSize(410, 210));
    const QList<QPair<const char *, QPoint>> places{
        {"tab widget", QPoint(100, 70)},
        {"stacked widget", QPoint(310, 50)},
        {"tab widget made with an index", QPoint(100, 180)},
        {"stacked widget made with an index", QPoint(310, 160)},
    };
    const QColor blue(0x30, 0x50, 0xd0);
    const QColor red(0xd0, 0x30, 0x30);
    for (int i = 0; i < places.size(); ++i)
        QVERIFY2(image.pixelColor(places.at(i).second) == (i < 2 ? blue : red), places.at(i).first);
}

QTEST_GUILESS_MAIN(tst_ContainersHost)
#include "tst_containershost.moc"
