// Runs the capture example through wexa-host on a private X server and looks
// at the pictures it wrote beside the one --grab makes of the same window.
#include <QtCore/QCryptographicHash>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "hostrun.h"

class tst_RCTQCaptureHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captureExample();
};

void tst_RCTQCaptureHost::captureExample()
{
    QTemporaryDir out;
    QTemporaryDir shots;
    QVERIFY(out.isValid() && shots.isValid());
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/capture.js"), {QStringLiteral("--grab"), shots.path()},
                                {out.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out.size(), 4);
    QFile file(out.filePath(QStringLiteral("window.png")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray md5 = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
    QCOMPARE(run.out.at(0), QStringLiteral("grab: saved window.png, 400x300, md5 ") + QString::fromLatin1(md5));
    QCOMPARE(run.out.at(1), QStringLiteral("scaled grab: saved small.png, 200x150"));
    QCOMPARE(run.out.at(2), QStringLiteral("grabbing without a path, which is refused (a warning follows)"));
    QCOMPARE(run.out.at(3), QStringLiteral("grab without a path: no path"));
    QVERIFY2(run.err.contains(QLatin1String("grabWindow no path: 1")), qPrintable(run.err));

    // The grab from the screen is what the window painted: the background,
    // and the label's text in it.
    const QImage window(file.fileName());
    QCOMPARE(window.size(), QSize(400, 300));
    QCOMPARE(window.pixelColor(5, 5), QColor(0x2a, 0x6f, 0xdb));
    QCOMPARE(window.pixelColor(399, 299), QColor(0x2a, 0x6f, 0xdb));
    QVERIFY(coloursIn(window, QRect(20, 20, 260, 30)) > 3);
    QCOMPARE(coloursIn(window, QRect(0, 100, 400, 200)), 1);
    const QStringList grabbed = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(grabbed.size(), 1);
    const QImage painted(QDir(shots.path()).filePath(grabbed.first()));
    QCOMPARE(window.convertToFormat(QImage::Format_RGB32), painted.convertToFormat(QImage::Format_RGB32));

    const QImage small(out.filePath(QStringLiteral("small.png")));
    QCOMPARE(small.size(), QSize(200, 150));
    QCOMPARE(small.pixelColor(100, 100), QColor(0x2a, 0x6f, 0xdb));
}

QTEST_GUILESS_MAIN(tst_RCTQCaptureHost)
#include "tst_rctqcapturehost.moc"
