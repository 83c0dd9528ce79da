/*
 * Tests the updater's logging (opening the log file, its restart by size, levels, line format,
 * write failures, threads, process exit) together with its translations and style sheet. One
 * PvUpdate built in main() serves the whole run, so the tests share its private object, the global
 * level and verbosity settings and one temporary folder; init() and cleanup() put these settings
 * back around each test. A test sets d->logFile, calls openLog(), logs, and compares the file's
 * bytes. Lines reach the handler either directly through log() or, after installHandlers(),
 * through Qt's and the runtime's own calls. For the exit test the executable starts itself again,
 * and main() then runs runExitChild() instead of the tests.
 */
#include "pvupdate_p.h"

#include "votestfilesize.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTranslator>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a test that must
// tell the two apart checks QFile::exists() as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Calls the handler directly, without Qt's dispatch. Thus a QtFatalMsg line returns here instead
// of ending the process, as it would after qFatal(), and the category may be null.
void log(QtMsgType type, const char *category, const QString &text)
{
    QMessageLogContext context(nullptr, 0, nullptr, category);
    PvUpdatePrivate::messageHandler(type, context, text);
}

} // namespace

class tst_PvUpdateLog : public QObject
{
    Q_OBJECT
public:
    // Neither pointer is owned: the application must outlive this object, which main() ensures by
    // declaring it first.
    explicit tst_PvUpdateLog(PvUpdate *app) : m_app(app), d(PvUpdatePrivate::get(app)) {}

private Q_SLOTS:
    // QtTest calls init() before and cleanup() after each test function and each data row, also
    // when a check has failed and left the function early.
    void init();
    void cleanup();

    void defaultLogFile();
    void absoluteLogFile();
    void unopenableLogFile();
    void restartBySize_data();
    void restartBySize();
    void restartBesideAnotherRun();
    void failedWrite_data();
    void failedWrite();
    void levels_data();
    void levels();
    void lineFormat_data();
    void lineFormat();
    void runtimeLines_data();
    void runtimeLines();
    void threadsWriteWholeLines();
    void englishLoadsNothing();
    void catalogueNames();
    void installTranslation();
    void styleSheets();
    void logsAtProcessExit();

private:
    QString openTempLog(const QString &name = QStringLiteral("test.log"));
    void installHandlers();

    QtMessageHandler m_previousHandler = nullptr;
    // Kept apart from the pointer because qInstallMessageHandler(nullptr) is a valid call that
    // puts in Qt's default handler: without the flag, cleanup() would displace QtTest's own
    // handler after tests that installed nothing.
    bool m_handlerInstalled = false;

    PvUpdate *m_app;
    PvUpdatePrivate *d;
    // Shared by the tests of a run, so a file name used twice meets what the earlier test or data
    // row left there.
    QTemporaryDir m_tmp;
};

void tst_PvUpdateLog::init()
{
    // Level 2 lets warnings, critical and fatal messages through, which is why most tests log a
    // warning.
    wexa_log_level = 2;
    wexa_enable_debug = 0;
    // Without verbosity a line has no timestamp, so tests can compare whole files byte for byte.
    g_logVerbose = 0;
    // An empty name makes the next openLog() choose the default one, which defaultLogFile() relies
    // on.
    d->logFile.clear();
}

void tst_PvUpdateLog::cleanup()
{
    // The global hooks and locale are undone here rather than at the end of the tests that set
    // them, since a failed check returns before a test's last lines.
    wexa_setlogfunc(nullptr);
    if (m_handlerInstalled)
        qInstallMessageHandler(m_previousHandler);
    m_handlerInstalled = false;
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
}

QString tst_PvUpdateLog::openTempLog(const QString &name)
{
    const QString path = m_tmp.filePath(name);
    // openLog() appends to a file below the size limit, so without the removal a second data row
    // would find the first row's lines ahead of its own.
    QFile::remove(path);
    // The name has to be set before openLog(), which reads it.
    d->logFile = path;
    d->openLog();
    return path;
}

// Routes Qt's and the runtime's log lines through the updater's handler
// until the test ends.
void tst_PvUpdateLog::installHandlers()
{
    // To be called once per test: a second call would save the updater's handler as the previous
    // one, and cleanup() would then leave it installed.
    m_previousHandler = qInstallMessageHandler(PvUpdatePrivate::messageHandler);
    m_handlerInstalled = true;
    wexa_setlogfunc(PvUpdatePrivate::runtimeLogFunc());
}

void tst_PvUpdateLog::defaultLogFile()
{
    d->openLog();
    QCOMPARE(d->logFile, QStringLiteral("pvupdate.log"));
    const QString path = ZUDDataDir(QStringLiteral("logs")).absoluteFilePath("pvupdate.log");
    // main() points WEXA_DATA_DIR into a temporary folder; this check shows that the default log
    // lands there and not among the user's own files.
    QVERIFY(path.startsWith(qEnvironmentVariable("WEXA_DATA_DIR")));
    QVERIFY(QFile::exists(path));
    log(QtWarningMsg, "default", QStringLiteral("into the default log"));
    // The file is read while the handler still has it open, so a line must have left the handler's
    // buffer by the time the call returns. The other tests that read the log rely on this too.
    QCOMPARE(readAll(path), QByteArray("W/default: into the default log\n"));
}

void tst_PvUpdateLog::absoluteLogFile()
{
    const QString path = openTempLog(QStringLiteral("abs.log"));
    QVERIFY(QFile::exists(path));
    log(QtWarningMsg, "default", QStringLiteral("here"));
    QCOMPARE(readAll(path), QByteArray("W/default: here\n"));
}

void tst_PvUpdateLog::unopenableLogFile()
{
    const QString path = m_tmp.filePath(QStringLiteral("missing/dir/x.log"));
    d->logFile = path;
    // The expectation has to come before openLog(), and QtTest fails the test if the message does
    // not appear. The path is escaped because its dots would match other characters; the system's
    // reason is left open.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^open log file error: \"" + QRegularExpression::escape(path)
                                            + "\" \".+\"$"));
    d->openLog();
    QVERIFY(!QFile::exists(path));
    // Without a log file the handler writes nothing and does not fail.
    log(QtWarningMsg, "default", QStringLiteral("lost"));
    log(QtCriticalMsg, nullptr, QStringLiteral("lost too"));
}

void tst_PvUpdateLog::restartBySize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("restarted");
    // The last two rows lie one byte apart to pin the comparison: a log restarts above 10000000
    // bytes, not at that size.
    QTest::newRow("small") << qint64(10) << false;
    QTest::newRow("exactly the limit") << qint64(10000000) << false;
    QTest::newRow("one byte over") << qint64(10000001) << true;
}

void tst_PvUpdateLog::restartBySize()
{
    QFETCH(qint64, size);
    QFETCH(bool, restarted);
    const QString path = m_tmp.filePath(QStringLiteral("big.log"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Sets the length without writing ten million bytes.
        QVERIFY(file.resize(size));
    }
    d->logFile = path;
    d->openLog();
    log(QtWarningMsg, "default", QStringLiteral("new"));
    const QByteArray line("W/default: new\n");
    // The line has 15 bytes, so the sizes become 25, 10000015 and, after a restart, 15.
    QCOMPARE(QFileInfo(path).size(), (restarted ? 0 : size) + line.size());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(file.size() - line.size()));
    QCOMPARE(file.readAll(), line);
}

// Another run of the user may have the same log open (a run in another
// session, its single-instance lock in a runtime folder of its own). The
// log restarts in place: the other run's lines, written as a run writes
// them (appended), go on landing in the log; and a run that finds the
// other doing the restart (holding the file's lock) leaves the file to it,
// without waiting, nor emptying it once more after the other has written.
void tst_PvUpdateLog::restartBesideAnotherRun()
{
    const QString path = m_tmp.filePath(QStringLiteral("shared.log"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(10000001));
    }
    // With O_APPEND each write goes to the file's current end. After the log is emptied in place,
    // this descriptor therefore writes at offset 0 and leaves no gap of zero bytes.
    const int other = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(other >= 0);
    const auto otherWrites = [other](const QByteArray &line) {
        return ::write(other, line.constData(), size_t(line.size())) == line.size();
    };
    d->logFile = path;
    d->openLog();
    log(QtWarningMsg, "default", QStringLiteral("this run"));
    QVERIFY(otherWrites("other run\n"));
    log(QtWarningMsg, "default", QStringLiteral("this run again"));
    const QByteArray both("W/default: this run\nother run\nW/default: this run again\n");
    // Both writers' lines stand in one file in the order written. Had the restart put a new file
    // in place of the old one, "other run" would have gone to the old one and be absent here.
    QCOMPARE(readAll(path), both);

    // The other run restarts a log that has grown past the limit meanwhile.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(10000001));
    }
    // flock() locks belong to the open file, not to the process, so this one holds off the
    // handler's own descriptor even within one process. That it is granted at once also shows that
    // the earlier openLog() kept no lock.
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    d->openLog();
    log(QtWarningMsg, "default", QStringLiteral("beside the restart"));
    const QByteArray line("W/default: beside the restart\n");
    // The log is over the limit but was left alone: the 30 bytes of the new line make it 10000031.
    QCOMPARE(QFileInfo(path).size(), 10000001 + line.size());
    // Emptied first and unlocked afterwards, so that the restart is complete before another run
    // can take the lock.
    QVERIFY(::ftruncate(other, 0) == 0 && ::flock(other, LOCK_UN) == 0);
    QVERIFY(otherWrites("other run\n"));
    ::close(other);
    log(QtWarningMsg, "default", QStringLiteral("this run"));
    // This run opened the log before it was emptied, yet its line follows directly after the
    // other's: it appends too, and does not go on from its old offset.
    QCOMPARE(readAll(path), QByteArray("other run\nW/default: this run\n"));
}

namespace {

// Standard error goes into a pipe while the object lives (a pipe, as no
// file size limit applies to it); text() gives what came.
class StderrCapture
{
public:
    StderrCapture()
    {
        // What is still buffered belongs to the real standard error and must leave before the
        // descriptor is switched.
        std::fflush(stderr);
        // Non-blocking, because text() reads while this object still holds the write end: a
        // blocking read would wait forever after the last byte. If the pipe cannot be made,
        // standard error stays as it was and text() is empty.
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
    }
    ~StderrCapture()
    {
        // Needed when a failed check leaves the test before text() has been called.
        restore();
        for (int fd : m_pipe) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Ends the capture as well: standard error is put back first, so later output is not
    // collected, and a second call finds the pipe drained.
    QByteArray text()
    {
        restore();
        QByteArray all;
        char buffer[4096];
        ssize_t got;
        // Ends at the first read that gives nothing, which on the drained pipe is an error return
        // and not an end of file.
        while (m_pipe[0] >= 0 && (got = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
            all.append(buffer, int(got));
        return all;
    }

private:
    void restore()
    {
        // Flushed before the switch so that buffered text still goes into the pipe.
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            // Makes a second call harmless, as the destructor runs restore() again after text().
            m_saved = -1;
        }
    }

    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};

} // namespace

void tst_PvUpdateLog::failedWrite_data()
{
    QTest::addColumn<int>("lineSize");
    QTest::addColumn<int>("wholeLines"); // how many of the lines fit
    // Short lines go through Qt's file buffer; a line larger than it (16
    // KiB) is handed to the file engine as one block.
    QTest::newRow("short lines") << 40 << 2;
    QTest::newRow("a line larger than Qt's buffer") << 40000 << 0;
}

// A line that cannot be written whole (here past the file size limit, as
// on a full disk) is not left cut in the log: the log keeps its whole lines,
// standard error gives the system's reason once, and no line is written
// to the file after it.
void tst_PvUpdateLog::failedWrite()
{
    QFETCH(int, lineSize);
    QFETCH(int, wholeLines);
    const QString path = openTempLog();
    log(QtWarningMsg, "default", QStringLiteral("before"));
    const QByteArray before("W/default: before\n");
    QCOMPARE(readAll(path), before);
    // The prefix "W/default: " takes 11 bytes and the newline one, so a line of 40 bytes carries
    // 28 letters.
    const QString text = QString(lineSize - 12, QLatin1Char('x'));
    const QByteArray line = "W/default: " + text.toUtf8() + '\n';
    QCOMPARE(line.size(), lineSize);
    StderrCapture capture;
    {
        // Room for the whole lines and half of the next one.
        VoTest::FileSizeLimit limit(rlim_t(before.size() + wholeLines * lineSize + lineSize / 2));
        QVERIFY(limit.ok());
        // The first line in the log has 18 bytes. For short lines the limit is 18 + 80 + 20 = 118:
        // two lines end at 98 and the third would need 138. For the large line it is 20018, where
        // 40018 are needed. The further rounds show that the error is reported once, not per line.
        for (int i = 0; i < wholeLines + 3; ++i)
            log(QtWarningMsg, "default", text);
    }
    // The limit object is out of scope by now and this line would fit, so its absence below shows
    // that the handler gave up the file at the first failure.
    log(QtWarningMsg, "default", QStringLiteral("after the limit"));
    QByteArray expected = before;
    for (int i = 0; i < wholeLines; ++i)
        expected += line;
    QCOMPARE(readAll(path), expected);
    QCOMPARE(capture.text(), "pvupdate: log file write error: " + QFile::encodeName(path) + ": "
             + QByteArray(std::strerror(EFBIG)) + "; no more lines are written there\n");
}

void tst_PvUpdateLog::levels_data()
{
    QTest::addColumn<int>("level");
    // The marks of the lines expected in the file. It is used as a set, so the order of the
    // letters has no meaning.
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("0") << 0 << QByteArray();
    QTest::newRow("-1") << -1 << QByteArray();
    QTest::newRow("1") << 1 << QByteArray("CF");
    QTest::newRow("2") << 2 << QByteArray("WCF");
    QTest::newRow("3") << 3 << QByteArray("WCFI");
    QTest::newRow("4") << 4 << QByteArray("DWCFI");
    QTest::newRow("9") << 9 << QByteArray("DWCFI");
}

void tst_PvUpdateLog::levels()
{
    QFETCH(int, level);
    QFETCH(QByteArray, written);
    const QString path = openTempLog();
    wexa_log_level = level;
    wexa_enable_debug = level <= 0 ? 1 : 0; // nothing is echoed either
    log(QtDebugMsg, "default", QStringLiteral("d"));
    log(QtWarningMsg, "default", QStringLiteral("w"));
    log(QtCriticalMsg, "default", QStringLiteral("c"));
    log(QtFatalMsg, "default", QStringLiteral("f"));
    log(QtInfoMsg, "default", QStringLiteral("i"));

    QByteArray expected;
    // Must stand in the order of the log() calls above, because the selected lines are joined and
    // compared as one text. For level 3, "WCFI" selects everything but the D line.
    const struct { char mark; const char *line; } all[] = {
        {'D', "D/default: d\n"}, {'W', "W/default: w\n"}, {'C', "C/default: c\n"},
        {'F', "F/default: f\n"}, {'I', "I/default: i\n"}};
    for (const auto &entry : all) {
        if (written.contains(entry.mark))
            expected += entry.line;
    }
    QCOMPARE(readAll(path), expected);
}

void tst_PvUpdateLog::lineFormat_data()
{
    QTest::addColumn<int>("verbose");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("pattern");

    // The text holds "%s" to show that the handler writes a message as it is and does not use it
    // as a format.
    QTest::newRow("plain") << 0 << QByteArray("default") << "^W/default: text ü%s\n$";
    QTest::newRow("no category") << 0 << QByteArray() << "^W/: text ü%s\n$";
    QTest::newRow("timestamp") << 1 << QByteArray("net")
                               << "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d W/net: text ü%s\n$";
}

void tst_PvUpdateLog::lineFormat()
{
    QFETCH(int, verbose);
    QFETCH(QByteArray, category);
    QFETCH(QString, pattern);
    const QString path = openTempLog();
    g_logVerbose = verbose;
    // constData() of an empty QByteArray points to an empty string, not to null, so the null
    // category has to be passed explicitly.
    log(QtWarningMsg, category.isEmpty() ? nullptr : category.constData(),
        QString::fromUtf8("text ü%s"));
    const QString text = QString::fromUtf8(readAll(path));
    QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(text));
}

void tst_PvUpdateLog::runtimeLines_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("level 2") << 2 << QByteArray("C/rt: crit 1\nW/rt: warn 100% %s\n");
    QTest::newRow("level 4")
            << 4 << QByteArray("C/rt: crit 1\nW/rt: warn 100% %s\nI/rt: info\nD/rt: debug\n");
}

void tst_PvUpdateLog::runtimeLines()
{
    QFETCH(int, level);
    QFETCH(QByteArray, expected);
    const QString path = openTempLog();
    wexa_log_level = level;
    installHandlers();
    wexa_error("rt", "crit %d", 1);
    // The percent signs arrive through an argument: they must survive the runtime's formatting and
    // not be formatted a second time on the way to the file.
    wexa_warning("rt", "%s", "warn 100% %s");
    wexa_info("rt", "info");
    wexa_debug("rt", "debug");
    QCOMPARE(readAll(path), expected);
    // Called directly and after the comparison, so only the return value counts here.
    QCOMPARE(PvUpdatePrivate::runtimeLogFunc()(7, "rt", "other"), 1);
}

void tst_PvUpdateLog::threadsWriteWholeLines()
{
    const QString path = openTempLog();
    g_logVerbose = 1;
    installHandlers();
    // A const int with a constant initialiser can be read in the lambdas below without a capture;
    // a value computed at run time could not.
    const int count = 300;
    QThread *qtThread = QThread::create([] {
        for (int i = 0; i < count; ++i)
            qWarning("from qt thread %d with a longer text to write", i);
    });
    QThread *runtimeThread = QThread::create([] {
        for (int i = 0; i < count; ++i)
            wexa_warning("rt", "from runtime thread %d with a longer text", i);
    });
    qtThread->start();
    runtimeThread->start();
    // The time bound turns a deadlock between the two writers into a failed test. The threads must
    // also have ended before they are deleted.
    QVERIFY(qtThread->wait(30000));
    QVERIFY(runtimeThread->wait(30000));
    delete qtThread;
    delete runtimeThread;

    const QList<QByteArray> lines = readAll(path).split('\n');
    // 600 lines, and one empty piece after the last newline.
    QCOMPARE(lines.size(), 2 * count + 1);
    QVERIFY(lines.last().isEmpty());
    // Anchored at both ends, so a line cut or mixed with the other thread's fails. How the
    // threads' lines alternate is left open.
    const QRegularExpression re(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d W/"
            "(default: from qt thread \\d+ with a longer text to write"
            "|rt: from runtime thread \\d+ with a longer text)$");
    for (int i = 0; i < lines.size() - 1; ++i)
        QVERIFY2(re.match(QString::fromUtf8(lines.at(i))).hasMatch(), lines.at(i).constData());
}

void tst_PvUpdateLog::englishLoadsNothing()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    // Counted beforehand because the shared application may already own translators; only an
    // increase would be wrong.
    const int before = m_app->findChildren<QTranslator *>().size();
    d->installTranslations();
    QCOMPARE(m_app->findChildren<QTranslator *>().size(), before);
}

void tst_PvUpdateLog::catalogueNames()
{
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    const QString folder = QCoreApplication::applicationDirPath() + "/translations/";
    // The warnings expected below appear only while no catalogues lie beside the test program.
    QVERIFY(!QFile::exists(folder));
    for (const char *name : {"qt", "vogui", "pvupdate"}) {
        const QString expected = "load translation failed: \"" + folder + name + "_zh_CN.qm\"";
        QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
    }
    d->installTranslations();
}

void tst_PvUpdateLog::installTranslation()
{
    const QString lrelease = QStandardPaths::findExecutable(QStringLiteral("lrelease"));
    if (lrelease.isEmpty())
        QSKIP("lrelease is not installed");
    const QString ts = m_tmp.filePath(QStringLiteral("pvupdate_de_DE.ts"));
    {
        QFile file(ts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                   "<TS version=\"2.1\" language=\"de_DE\"><context><name>PvUpdateDialog</name>"
                   "<message><source>Update</source><translation>Aktualisieren</translation>"
                   "</message></context></TS>\n");
    }
    QProcess tool;
    // lrelease writes its result beside the source under the same base name, here
    // pvupdate_de_DE.qm, the name that installTranslation() builds from the catalogue and the
    // locale.
    tool.start(lrelease, {QStringLiteral("-silent"), ts});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);

    const QLocale german(QStringLiteral("de_DE"));
    QVERIFY(d->installTranslation(german, QStringLiteral("pvupdate"), m_tmp.path()));
    // Context and source text must equal those in the .ts file above, otherwise translate()
    // returns "Update" unchanged.
    QCOMPARE(QCoreApplication::translate("PvUpdateDialog", "Update"),
             QStringLiteral("Aktualisieren"));

    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("load translation failed: \"" + m_tmp.path() + "/vogui_de_DE.qm\""));
    QVERIFY(!d->installTranslation(german, QStringLiteral("vogui"), m_tmp.path()));
}

void tst_PvUpdateLog::styleSheets()
{
    QFile main(QStringLiteral(":/qss/pvupdate.qss"));
    QFile mac(QStringLiteral(":/qss/pvupdate_mac.qss"));
    QFile win(QStringLiteral(":/qss/pvupdate_win32.qss"));
    QVERIFY(main.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(mac.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(win.open(QIODevice::ReadOnly | QIODevice::Text));
    // The order matters: the mac sheet follows the main one, and later rules win over equal
    // earlier ones in a style sheet.
    const QString expected = QString::fromUtf8(main.readAll()) + QString::fromUtf8(mac.readAll());
    QCOMPARE(m_app->styleSheet(), expected);
    QVERIFY(!m_app->styleSheet().contains(QString::fromUtf8(win.readAll())));
}

namespace {

const char ExitChildVariable[] = "PVUPDATELOG_EXIT_CHILD";

// Logs through Qt when static objects are destroyed, after main returned.
struct LogsWhenDestroyed
{
    ~LogsWhenDestroyed() { qWarning("from a static destructor"); }
};

void logAtExit()
{
    wexa_warning("exit", "from an exit handler");
}

// The child of logsAtProcessExit: opens the log at path with both handlers
// installed and leaves them installed while the process ends.
int runExitChild(int argc, char **argv, const QString &path)
{
    // Built before logAtExit is registered, and exit runs these in reverse: first the exit
    // handler, then this destructor, both after main() has returned.
    static LogsWhenDestroyed lastWords;
    Q_UNUSED(lastWords);
    std::atexit(logAtExit);
    {
        // The inner block destroys the application while the handlers stay installed, so the
        // warning after it tests a handler without its PvUpdate.
        PvUpdate app(argc, argv);
        PvUpdatePrivate *d = PvUpdatePrivate::get(&app);
        d->logFile = path;
        d->openLog();
        qInstallMessageHandler(PvUpdatePrivate::messageHandler);
        wexa_setlogfunc(PvUpdatePrivate::runtimeLogFunc());
        qWarning("while running");
    }
    qWarning("after the application");
    return 0;
}

} // namespace

void tst_PvUpdateLog::logsAtProcessExit()
{
    // Qt and the runtime may log after main has returned; the handler must
    // still have its file then, or the process crashes on its way out.
    const QString path = m_tmp.filePath(QStringLiteral("exit.log"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable sends the child's main() into runExitChild(). The rest of the environment is
    // copied, including the data folders set by this process, so the child stays within the
    // temporary folder too.
    env.insert(QString::fromLatin1(ExitChildVariable), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    // A crash during exit shows here, as it could come after the lines were already written.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QByteArray log = readAll(path);
    QVERIFY2(log.contains("W/default: while running\n"), log.constData());
    QVERIFY2(log.contains("W/default: after the application\n"), log.constData());
    QVERIFY2(log.contains("from an exit handler\n"), log.constData());
    QVERIFY2(log.contains("W/default: from a static destructor\n"), log.constData());
}

int main(int argc, char **argv)
{
    // Looked at before anything else, so that the child builds its own application and runs no
    // tests.
    const QString exitChildLog = qEnvironmentVariable(ExitChildVariable);
    if (!exitChildLog.isEmpty())
        return runExitChild(argc, argv, exitChildLog);
    // Declared outside the block below, so that the folder is removed after the application is
    // gone. The variables are set before the application is built, so that its constructor already
    // sees them.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("share")).toUtf8());
    qputenv("WEXA_DATA_DIR", home.filePath(QStringLiteral("wexa")).toUtf8());
    int status = 0;
    {
        PvUpdate app(argc, argv);
        QTEST_DISABLE_KEYPAD_NAVIGATION
        tst_PvUpdateLog test(&app);
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_pvupdatelog.moc"
