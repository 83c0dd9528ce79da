// Runs the user list example through wexa-host with libvogui and looks at
// the picture that --grab makes of its window: raised hands first, then the
// teacher (current, so selected) and the assistants, with their pictures.
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "../core/hostrun.h"

class tst_UserListHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usersExample();
};

namespace {

// How many pixels of a band of rows have colour.
int countOf(const QImage &image, const QRect &rect, const QColor &colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    }
    return count;
}

} // namespace

void tst_UserListHost::usersExample()
{
    QTemporaryDir shots;
    QVERIFY(shots.isValid());
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/users.js"), {QStringLiteral("--grab"), shots.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{QStringLiteral("users added: 500"), QStringLiteral("current before search: 0"),
                                   QStringLiteral("current in results: 12"), QStringLiteral("done")}));

    const QStringList pictures = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pictures.size(), 1);
    const QImage image = QImage(QDir(shots.path()).filePath(pictures.first())).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(300, 400));
    // The list at 10, 10, rows 32 high.
    auto row = [](int n) { return QRect(10, 10 + n * 32, 260, 32); };
    const QColor face(250, 190, 60);
    const QColor teacher(220, 40, 40);
    const QColor assistant(40, 170, 60);
    const QColor camera(40, 90, 220);
    // Five raised hands (120, 12, 333, 48, 7): faces; 120, 12 and 333 and 48
    // have their camera on, 7 has not.
    for (int n = 0; n < 5; ++n)
        QVERIFY2(countOf(image, row(n), face) >= 200, qPrintable(QString::number(n)));
    QVERIFY(countOf(image, row(0), camera) >= 200);
    QCOMPARE(countOf(image, row(4), camera), 0);
    // Then the teacher, the current row, and the assistants.
    QVERIFY(countOf(image, row(5), teacher) >= 200);
    QVERIFY(countOf(image, row(5), QColor(235, 235, 235)) > 1000);
    QVERIFY(countOf(image, row(6), assistant) >= 200);
    QCOMPARE(countOf(image, row(6), teacher), 0);
}

QTEST_MAIN(tst_UserListHost)
#include "tst_userlisthost.moc"
