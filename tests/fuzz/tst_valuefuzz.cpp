// Runs the seeded fuzzer of script values (values.js) in wexa-host against
// the host's test module: every value must come back as it was sent, by
// every way back. The seeds are fixed: a run is repeatable.
#include <QtCore/QProcess>
#include <QtTest/QtTest>

class tst_ValueFuzz : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
};

void tst_ValueFuzz::roundTrip_data()
{
    QTest::addColumn<QString>("seed");
    for (const char *seed : {"1", "20261215", "4294967295"})
        QTest::newRow(seed) << QString::fromLatin1(seed);
}

void tst_ValueFuzz::roundTrip()
{
    QFETCH(QString, seed);
    const QString count = QStringLiteral("1500");
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY), QStringLiteral("--timeout"),
                           QStringLiteral("120"), QStringLiteral(VALUE_FUZZ_SCRIPT), seed, count});
    QVERIFY(host.waitForFinished(180000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(out + err));
    QCOMPARE(out, QStringLiteral("same %1\n").arg(count));
}

QTEST_GUILESS_MAIN(tst_ValueFuzz)
#include "tst_valuefuzz.moc"
