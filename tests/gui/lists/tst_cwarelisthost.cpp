// Runs the courseware list example through wexa-host with libvogui over
// courseware files written here, and looks at the picture that --grab makes
// of its window.
#include "mldocfixtures.h"

#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "../core/hostrun.h"

class tst_CWareListHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coursewareListExample();
    void coursewareListExampleOwnFiles();
};

namespace {

bool near(const QColor &pixel, const QColor &colour, int tolerance = 8)
{
    return qAbs(pixel.red() - colour.red()) <= tolerance && qAbs(pixel.green() - colour.green()) <= tolerance
           && qAbs(pixel.blue() - colour.blue()) <= tolerance;
}

bool anyNear(const QImage &image, const QRect &rect, const QColor &colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, 40))
                return true;
        }
    }
    return false;
}

} // namespace

void tst_CWareListHost::coursewareListExample()
{
    QTemporaryDir files;
    QTemporaryDir shots;
    QVERIFY(files.isValid() && shots.isValid());
    QVERIFY(MlDocFixtures::writePdf(files.filePath(QStringLiteral("lesson.pdf")),
                                    MlDocFixtures::samePages(3, QSizeF(400, 300))));
    QVERIFY(MlDocFixtures::writeImage(files.filePath(QStringLiteral("photo.png")), 200, 150, "png"));
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/courseware-list.js"),
                                {QStringLiteral("--grab"), shots.path()}, {files.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{QStringLiteral("list filled: 5 items"), QStringLiteral("done")}));

    const QStringList pictures = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pictures.size(), 1);
    const QImage image(QDir(shots.path()).filePath(pictures.first()));
    QCOMPARE(image.size(), QSize(160, 720));

    // The list (140 wide at 10, 8): rows 141 high, pictures 132 x 99 at 4, 7
    // inside each row.
    auto picture = [](int row) { return QRect(10 + 4, 8 + row * 141 + 7, 132, 99); };
    auto badge = [&](int row) { return picture(row).bottomLeft() + QPoint(3, -14); };
    // The PDF: its rendered page and the red "PDF" badge; active, so framed blue.
    // (each fixture page is one coloured area, not the white scene colour)
    const QColor page = image.pixelColor(picture(0).center());
    QVERIFY2(!near(page, Qt::white, 30) && page.blue() > page.red(), qPrintable(page.name()));
    QVERIFY(near(image.pixelColor(badge(0)), QColor(252, 92, 94)));
    QVERIFY(near(image.pixelColor(picture(0).left(), picture(0).center().y()), QColor(48, 163, 216)));
    // The picture: the gradient and the "IMG" badge.
    QVERIFY(coloursIn(image, picture(1).adjusted(40, 10, -10, -30)) > 10);
    QVERIFY(near(image.pixelColor(badge(1)), QColor(253, 119, 75)));
    // The blank board: its red and blue strokes, nothing outside the picture.
    QVERIFY(anyNear(image, picture(2), Qt::red));
    QVERIFY(anyNear(image, picture(2), Qt::blue));
    // On its way: veiled outside the progress window.
    const QColor veiled = image.pixelColor(picture(3).topLeft() + QPoint(4, 4));
    QVERIFY2(veiled.red() < 200 && veiled.red() > 60, qPrintable(veiled.name()));
    // Failed: the red frame.
    QVERIFY(near(image.pixelColor(picture(4).left(), picture(4).center().y()), QColor(221, 19, 3)));
}

// Without a folder the list shows the example's own lesson.pdf and
// photo.png: the lesson's dark blue title band and tinted page, the photo's
// sky, sun and hills.
void tst_CWareListHost::coursewareListExampleOwnFiles()
{
    QTemporaryDir shots;
    QVERIFY(shots.isValid());
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/courseware-list.js"), {QStringLiteral("--grab"), shots.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    const QStringList pictures = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pictures.size(), 1);
    const QImage image(QDir(shots.path()).filePath(pictures.first()));
    auto picture = [](int row) { return QRect(10 + 4, 8 + row * 141 + 7, 132, 99); };
    QVERIFY(anyNear(image, picture(0).adjusted(0, 0, 0, -70), QColor(31, 79, 156)));
    QVERIFY(anyNear(image, picture(0).adjusted(0, 40, 0, 0), QColor(227, 237, 252)));
    QVERIFY(anyNear(image, picture(1), QColor(253, 216, 53)));
    QVERIFY(anyNear(image, picture(1), QColor(46, 125, 50)));
}

QTEST_MAIN(tst_CWareListHost)
#include "tst_cwarelisthost.moc"
