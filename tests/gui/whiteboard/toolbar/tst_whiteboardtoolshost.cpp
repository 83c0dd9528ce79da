// Runs the tool bar example through wexa-host with libvogui and looks at the
// picture that --grab makes of its window: the bar, drawn by the window's
// style sheet, stands at the right edge and nowhere else.
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "../../core/hostrun.h"

class tst_WhiteBoardToolsHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolsExample();
};

// The pixels of colour in rect, each channel within 8.
static int countColour(const QImage &image, const QRect &rect, const QColor &colour)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= 8 && qAbs(c.green() - colour.green()) <= 8
                && qAbs(c.blue() - colour.blue()) <= 8)
                ++n;
        }
    }
    return n;
}

void tst_WhiteBoardToolsHost::toolsExample()
{
    QTemporaryDir shots;
    QVERIFY(shots.isValid());
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/whiteboard-tools.js"), {QStringLiteral("--grab"), shots.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{QStringLiteral("tool bar at the top"), QStringLiteral("tool bar at the right, locked"),
                                   QStringLiteral("done")}));

    const QStringList pictures = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pictures.size(), 1);
    const QImage image(QDir(shots.path()).filePath(pictures.first()));
    QCOMPARE(image.size(), QSize(640, 360));
    const QColor bar(0x2a, 0x6f, 0xdb);
    const QColor button(0xe8, 0xee, 0xfc);
    // A column of buttons at the right edge, two pixels in, centred.
    const QRect right(590, 0, 50, 360);
    QVERIFY2(countColour(image, right, bar) > 50, "no bar at the right edge");
    QVERIFY2(countColour(image, right, button) > 12 * 32 * 20, "no buttons at the right edge");
    // The buttons show the application's pictures (the examples' resource
    // file): the dark strokes of the tool icons, one column of them.
    QVERIFY2(countColour(image, right, QColor(0x37, 0x47, 0x4f)) > 11 * 15, "the buttons show no pictures");
    QVERIFY(countColour(image, QRect(638, 0, 2, 360), bar) == 0);
    QVERIFY(countColour(image, QRect(600, 0, 40, 10), bar) == 0);
    // Nothing of the bar at the top, where it stood first, or elsewhere.
    QCOMPARE(countColour(image, QRect(0, 0, 580, 360), bar), 0);
    QCOMPARE(countColour(image, QRect(0, 0, 580, 360), button), 0);
}

QTEST_MAIN(tst_WhiteBoardToolsHost)
#include "tst_whiteboardtoolshost.moc"
