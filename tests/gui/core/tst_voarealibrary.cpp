// An area library cut short (an interrupted install or copy) is refused
// with one warning that names it, where loading it would end the process
// with SIGBUS. The copies of the session-bus library are made here.
#include "core/kit/voarealibrary.h"

#include "volazyload.h"
#include "votestlog.h"

#include <wexatestkit.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

class tst_VoAreaLibrary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cutShortRefused_data();
    void cutShortRefused();
};

void tst_VoAreaLibrary::cutShortRefused_data()
{
    const qint64 size = QFileInfo(QStringLiteral(VOGUIDBUS_FILE)).size();
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("first page") << qint64(4096);
    QTest::newRow("half") << size / 2;
    QTest::newRow("last byte missing") << size - 1;
}

void tst_VoAreaLibrary::cutShortRefused()
{
    QFETCH(qint64, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("libvoguidbus.so"));
    QVERIFY(voWriteCutCopy(QStringLiteral(VOGUIDBUS_FILE), copy, bytes));
    WexaTestKit kit; // captures the runtime's log
    VoTestLog log;
    QVERIFY(!voAreaLibraryEntry(QFile::encodeName(copy).constData(), "voguidbus_services", "area"));
    QCOMPARE(VoTestLog::count(2, QStringLiteral("area")), 1);
    const QString expected = QStringLiteral("cannot load %1: %1: file cut short").arg(copy);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("area"), expected), 1);
}

QTEST_MAIN(tst_VoAreaLibrary)
#include "tst_voarealibrary.moc"
