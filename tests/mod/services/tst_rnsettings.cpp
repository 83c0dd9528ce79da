#include "services/vomodentry.h"
#include "services/rnsettings.h"
#include "services/rnsettingsfile.h"
#include "services/rnsettingsini.h"
#include "vomodulefixture.h"
#include "votestfilesize.h"
#include "rnhangbound.h"

#include <QtCore/QLockFile>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_RNSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void constants();
    void roundTrip_data();
    void roundTrip();
    void readAnswersDefaultsWhenAbsent();
    void emptyVars();
    void storedTypeWins();
    void writeErrors_data();
    void writeErrors();
    void writeCutShort_data();
    void writeCutShort();
    void malformedAfterRead();
    void formatNumbers_data();
    void formatNumbers();
    void writeRefused_data();
    void writeRefused();
    void staleLockRemoved();
    void notRegularFiles_data();
    void notRegularFiles();
    void manyKeys();
    void largeFileReadOnce();
    void folderSwappedBeforeCommit();

private:
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    // The one value the method answers with.
    QVariant answerOf(const char *method, const QString &file, int format, const QString &group,
                      const QVariantMap &vars);
    QVariant read(const QString &file, int format, const QString &group, const QVariantMap &vars)
    {
        return answerOf("read", file, format, group, vars);
    }
    QVariant write(const QString &file, int format, const QString &group, const QVariantMap &vars)
    {
        return answerOf("write", file, format, group, vars);
    }

    QScopedPointer<QTemporaryDir> m_dir;
    VoModuleFixture<RNSettings> m_fx;
};

void tst_RNSettings::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(m_fx.load(&wexa_load_module));
}

void tst_RNSettings::cleanup()
{
    m_fx.reset();
    m_dir.reset();
}

QVariant tst_RNSettings::answerOf(const char *method, const QString &file, int format, const QString &group,
                                  const QVariantMap &vars)
{
    const WexaAnswer a = m_fx.callAndWait(method, {file, format, group, vars});
    if (!a.answered || a.args.size() != 1)
        return QStringLiteral("bad answer");
    return a.args.first();
}

void tst_RNSettings::constants()
{
    const QVariant c = m_fx.module()->getConstants();
    QVERIFY(c.isValid());
    QVERIFY(c.toMap().isEmpty());
}

void tst_RNSettings::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("group");
    QTest::newRow("ini, no group") << 1 << QString();
    QTest::newRow("ini, group") << 1 << QStringLiteral("window");
    QTest::newRow("ini, nested group") << 1 << QStringLiteral("a/b");
    QTest::newRow("native, group") << 0 << QStringLiteral("window");
}

void tst_RNSettings::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QString, group);
    const QString file = path(QStringLiteral("app.ini"));
    const QVariantMap values{{"title", "Room 1"}, {"deep/key", "x"}, {"list", QStringList{"a", "b"}}};
    QCOMPARE(write(file, format, group, values), QVariant(true));

    // Read back with the same group, and with the group spelt into the keys.
    const QVariantMap defaults{{"title", "none"}, {"deep/key", "none"}, {"list", QStringList()}};
    QCOMPARE(read(file, format, group, defaults).toMap(), values);
    if (!group.isEmpty()) {
        const QString prefix = group + QLatin1Char('/');
        const QVariantMap spelt = read(file, format, QString(), {{prefix + "title", "none"}}).toMap();
        QCOMPARE(spelt, (QVariantMap{{prefix + "title", "Room 1"}}));
    }
    // What is on disk is an ordinary settings file of that format.
    QSettings check(file, QSettings::Format(format));
    check.beginGroup(group);
    QCOMPARE(check.value(QStringLiteral("deep/key")).toString(), QStringLiteral("x"));
}

void tst_RNSettings::readAnswersDefaultsWhenAbsent()
{
    const QString file = path(QStringLiteral("mixed.ini"));
    QCOMPARE(write(file, 1, QStringLiteral("g"), {{"present", "yes"}}), QVariant(true));
    const QVariantMap answer = read(file, 1, QStringLiteral("g"), {{"present", "no"}, {"absent", 7}}).toMap();
    QCOMPARE(answer, (QVariantMap{{"present", "yes"}, {"absent", 7}}));
    // A missing file reads as empty and is not created.
    const QString missing = path(QStringLiteral("missing.ini"));
    QCOMPARE(read(missing, 1, QString(), {{"k", 1.5}}).toMap(), (QVariantMap{{"k", 1.5}}));
    QVERIFY(!QFile::exists(missing));
}

void tst_RNSettings::emptyVars()
{
    const QString file = path(QStringLiteral("empty.ini"));
    QCOMPARE(read(file, 1, QString(), QVariantMap()).toMap(), QVariantMap());
    QVERIFY(!QFile::exists(file));
    QCOMPARE(write(file, 1, QStringLiteral("g"), QVariantMap()), QVariant(true));
}

void tst_RNSettings::storedTypeWins()
{
    // The INI format keeps a number as text, and that is what comes back.
    const QString file = path(QStringLiteral("types.ini"));
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\ncount=42\n");
    ini.close();
    const QVariant count = read(file, 1, QString(), {{"count", 0}}).toMap().value("count");
    QCOMPARE(count.userType(), int(QMetaType::QString));
    QCOMPARE(count.toString(), QStringLiteral("42"));
}

void tst_RNSettings::writeErrors_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    // A file cannot be made under a plain file, even by the super-user.
    QTest::newRow("folder is a file") << QStringLiteral("plain/app.ini") << int(QSettings::AccessError)
                                      << QByteArray(": Not a directory");
    QTest::newRow("under a folder that is a file")
        << QStringLiteral("plain/sub/app.ini") << int(QSettings::AccessError) << QByteArray(": Not a directory");
    QTest::newRow("no file name") << QString() << int(QSettings::AccessError)
                                  << QByteArray(": No such file or directory");
    QTest::newRow("malformed file") << QStringLiteral("bad.ini") << int(QSettings::FormatError) << QByteArray();
}

void tst_RNSettings::writeErrors()
{
    QFETCH(QString, relative);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFile plain(path(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile bad(path(QStringLiteral("bad.ini")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("[unterminated\nkey=1\n");
    bad.close();

    const QString file = relative.isEmpty() ? QString() : path(relative);
    const QByteArray message =
        "settings sync error: \"" + file.toUtf8() + "\" " + QByteArray::number(status) + reason;
    QTest::ignoreMessage(QtWarningMsg, message.constData());
    QCOMPARE(write(file, 1, QStringLiteral("g"), {{"k", "v"}}), QVariant(false));
}

void tst_RNSettings::writeCutShort_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QVariantMap>("vars");
    const QString large(256 * 1024, QLatin1Char('v'));
    // Qt's file device wrote a block larger than its buffer itself and
    // took a part of it as the whole: the last value cut, the file put in
    // place. An earlier one failed without the system's reason.
    QTest::newRow("last value too large") << qint64(128 * 1024) << QVariantMap{{"a", "new"}, {"z", large}};
    QTest::newRow("first value too large") << qint64(128 * 1024) << QVariantMap{{"a", large}, {"z", "new"}};
    // A file within the buffer was written at the commit, whose failure
    // QSaveFile did not see.
    QTest::newRow("file within the buffer") << qint64(4096) << QVariantMap{{"a", QString(12000, QLatin1Char('s'))}};
    // What the write took back: keys that were there, and new keys over
    // keys that were (g/z under g).
    QTest::newRow("keys over keys of the file")
        << qint64(128 * 1024) << QVariantMap{{"old", large}, {"old/deeper", "x"}, {"g", "new"}, {"fresh", "new"}};
}

// A write that cannot reach the file whole (here past the file size limit)
// answers false with the system's reason, leaves the old file as it was and
// nothing beside it; what it did not store is not answered by a read of the
// same run, nor stored by the next write.
void tst_RNSettings::writeCutShort()
{
    QFETCH(qint64, limit);
    QFETCH(QVariantMap, vars);
    const QString file = path(QStringLiteral("app.ini"));
    const QByteArray old("[General]\nkept=1\nold=before\n\n[old]\nchild=2\n\n[g]\nz=old z\n");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    // The keys as they stand before: each one the write gives, and those
    // in the file.
    QVariantMap before{{"kept", "1"}, {"old", "before"}, {"old/child", "2"}, {"g/z", "old z"}};
    QVariantMap defaults = before;
    for (auto it = vars.cbegin(); it != vars.cend(); ++it) {
        defaults.insert(it.key(), "default");
        if (!before.contains(it.key()))
            before.insert(it.key(), "default");
    }
    {
        VoTest::FileSizeLimit fileSize(limit);
        QVERIFY(fileSize.ok());
        QTest::ignoreMessage(QtWarningMsg,
                             QByteArray("settings sync error: \"" + file.toUtf8() + "\" 1: File too large").constData());
        QCOMPARE(write(file, 1, QString(), vars), QVariant(false));
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("app.ini")});
    QCOMPARE(read(file, 1, QString(), defaults).toMap(), before);
    // A write that fits stores its own keys and those of the file only.
    QCOMPARE(write(file, 1, QStringLiteral("g"), {{"y", "fits"}}), QVariant(true));
    QSettings check(file, QSettings::IniFormat);
    QCOMPARE(check.allKeys(), (QStringList{"g/y", "g/z", "kept", "old", "old/child"}));
    QCOMPARE(check.value(QStringLiteral("old")).toString(), QStringLiteral("before"));
}

// A file with a malformed line answers false on its write (status 2) also
// when this run has read it before, and is left as it is (it was written
// anew, without the lines it could not read, and the next write answered
// true). A read answers the lines that can be read, and not the keys of
// the writes that failed.
void tst_RNSettings::malformedAfterRead()
{
    const QString file = path(QStringLiteral("bad.ini"));
    const QByteArray text("[g]\nno equals sign\nk=1\n");
    QFile bad(file);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(text);
    bad.close();
    QCOMPARE(read(file, 1, QStringLiteral("g"), {{"k", "0"}}).toMap(), (QVariantMap{{"k", "1"}}));
    for (const char *key : {"m", "n"}) {
        QTest::ignoreMessage(QtWarningMsg, QByteArray("settings sync error: \"" + file.toUtf8() + "\" 2").constData());
        QCOMPARE(write(file, 1, QStringLiteral("g"), {{key, "2"}}), QVariant(false));
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), text);
        bad.close();
    }
    QCOMPARE(read(file, 1, QStringLiteral("g"), {{"k", "0"}, {"m", "0"}, {"n", "0"}}).toMap(),
             (QVariantMap{{"k", "1"}, {"m", "0"}, {"n", "0"}}));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("bad.ini")});
}

void tst_RNSettings::formatNumbers_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("the INI format's own number") << int(RNSettingsIni::format());
    QTest::newRow("a number below the custom ones") << 5;
    QTest::newRow("a custom number nobody registered") << int(QSettings::CustomFormat16);
    // QSettings takes a number below 0 for its INI format, and the number
    // of Windows' registry formats on Linux for one that reads nothing.
    QTest::newRow("-1") << -1;
    QTest::newRow("-2") << -2;
    QTest::newRow("2") << 2;
}

// A number that names no format QSettings knows reads the defaults and
// writes nothing, as before the settings had a format of their own: the
// number that format got is no way into it.
void tst_RNSettings::formatNumbers()
{
    QFETCH(int, format);
    QVERIFY(RNSettingsIni::format() > QSettings::IniFormat);
    const QString file = path(QStringLiteral("app.ini"));
    QTest::ignoreMessage(QtWarningMsg, QByteArray("settings sync error: \"" + file.toUtf8() + "\" 1").constData());
    QCOMPARE(write(file, format, QString(), {{"k", "v"}}), QVariant(false));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(read(file, format, QString(), {{"k", "default"}}).toMap(), (QVariantMap{{"k", "default"}}));
}

void tst_RNSettings::writeRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lockEntry"); // "dir", "file" or none
    QTest::addColumn<QString>("warning");
    QTest::newRow("NUL in the name") << QStringLiteral("app") + QChar(0) + QStringLiteral("x.ini") << QString()
                                     << "settings file name refused";
    QTest::newRow("NUL at the start") << QString(QChar(0)) << QString() << "settings file name refused";
    QTest::newRow("component too long") << QString(300, QLatin1Char('n')) + QStringLiteral(".ini") << QString()
                                        << "settings file name refused";
    // A folder's name: QSettings made the folder and then failed.
    QTest::newRow("name ending in a slash") << "s.ini/" << QString() << "settings file name refused";
    QTest::newRow("lock is a folder") << "app.ini" << "dir" << "settings file locked";
    QTest::newRow("lock is a stranger file") << "app.ini" << "file" << "settings file locked";
    QTest::newRow("lock held by a running writer") << "app.ini" << "held" << "settings file locked";
}

void tst_RNSettings::writeRefused()
{
    // Each of these blocked the GUI thread inside QSettings::sync (for ever,
    // or until the stranger file grew stale): now a warning and [false].
    QFETCH(QString, name);
    QFETCH(QString, lockEntry);
    QFETCH(QString, warning);
    const QString file = path(name);
    QLockFile writer(file + QStringLiteral(".lock"));
    if (lockEntry == QLatin1String("dir")) {
        QVERIFY(QDir().mkpath(file + QStringLiteral(".lock")));
    } else if (lockEntry == QLatin1String("held")) {
        QVERIFY(writer.tryLock());
    } else if (lockEntry == QLatin1String("file")) {
        QFile stranger(file + QStringLiteral(".lock"));
        QVERIFY(stranger.open(QIODevice::WriteOnly));
        stranger.write("not a lock\n");
    }
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^") + warning));
    QCOMPARE(write(file, 1, QStringLiteral("g"), {{"k", "v"}}), QVariant(false));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Reading such a name answers the defaults.
    if (lockEntry.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^") + warning));
        QCOMPARE(read(file, 1, QStringLiteral("g"), {{"k", "default"}}), QVariant(QVariantMap{{"k", "default"}}));
    }
}

// A lock that a writer which is gone left (a crash) is removed, and the
// write goes on: nothing of the lock's is left.
void tst_RNSettings::staleLockRemoved()
{
    const QString file = path(QStringLiteral("app.ini"));
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    QVERIFY(child > 0);
    QCOMPARE(::waitpid(child, nullptr, 0), child);
    QFile lock(file + QStringLiteral(".lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(child) + "\nwexa-host\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    QCOMPARE(write(file, 1, QString(), {{"k", "v"}}), QVariant(true));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("app.ini")});
}

void tst_RNSettings::notRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("lock"); // the kind stands at the lock's name
    QTest::newRow("fifo") << "fifo" << false;
    QTest::newRow("link to a fifo") << "link" << false;
    QTest::newRow("/dev/zero") << "zero" << false;
    QTest::newRow("socket") << "socket" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("fifo as the lock") << "fifo" << true;
}

// QSettings would wait for a FIFO's writer, or read /dev/zero, for good:
// such a file is refused at once, the defaults read and nothing written.
void tst_RNSettings::notRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, lock);
    const QString file = path(QStringLiteral("app.ini"));
    const QString at = lock ? file + QStringLiteral(".lock") : file;
    const QByteArray name = QFile::encodeName(at);
    int sock = -1;
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == QLatin1String("link")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(path(QStringLiteral("pipe")), at));
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), at));
    } else if (kind == QLatin1String("socket")) {
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
        qstrcpy(address.sun_path, name.constData());
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    } else {
        QVERIFY(QDir().mkpath(at));
    }
    const QRegularExpression warning(QStringLiteral("^settings file refused: not a regular file"));
    {
        RNHangBound bound("settings of a file that is no file", 120);
        if (!lock) {
            QTest::ignoreMessage(QtWarningMsg, warning);
            QCOMPARE(read(file, 1, QStringLiteral("g"), {{"k", "default"}}),
                     QVariant(QVariantMap{{"k", "default"}}));
        }
        QTest::ignoreMessage(QtWarningMsg, warning);
        QCOMPARE(write(file, 1, QStringLiteral("g"), {{"k", "v"}}), QVariant(false));
    }
    QFileInfo info(at);
    QVERIFY(info.exists() || info.isSymLink());
    QVERIFY(!info.isFile() || kind == QLatin1String("zero"));
    if (sock >= 0)
        ::close(sock);
}

void tst_RNSettings::manyKeys()
{
    // A write costs in proportion to its keys: it runs on the script
    // thread, never on the GUI thread, and is one pass and one sync.
    const QList<WEXAMethodInfo> methods = WEXABridge::methodsOf(m_fx.module());
    for (const WEXAMethodInfo &info : methods)
        QVERIFY2(!info.onGuiThread, info.name.constData());
    QVariantMap vars;
    for (int i = 0; i < 20000; ++i)
        vars.insert(QStringLiteral("key%1").arg(i), i);
    const QString file = path(QStringLiteral("many.ini"));
    QCOMPARE(write(file, 1, QStringLiteral("g"), vars), QVariant(true));
    const QVariantMap back = read(file, 1, QStringLiteral("g"), {{"key19999", -1}, {"key0", -1}}).toMap();
    QCOMPARE(back.value(QStringLiteral("key19999")).toInt(), 19999);
    QCOMPARE(back.value(QStringLiteral("key0")).toInt(), 0);
}

// QSettings keeps what it read of a file of more than about 360 keys only
// while an object of that file lives: every call read and parsed such a
// file again (a file of 20 000 keys, 14 ms a call). The module keeps it,
// and reads the file again only once it changed.
void tst_RNSettings::largeFileReadOnce()
{
    const QString file = path(QStringLiteral("large.ini"));
    QVariantMap vars;
    for (int i = 0; i < 2000; ++i)
        vars.insert(QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i));
    QCOMPARE(write(file, 1, QStringLiteral("g"), vars), QVariant(true));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // Closes watched too: the system merges an event into the same one
    // right before it that is not read yet.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_OPEN | IN_CLOSE) >= 0);
    // The opens of the file since the last look.
    const auto opens = [watch] {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(at)->len)
                count += (reinterpret_cast<inotify_event *>(at)->mask & IN_OPEN) != 0;
        }
        return count;
    };
    for (int i = 0; i < 10; ++i) {
        const QString key = QStringLiteral("key%1").arg(i * 199);
        QCOMPARE(read(file, 1, QStringLiteral("g"), {{key, ""}}).toMap().value(key).toString(),
                 QStringLiteral("value %1").arg(i * 199));
    }
    QCOMPARE(opens(), 0);

    // Another writer's file is read once, then kept in turn.
    QFile other(file);
    QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(other.write("[g]\nkey0=changed\n") > 0);
    other.close();
    opens();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(read(file, 1, QStringLiteral("g"), {{"key0", ""}, {"key1", "none"}}).toMap(),
                 (QVariantMap{{"key0", "changed"}, {"key1", "none"}}));
    QCOMPARE(opens(), 1);
}

// The folder on the way to the file is swapped for a link to another
// folder after the format's write looked at it and before QSaveFile puts
// the file in place, by name: the file goes into the folder looked at (now
// under another name), and nothing into the folder the link names.
void tst_RNSettings::folderSwappedBeforeCommit()
{
    const QString conf = path(QStringLiteral("conf"));
    const QString spare = path(QStringLiteral("spare"));
    const QString other = path(QStringLiteral("other"));
    QVERIFY(QDir().mkdir(conf) && QDir().mkdir(other));
    QFile old(other + QStringLiteral("/app.ini"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("[General]\nold=1\n") > 0);
    old.close();
    QVERIFY(QFile::link(QStringLiteral("other"), spare));

    QSaveFile save(conf + QStringLiteral("/app.ini"));
    QVERIFY(save.open(QIODevice::WriteOnly));
    QVERIFY(save.write("[General]\nk=v\n") > 0);
    QCOMPARE(RNSettingsFile::checkSaveTarget(save), 0);
    const auto released = qScopeGuard([] { RNSettingsFile::releaseSaveFolder(); });
    QVERIFY(::renameat2(AT_FDCWD, QFile::encodeName(conf).constData(), AT_FDCWD, QFile::encodeName(spare).constData(),
                        RENAME_EXCHANGE) == 0);
    QVERIFY(save.commit());

    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("[General]\nold=1\n"));
    QCOMPARE(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("app.ini")});
    QFile written(spare + QStringLiteral("/app.ini")); // the folder looked at
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("[General]\nk=v\n"));
}

QTEST_MAIN(tst_RNSettings)
#include "tst_rnsettings.moc"
