// Text and bytes through wexa-host with the real file manager: encodeInto
// into the bytes a file's read answered, written back to files.
#include "wexahostproc.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

class tst_WexaHostText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodeIntoFileBytes();
};

// Before, the buffer came out empty and an empty file was written as a
// success.
void tst_WexaHostText::encodeIntoFileBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    {
        QFile hello(folder.filePath(QStringLiteral("hello.txt")));
        QVERIFY(hello.open(QIODevice::WriteOnly));
        QCOMPARE(hello.write("hello"), qint64(5));
    }
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--timeout"), QStringLiteral("60"),
                QStringLiteral(WEXA_HOST_TEXT_SCRIPTS "/encode_into_file.js"), dir.path()});
    // Bounded far beyond a run on a loaded machine: only a hang ends it.
    if (!endedInTime(host, 120000))
        QFAIL("wexa-host did not end");
    const QString err = QString::fromUtf8(host.readAllStandardError());
    const QStringList out = QString::fromUtf8(host.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(err));
    const QStringList want{QStringLiteral("promise 2/2 5 abllo written"), QStringLiteral("sync 2/2 5 abllo written"),
                           QStringLiteral("read again hello")};
    QCOMPARE(out, want);
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("promise.txt"))), QByteArray("abllo"));
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("sync.txt"))), QByteArray("abllo"));
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("hello.txt"))), QByteArray("hello"));
}

QTEST_GUILESS_MAIN(tst_WexaHostText)
#include "tst_wexahosttext.moc"
