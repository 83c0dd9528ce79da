// What a replaced file leaves to its new file (voKeepAttributes): an ACL is
// taken only from the file that was looked at. Another file put at its
// name since (another user's, with an ACL that lets that user read) gives
// nothing: the new file keeps what it had and the call fails with EAGAIN.

#include <voattributes.h>

#include "votestacl.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VoTest;

class tst_VoAttributes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aclOnlyFromTheFileLookedAt_data();
    void aclOnlyFromTheFileLookedAt();
};

void tst_VoAttributes::aclOnlyFromTheFileLookedAt_data()
{
    QTest::addColumn<bool>("swapped");
    QTest::newRow("the same file") << false;
    QTest::newRow("another file put at the name") << true;
}

void tst_VoAttributes::aclOnlyFromTheFileLookedAt()
{
    QFETCH(bool, swapped);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("target"));
    QFile old(name);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old\n") == 4);
    old.close();
    QVERIFY(::chmod(QFile::encodeName(name).constData(), 0640) == 0);
    if (!setAcl({QStringLiteral("-m"), QStringLiteral("u:33:r"), name}))
        QSKIP("no ACLs here (setfacl of the package acl, a file system that keeps them)");
    struct stat looked;
    QVERIFY(::lstat(QFile::encodeName(name).constData(), &looked) == 0);
    const QStringList oldAcl = aclOf(name);
    if (swapped) {
        // Moved away; in its place a file with an ACL that is not its own.
        QVERIFY(::rename(QFile::encodeName(name).constData(), QFile::encodeName(name + ".moved").constData()) == 0);
        QFile other(name);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(::chmod(QFile::encodeName(name).constData(), 0640) == 0);
        QVERIFY(setAcl({QStringLiteral("-m"), QStringLiteral("u:34:rw"), name}));
    }
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    const QString made = dir.filePath(QStringLiteral("new"));
    const int fd = ::open(QFile::encodeName(made).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const int error = voKeepAttributes(fd, looked, ::geteuid(), folder, "target", 0640);
    ::close(fd);
    ::close(folder);
    if (swapped) {
        QCOMPARE(error, EAGAIN);
        QCOMPARE(aclOf(made), (QStringList{"user::rw-", "group::---", "other::---"}));
    } else {
        QCOMPARE(error, 0);
        QCOMPARE(aclOf(made), oldAcl);
    }
}

QTEST_GUILESS_MAIN(tst_VoAttributes)
#include "tst_voattributes.moc"
