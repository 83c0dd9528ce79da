// Copies of a real library (zlib's), whole and cut short, made here and
// opened through the checked loader: a cut copy is refused with a reason
// that names its file, where dlopen would map it past its end and end the
// process with SIGBUS.
#include <voload.h>
#include <volazyload.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <dlfcn.h>

class tst_VoLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void opensOrRefuses_data();
    void opensOrRefuses();
    void besideCopyCutShort();

private:
    QTemporaryDir m_dir;
    QByteArray m_library;
    int m_copies = 0;
};

void tst_VoLoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile file(voLibraryFile("libz.so.1"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    m_library = file.readAll();
    QVERIFY(m_library.size() > 16384);
}

void tst_VoLoad::opensOrRefuses_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error"); // empty: it loads
    const QByteArray &lib = m_library;
    const QString cut = QStringLiteral("file cut short");
    QTest::newRow("whole") << lib << QString();
    QTest::newRow("ELF header only") << lib.left(64) << cut;
    QTest::newRow("inside the program headers") << lib.left(100) << cut;
    QTest::newRow("inside the first segment") << lib.left(4000) << cut;
    QTest::newRow("half") << lib.left(lib.size() / 2) << cut;
    QTest::newRow("last byte missing") << lib.left(lib.size() - 1) << cut;
    // What the linker refuses by itself.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("file too short");
    QTest::newRow("not a library") << QByteArray(4096, 'x') << QStringLiteral("invalid ELF header");
}

void tst_VoLoad::opensOrRefuses()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(QStringLiteral("libcopy%1.so").arg(++m_copies));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    file.close();

    QByteArray reason("unset");
    void *handle = voOpenLibrary(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL, &reason);
    if (error.isEmpty()) {
        QVERIFY2(handle, reason.constData());
        QVERIFY(dlsym(handle, "zlibVersion"));
        QCOMPARE(reason, QByteArray("unset"));
        QVERIFY(voLibraryFileDamage(QFile::encodeName(path).constData()).isEmpty());
        return;
    }
    QVERIFY(!handle);
    QVERIFY2(reason.startsWith(QFile::encodeName(path)), reason.constData());
    QVERIFY2(reason.contains(error.toUtf8()), reason.constData());
}

// A copy beside the object that asks is taken first; cut short, it is
// refused, and with no other copy along the search path that is the reason
// given.
void tst_VoLoad::besideCopyCutShort()
{
    QTemporaryDir beside;
    QVERIFY(beside.isValid());
    const QString whole = beside.filePath(QStringLiteral("libwhole.so"));
    const QString cut = beside.filePath(QStringLiteral("libcut.so"));
    QFile file(whole);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_library) == m_library.size());
    file.close();
    QVERIFY(voWriteCutCopy(whole, cut, m_library.size() / 3));
    void *handle = dlopen(QFile::encodeName(whole).constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY(handle);
    const void *anchor = dlsym(handle, "zlibVersion");
    QVERIFY(anchor);

    QByteArray reason;
    QVERIFY(!voOpenLibraryBeside(anchor, "libcut.so", RTLD_NOW | RTLD_LOCAL, &reason));
    QVERIFY2(reason.startsWith(QFile::encodeName(cut) + ": file cut short"), reason.constData());
    void *again = voOpenLibraryBeside(anchor, "libwhole.so", RTLD_NOW | RTLD_LOCAL, &reason);
    QCOMPARE(again, handle);
    dlclose(again);
    dlclose(handle);
}

QTEST_GUILESS_MAIN(tst_VoLoad)
#include "tst_voload.moc"
