/*
 * Exercises the SQLite module through its script-facing calls against real database files,
 * checking what reaches the success or error callback. Qt Test runs init() before and cleanup()
 * after each data row, so a row starts with its own temporary folder and a newly loaded module.
 * Most tests go through call(), which waits for one answer, and through openDb() and sql(), which
 * build on it. A database has to be opened first and is then addressed by the exact name it was
 * opened with. Functions ending in _data supply the inputs and expected results of the test they
 * are named after. Three tests instead start the host program as a separate process and compare
 * its standard output with expected lines.
 */
#include "services/vomodentry.h"
#include "services/sqlite.h"
#include "vomodulefixture.h"

#include <QtCore/QProcess>
#include <QtCore/QRegExp>
#include <QtCore/QRegularExpression>
#include <QtCore/QSizeF>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

// Qt Test finds the tests through the meta-object: a private slot runs as a test unless it is
// init, cleanup or ends in _data. A new test therefore needs its declaration in the slots section,
// while helpers must stay outside it.
class tst_SQLite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void constants();
    void openErrors_data();
    void openErrors();
    void openTwiceKeepsOneConnection();
    void twoNamesOneFile();
    void readOnlyAndAssetChangeNothing();
    void locations_data();
    void locations();
    void close();
    void deleteDatabase();
    void deleteErrors_data();
    void deleteErrors();
    void attachAndEcho();
    void batchGoesOnAfterAFailure();
    void batchWithoutDatabase();
    void statementErrors_data();
    void statementErrors();
    void rowsAndCounts();
    void countsOfStatementsThatChangeNothing_data();
    void countsOfStatementsThatChangeNothing();
    void parametersAreData();
    void waitsForALockedDatabase();
    void pendingDatabasesAtDestruction();
    void insertIdOnlyFromInserts_data();
    void insertIdOnlyFromInserts();
    void nullReadsBackAsNull();
    void batchOfMixedStatements();
    void valuesKeepTheirKinds_data();
    void valuesKeepTheirKinds();
    void valuesWithoutSqlValue_data();
    void valuesWithoutSqlValue();
    void parametersFromScript();
    void failedLaterRowFailsTheStatement();
    void keptStatementsAreBounded();
    void keptStatementsRenewedInABatch();
    void statementPartsOfOtherKinds();
    void exampleThroughHost();
    void answersThroughHost();

private:
    struct Answer
    {
        bool ok = false;   // the success callback answered
        QVariant value;    // its one value
    };
    // The argument must be relative, since QTemporaryDir::filePath() refuses absolute paths.
    // Nothing is created, and ".." parts stay in the result. It needs m_dir, which init() sets, so
    // it can't be used in the _data functions: Qt Test calls those once, before init() runs for
    // their first row.
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    Answer call(const char *method, const QVariantMap &options);
    // Opens name at its path in the temp folder.
    void openDb(const QString &name);
    // Runs one statement and gives back what the success callback received, which may itself
    // describe an SQL error; the text "error callback" stands for the other callback.
    QVariant sql(const QString &dbname, const QString &statement, const QVariantList &params = QVariantList());
    static QVariantMap statement(const QString &sql, const QVariant &qid = QVariant());
    static int connectionCount();

    // Declared before the fixture, so that if both are still set when the test object is
    // destroyed, the module goes first and the folder with its files after it.
    QScopedPointer<QTemporaryDir> m_dir;
    VoModuleFixture<SQLite> m_fx;
};

void tst_SQLite::init()
{
    // A folder per data row lets rows reuse a file name such as "s.db" without meeting the tables
    // an earlier row created.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(m_fx.load(&wexa_load_module));
    // Relative "nosync" names are the working folder's.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void tst_SQLite::cleanup()
{
    // The module goes first, because it may still hold files of the temp folder open. The working
    // folder is moved away next, as some platforms refuse to remove the current one.
    // pendingDatabasesAtDestruction() has already reset the fixture by now, so a second reset has
    // to be harmless.
    m_fx.reset();
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
    // Several tests point this at their own temp folder, which is gone by now. The setting is not
    // tied to the fixture, so without this line a later test would inherit a dead path.
    ZUDSetAppDataDir(QString());
    // Checked last, because a failing QCOMPARE leaves the function and would skip the steps above.
    // The module has been destroyed here, so a count above 0 means that it left a connection
    // registered with Qt.
    QCOMPARE(connectionCount(), 0);
}

// Turns the asynchronous answer into a plain value. Trouble with the answering itself is reported
// as a text in value, so that it shows up in the caller's comparison with the expected answer.
tst_SQLite::Answer tst_SQLite::call(const char *method, const QVariantMap &options)
{
    // The options map is the single argument of the module method, hence the one-element list.
    const WexaCall c = m_fx.call(method, {options});
    // Longer than the busy time-out, so that a statement that waits for a
    // lock in vain still answers within the wait.
    const WexaAnswer a = m_fx->waitAnswer(c, 15000);
    Answer answer;
    // Covers both no answer within the wait and an answer with a number of arguments other than
    // one. ok keeps its initial false here.
    if (!a.answered || a.args.size() != 1) {
        answer.value = QStringLiteral("bad answer");
        return answer;
    }
    // Index 0 is the success callback; the other index is the error callback.
    answer.ok = a.index == 0;
    answer.value = a.args.first();
    // Exactly one of the two ids is answered, once.
    m_fx->drain();
    // This has to follow drain(), which gives a late second answer the chance to arrive before the
    // answers are counted. The text replaces the value already stored, while ok stays as it is.
    if (m_fx->answersOf(c).size() != 1)
        answer.value = QStringLiteral("answered twice");
    return answer;
}

// The database is opened under its absolute path, so later calls must name it as path(name) and
// not as the bare name. A failed check leaves only this helper, and the calling test goes on with
// its next line.
void tst_SQLite::openDb(const QString &name)
{
    const Answer a = call("open", {{"name", path(name)}});
    QVERIFY(a.ok);
    QCOMPARE(a.value, QVariant("Database opened"));
}

// Without a valid qid the key is left out altogether rather than set to an empty value;
// batchGoesOnAfterAFailure() relies on that for its third statement.
QVariantMap tst_SQLite::statement(const QString &sql, const QVariant &qid)
{
    QVariantMap map{{"sql", sql}};
    if (qid.isValid())
        map.insert(QStringLiteral("qid"), qid);
    return map;
}

// Failures of a statement, such as a syntax error or a database that isn't open, arrive through
// the success callback as a text or as a map of code and message. Tests therefore compare the
// returned value and don't expect "error callback" for them. The params key is sent even when the
// list is empty.
QVariant tst_SQLite::sql(const QString &dbname, const QString &text, const QVariantList &params)
{
    QVariantMap ex = statement(text);
    ex.insert(QStringLiteral("params"), params);
    const Answer a = call("executeSql", {{"dbargs", QVariantMap{{"dbname", dbname}}}, {"ex", ex}});
    if (!a.ok)
        return QStringLiteral("error callback");
    return a.value;
}

// Reads Qt's process-wide list of connections, so it sees what the module registered even after
// the module is gone. Connections under other names, such as the "holder" one of
// waitsForALockedDatabase(), don't count. The comparison adds 1 for a match and 0 otherwise.
int tst_SQLite::connectionCount()
{
    int count = 0;
    for (const QString &name : QSqlDatabase::connectionNames())
        count += name.startsWith(QLatin1String("sqlite:"));
    return count;
}

void tst_SQLite::constants()
{
    const QVariant c = m_fx.module()->getConstants();
    // Needed beside the emptiness check, since toMap() on an invalid variant gives an empty map
    // too.
    QVERIFY(c.isValid());
    QVERIFY(c.toMap().isEmpty());
}

void tst_SQLite::openErrors_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("error");
    // The key is missing in this row and present but empty in the next; both must give the same
    // message.
    QTest::newRow("no name") << QVariantMap{{"dblocation", "docs"}} << QStringLiteral("You must specify database name");
    QTest::newRow("empty name") << QVariantMap{{"name", ""}} << QStringLiteral("You must specify database name");
    QTest::newRow("missing folder") << QVariantMap{{"name", "no/such/dir/x.db"}, {"dblocation", "docs"}}
                                    << QStringLiteral("Unable to open DB");
    // With the data folder as base, the name leads to "no/such" beside that folder. Leaving the
    // folder isn't what makes it fail, as locations_data() has a "../up.db" that opens; the
    // missing sub-folder is.
    QTest::newRow("missing folder above docs") << QVariantMap{{"name", "../no/such/x.db"}, {"dblocation", "docs"}}
                                               << QStringLiteral("Unable to open DB");
}

void tst_SQLite::openErrors()
{
    QFETCH(QVariantMap, options);
    QFETCH(QString, error);
    // The data folder itself exists, so the "missing folder" rows fail for the sub-folders in
    // their names and not for want of a base folder.
    QVERIFY(QDir().mkpath(path("data")));
    ZUDSetAppDataDir(path("data"));
    const Answer a = call("open", options);
    QVERIFY(!a.ok);
    QCOMPARE(a.value, QVariant(error));
    QVERIFY(!QFile::exists(path("out.db")));
    // A refused open must take its connection out of Qt's list again, or repeated attempts would
    // pile up entries.
    QCOMPARE(connectionCount(), 0);
    // Nothing is kept: the same name is tried afresh.
    const Answer again = call("open", options);
    QCOMPARE(again.value, QVariant(error));
}

// Open databases are looked up by the name as given, without the location. The second open asks
// for another folder, yet gets the connection of the first.
void tst_SQLite::openTwiceKeepsOneConnection()
{
    QVERIFY(QDir().mkpath(path("data")));
    ZUDSetAppDataDir(path("data"));
    QCOMPARE(call("open", {{"name", "a.db"}, {"dblocation", "docs"}}).value, QVariant("Database opened"));
    // Drops what the first open logged, so that the count of 1 below belongs to the second open.
    WexaTestKit::clearLogs();
    const Answer second = call("open", {{"name", "a.db"}, {"dblocation", "nosync"}});
    QVERIFY(second.ok);
    QCOMPARE(second.value, QVariant("Database opened"));
    QCOMPARE(WexaTestKit::logCount(4, "sqlite", "Reusing existing database connection for db name a.db"), 1);
    QCOMPARE(connectionCount(), 1);
    QVERIFY(QFile::exists(path("data/a.db")));
    // The entry still points into the data folder: the "nosync" of the second call had no effect
    // on it.
    QCOMPARE(m_fx.module()->findOpenDBs("a.db")->path, QDir(path("data")).absoluteFilePath("a.db"));
}

// The reverse of the reuse by name: two spellings of one file are two names, so they get two
// connections, and closing one must leave the other usable.
void tst_SQLite::twoNamesOneFile()
{
    // A relative "nosync" name is the working folder's; an absolute one is used as it is.
    const QString file = path("shared.db");
    QCOMPARE(call("open", {{"name", "shared.db"}}).value, QVariant("Database opened"));
    QCOMPARE(call("open", {{"name", file}}).value, QVariant("Database opened"));
    QCOMPARE(connectionCount(), 2);
    sql("shared.db", "CREATE TABLE t(v)");
    sql("shared.db", "INSERT INTO t VALUES (1)");
    // Read through the second connection, so the row proves that both names reached the same file.
    const QVariantList rows = sql(file, "SELECT v FROM t").toMap().value("rows").toList();
    QCOMPARE(rows, (QVariantList{QVariantMap{{"v", 1}}}));
    QCOMPARE(call("close", {{"path", "shared.db"}}).value, QVariant("DB closed"));
    // "shared.db" is closed by now, yet the absolute name still answers from its own connection.
    QCOMPARE(sql(file, "SELECT count(*) AS n FROM t").toMap().value("rows"),
             QVariant(QVariantList{QVariantMap{{"n", 1}}}));
}

void tst_SQLite::readOnlyAndAssetChangeNothing()
{
    const QString asset = path("asset.db");
    // Creates an empty file; the temporary QFile closes it again at the end of the statement.
    QFile(asset).open(QIODevice::WriteOnly);
    const Answer a = call("open", {{"name", path("rw.db")}, {"readOnly", true}, {"assetFilename", asset}});
    QCOMPARE(a.value, QVariant("Database opened"));
    // A table can be created and filled although the call asked for readOnly, which shows that the
    // option is accepted and has no effect.
    QCOMPARE(sql(path("rw.db"), "CREATE TABLE t(v)").toMap().value("rowsAffected"), QVariant(0));
    QCOMPARE(sql(path("rw.db"), "INSERT INTO t VALUES (1)").toMap().value("rowsAffected"), QVariant(1));
    // Still 0 bytes, so the asset file wasn't used as the database either.
    QCOMPARE(QFileInfo(asset).size(), 0);
}

void tst_SQLite::locations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // relative to the temp folder, or absolute
    QTest::newRow("docs") << "docs" << "d.db" << "data/d.db";
    QTest::newRow("docs, sub-folder") << "docs" << "sub/d.db" << "data/sub/d.db";
    QTest::newRow("nosync, relative") << "nosync" << "n.db" << "n.db";
    // A leading "@" stands for an absolute path in the temp folder. The folder doesn't exist yet
    // while the rows are built, so locations() replaces the mark later.
    QTest::newRow("docs, absolute") << "docs" << "@abs.db" << "abs.db";
    // One rule for every name the scripts give: a relative one is resolved
    // against the folder, as an absolute one reaches any path.
    QTest::newRow("docs, parent") << "docs" << "../up.db" << "up.db";
    // Starting in data, "sub" goes down one level and the two ".." climb to data and then to the
    // temp folder, which gives the same file as the row above.
    QTest::newRow("docs, in and out") << "docs" << "sub/../../up.db" << "up.db";
    QTest::newRow("nosync, absolute") << "nosync" << "@abs.db" << "abs.db";
    // For this row locations() leaves the dblocation option out of the calls, so it also covers
    // the default location.
    QTest::newRow("empty is nosync") << "" << "@abs.db" << "abs.db";
    // "DOCS" isn't taken for "docs": the file lands in the working folder like a "nosync" one, and
    // not in data.
    QTest::newRow("case counts") << "DOCS" << "n.db" << "n.db";
    // The one row whose file lies outside the temp folder. The delete at the end of locations()
    // removes it, and the folder of the test program has to be writable.
    QTest::newRow("libs") << "libs" << "l.db" << QCoreApplication::applicationDirPath() + "/l.db";
}

void tst_SQLite::locations()
{
    QFETCH(QString, location);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Opening doesn't create missing folders, as openErrors() shows, so data and data/sub have to
    // exist beforehand for the rows that pass through them.
    QVERIFY(QDir().mkpath(path("data/sub")));
    ZUDSetAppDataDir(path("data"));
    if (name.startsWith(QLatin1Char('@')))
        name = path(name.mid(1));
    // The "libs" row expects an absolute path, which path() can't take.
    const QString file = QDir::isAbsolutePath(expected) ? expected : path(expected);
    // absoluteFilePath() resolves a relative result against the working folder, which init() set
    // to the temp folder, and so makes it comparable with the expected path.
    QCOMPARE(QFileInfo(SQLite::getDBPath(location, name)).absoluteFilePath(), file);

    // open reads the name from "name" and wexa_delete reads it from "path"; filling in both lets
    // one map serve the two calls.
    QVariantMap options{{"name", name}, {"path", name}};
    if (!location.isEmpty())
        options.insert(QStringLiteral("dblocation"), location);
    QCOMPARE(call("open", options).value, QVariant("Database opened"));
    QVERIFY(QFile::exists(file));
    // The database is still open here. The delete must resolve location and name to the same file
    // as the open did, or the file would remain.
    QCOMPARE(call("wexa_delete", options).value, QVariant("DB deleted"));
    QVERIFY(!QFile::exists(file));
}

void tst_SQLite::close()
{
    Answer a = call("close", QVariantMap());
    QCOMPARE(a.value, QVariant("You must specify database path"));
    QVERIFY(!a.ok);
    // An unknown name is an error with its own text, distinct from a missing path, and leaves one
    // line in the log.
    a = call("close", {{"path", "never"}});
    QCOMPARE(a.value, QVariant("Specified db was not open"));
    QVERIFY(!a.ok);
    QCOMPARE(WexaTestKit::logCount(2, "sqlite", "close: db name was not found in open databases: never"), 1);

    openDb("c.db");
    a = call("close", {{"path", path("c.db")}});
    QVERIFY(a.ok);
    QCOMPARE(a.value, QVariant("DB closed"));
    QCOMPARE(connectionCount(), 0);
    // The name must vanish from the module's own table as well as from Qt's list, or the next open
    // would reuse a closed connection.
    QVERIFY(!m_fx.module()->findOpenDBs(path("c.db")));
    QCOMPARE(sql(path("c.db"), "SELECT 1"), QVariant("No such database, you must open it first"));
    // Closed, it opens again.
    openDb("c.db");
}

void tst_SQLite::deleteDatabase()
{
    openDb("del.db");
    // Creating a table makes SQLite write the file, so there is real content to delete.
    sql(path("del.db"), "CREATE TABLE t(v)");
    // A neighbour whose name merely begins with the database's name. It has to survive, which
    // rules out deleting by prefix.
    QFile other(path("del.db-other"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    const Answer a = call("wexa_delete", {{"path", path("del.db")}});
    QVERIFY(a.ok);
    QCOMPARE(a.value, QVariant("DB deleted"));
    QVERIFY(!QFile::exists(path("del.db")));
    QVERIFY(QFile::exists(path("del.db-other")));
    // The database was open when it was deleted, so the delete has to close the connection itself
    // and forget the name.
    QCOMPARE(connectionCount(), 0);
    QCOMPARE(sql(path("del.db"), "SELECT 1"), QVariant("No such database, you must open it first"));
}

void tst_SQLite::deleteErrors_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("error");
    QTest::newRow("no path") << QVariantMap{{"dblocation", "docs"}} << QStringLiteral("You must specify database path");
    QTest::newRow("missing file") << QVariantMap{{"path", "open.db"}, {"dblocation", "docs"}}
                                  << QStringLiteral("The database does not exist on that path");
    QTest::newRow("above docs, missing") << QVariantMap{{"path", "../gone.db"}, {"dblocation", "docs"}}
                                         << QStringLiteral("The database does not exist on that path");
    // The path exists, so this row passes the existence check and fails at the removal. The folder
    // must still be there afterwards.
    QTest::newRow("a folder") << QVariantMap{{"path", "folder"}, {"dblocation", "docs"}}
                              << QStringLiteral("Delete DB error");
}

void tst_SQLite::deleteErrors()
{
    QFETCH(QVariantMap, options);
    QFETCH(QString, error);
    // Creates data as well as the folder in it that the "a folder" row tries to delete.
    QVERIFY(QDir().mkpath(path("data/folder")));
    ZUDSetAppDataDir(path("data"));
    QFile keep(path("keep.db"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    // "open.db" is open from the temp folder, so a "docs" delete finds no
    // file, yet closes the database of that name all the same.
    QCOMPARE(call("open", {{"name", "open.db"}}).value, QVariant("Database opened"));

    const Answer a = call("wexa_delete", options);
    QVERIFY(!a.ok);
    QCOMPARE(a.value, QVariant(error));
    QVERIFY(QFile::exists(path("keep.db")));
    QVERIFY(QFileInfo(path("data/folder")).isDir());
    // True just for the row with the path "open.db". Its delete fails but closes the database,
    // which leaves no entry and 0 connections. In the other rows "open.db" isn't named, so it
    // stays open and the count is 1.
    const bool namedOpen = options.value("path") == QLatin1String("open.db");
    QCOMPARE(bool(m_fx.module()->findOpenDBs("open.db")), !namedOpen);
    QCOMPARE(connectionCount(), namedOpen ? 0 : 1);
}

void tst_SQLite::attachAndEcho()
{
    Answer a = call("attach", {{"name", "x"}});
    QVERIFY(!a.ok);
    QCOMPARE(a.value, QVariant("Not implemented yet"));
    // A number comes back as text, 12 as "12". Without a value the call still succeeds and answers
    // an empty string.
    a = call("echoStringValue", {{"value", 12}});
    QVERIFY(a.ok);
    QCOMPARE(a.value, QVariant("12"));
    a = call("echoStringValue", QVariantMap());
    QVERIFY(a.ok);
    QCOMPARE(a.value, QVariant(QString()));
}

void tst_SQLite::batchGoesOnAfterAFailure()
{
    const QString db = path("batch.db");
    openDb("batch.db");
    sql(db, "CREATE TABLE t(v)");
    // The second statement misspells VALUES so that it can't be parsed, and the third has no qid.
    // The qids of the first two differ in kind, a number and a text, and must come back unchanged.
    const QVariantMap options{
        {"dbargs", QVariantMap{{"dbname", db}}},
        {"executes", QVariantList{statement("INSERT INTO t VALUES (1)", 1), statement("INSERT INTO t VALUS (2)", "two"),
                                  statement("INSERT INTO t VALUES (3)")}}};
    // Both methods must give the same answer for the same options. The table isn't cleared between
    // the two rounds, so each adds the rows 1 and 3.
    for (const char *method : {"executeSqlBatch", "backgroundExecuteSqlBatch"}) {
        const Answer a = call(method, options);
        // A failed statement doesn't fail the batch: the success callback is used, and each entry
        // carries its own type.
        QVERIFY(a.ok);
        const QVariantList entries = a.value.toList();
        QCOMPARE(entries.size(), 3);
        const QVariantMap first = entries.at(0).toMap();
        QCOMPARE(first.value("qid"), QVariant(1));
        QCOMPARE(first.value("type"), QVariant("success"));
        QVERIFY(!first.contains("error"));
        QCOMPARE(first.value("result").toMap().value("rowsAffected"), QVariant(1));
        const QVariantMap second = entries.at(1).toMap();
        QCOMPARE(second.value("qid"), QVariant("two"));
        QCOMPARE(second.value("type"), QVariant("error"));
        QCOMPARE(second.value("error").toMap().value("code"), QVariant(5));
        QVERIFY2(second.value("error").toMap().value("message").toString().contains("syntax error"),
                 qPrintable(second.value("error").toMap().value("message").toString()));
        // The error map is stored under both keys, so a reader that looks only at "result" finds
        // it as well.
        QCOMPARE(second.value("result"), second.value("error"));
        const QVariantMap third = entries.at(2).toMap();
        // An entry keeps the "qid" key even when its statement had none; the value is then
        // invalid.
        QVERIFY(third.contains("qid"));
        QVERIFY(!third.value("qid").isValid());
        QCOMPARE(third.value("type"), QVariant("success"));
    }
    // Two rounds of 1 and 3 in insertion order. The 2 is absent, and each 3 shows that the batch
    // went on after the failure.
    const QVariant rows = sql(db, "SELECT v FROM t ORDER BY rowid").toMap().value("rows");
    QCOMPARE(rows, QVariant(QVariantList{QVariantMap{{"v", 1}}, QVariantMap{{"v", 3}}, QVariantMap{{"v", 1}},
                                         QVariantMap{{"v", 3}}}));

    // An empty batch is no error: it succeeds with an empty list.
    QVariantMap empty = options;
    empty.insert(QStringLiteral("executes"), QVariantList());
    const Answer none = call("executeSqlBatch", empty);
    QVERIFY(none.ok);
    QCOMPARE(none.value, QVariant(QVariantList()));
}

void tst_SQLite::batchWithoutDatabase()
{
    // No dbargs at all. The batch still succeeds as a call, and each statement gets its own error
    // entry.
    const Answer a = call("executeSqlBatch", {{"executes", QVariantList{statement("SELECT 1", 1),
                                                                        statement("SELECT 2", 2)}}});
    QVERIFY(a.ok);
    const QVariantList entries = a.value.toList();
    QCOMPARE(entries.size(), 2);
    for (const QVariant &entry : entries) {
        QCOMPARE(entry.toMap().value("type"), QVariant("error"));
        // Here the error is a plain text. The map of code and message is used for failures of the
        // SQL itself.
        QCOMPARE(entry.toMap().value("error"), QVariant("You must specify database path"));
        QCOMPARE(entry.toMap().value("result"), QVariant("You must specify database path"));
    }
}

void tst_SQLite::statementErrors_data()
{
    QTest::addColumn<QString>("dbname");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QVariant>("error"); // a text, or the code of an error map
    QTest::newRow("no dbname") << QString() << "SELECT 1" << QVariantList() << QVariant("You must specify database path");
    QTest::newRow("not open") << "other.db" << "SELECT 1" << QVariantList()
                              << QVariant("No such database, you must open it first");
    QTest::newRow("no sql") << "s.db" << QString() << QVariantList()
                            << QVariant("You must specify a sql query to execute");
    QTest::newRow("syntax") << "s.db" << "SELEC 1" << QVariantList() << QVariant(5);
    QTest::newRow("no table") << "s.db" << "SELECT * FROM none" << QVariantList() << QVariant(5);
    // The number of parameters has to match the placeholders exactly: this row has one too many,
    // the next one too few.
    QTest::newRow("too many params") << "s.db" << "SELECT ?" << QVariantList{1, 2} << QVariant(5);
    QTest::newRow("too few params") << "s.db" << "SELECT ?, ?" << QVariantList{1} << QVariant(5);
    // The driver reports a failed step as a connection error.
    QTest::newRow("constraint") << "s.db" << "INSERT INTO u VALUES (1)" << QVariantList() << QVariant(0);
    // The second statement is refused rather than silently dropped, so one call can't run half of
    // its text.
    QTest::newRow("two statements") << "s.db" << "SELECT 1; SELECT 2" << QVariantList() << QVariant(5);
    // SQLite compiles a text of comments alone to no statement, and the module reports that as an
    // error instead of an empty result.
    QTest::newRow("only a comment") << "s.db" << "-- nothing" << QVariantList() << QVariant(0);
}

void tst_SQLite::statementErrors()
{
    QFETCH(QString, dbname);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QVariant, error);
    openDb("s.db");
    // The fetched variable named sql hides the method of that name, hence this-> throughout the
    // test. The value 1 is stored beforehand so that the "constraint" row meets a duplicate.
    this->sql(path("s.db"), "CREATE TABLE u(v UNIQUE)");
    this->sql(path("s.db"), "INSERT INTO u VALUES (1)");
    // An empty dbname is passed on as empty; path() would turn it into the temp folder.
    const QVariant answer = this->sql(dbname.isEmpty() ? QString() : path(dbname), sql, params);
    // The kind of the expected value selects the check. A text means that the module refused the
    // request before any SQL ran, and a number is the code of an error map.
    if (error.userType() == QMetaType::QString) {
        QCOMPARE(answer, error);
        return;
    }
    const QVariantMap map = answer.toMap();
    // Comparing the whole key list also shows that a failure carries neither rows nor
    // rowsAffected.
    QCOMPARE(map.keys(), QStringList({"code", "message"}));
    QCOMPARE(map.value("code"), error);
    QVERIFY(!map.value("message").toString().isEmpty());
}

void tst_SQLite::rowsAndCounts()
{
    const QString db = path("rows.db");
    openDb("rows.db");
    QVariantMap r = sql(db, "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT, score REAL, note)").toMap();
    // The comparison of the whole map proves too that no insertId is answered.
    QCOMPARE(r, (QVariantMap{{"rows", QVariantList()}, {"rowsAffected", 0}}));

    r = sql(db, "SELECT * FROM p").toMap();
    QCOMPARE(r, (QVariantMap{{"rows", QVariantList()}, {"rowsAffected", 0}}));

    // The id column isn't given, so SQLite assigns it: 1 in an empty table. The next insert names
    // 7 itself and must get 7 back.
    r = sql(db, "INSERT INTO p(name, score) VALUES (?, ?)", {"ann", 1.5}).toMap();
    QCOMPARE(r.value("rowsAffected"), QVariant(1));
    QCOMPARE(r.value("insertId").toLongLong(), 1LL);
    r = sql(db, "INSERT INTO p(id, name) VALUES (?, ?)", {7, "bob"}).toMap();
    QCOMPARE(r.value("insertId").toLongLong(), 7LL);

    // Counts 2 although bob's score is NULL: NULL + 1 stays NULL, but the row matched and was
    // written. Ann's score goes from 1.5 to 2.5.
    r = sql(db, "UPDATE p SET score = score + 1").toMap();
    QCOMPARE(r.value("rowsAffected"), QVariant(2));

    // The name column is selected twice under one name; a row is a map, so it holds a single
    // "name".
    r = sql(db, "SELECT id, name, score, note, name AS name FROM p ORDER BY id").toMap();
    const QVariantList rows = r.value("rows").toList();
    QCOMPARE(rows.size(), 2);
    const QVariantMap ann = rows.at(0).toMap();
    QCOMPARE(ann.value("id").toLongLong(), 1LL);
    QCOMPARE(ann.value("name"), QVariant("ann"));
    QCOMPARE(ann.value("score").toDouble(), 2.5);
    // NULL comes back as a null value under its name.
    QVERIFY(ann.contains("note"));
    QVERIFY(ann.value("note").isNull());
    QCOMPARE(rows.at(1).toMap().value("name"), QVariant("bob"));
    QVERIFY(rows.at(1).toMap().value("score").isNull());
    // The UPDATE before affected 2 rows, and that count must not leak into the SELECT.
    QCOMPARE(r.value("rowsAffected"), QVariant(0));
    QVERIFY(!r.contains("insertId"));

    r = sql(db, "DELETE FROM p").toMap();
    QCOMPARE(r.value("rowsAffected"), QVariant(2));
}

void tst_SQLite::countsOfStatementsThatChangeNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("select") << "SELECT * FROM t";
    QTest::newRow("create") << "CREATE TABLE other(v)";
    QTest::newRow("update of nothing") << "UPDATE t SET v = 0 WHERE v < 0";
    QTest::newRow("begin") << "BEGIN";
    QTest::newRow("pragma") << "PRAGMA user_version = 3";
}

// SQLite's change counter and last insert id keep their values through statements that don't set
// them. Copied blindly, they would make a SELECT answer 2 rows affected and an insert id.
void tst_SQLite::countsOfStatementsThatChangeNothing()
{
    // The counts of the INSERT before must not show up again.
    QFETCH(QString, sql);
    const QString db = path("counts.db");
    openDb("counts.db");
    this->sql(db, "CREATE TABLE t(v)");
    // Two rows in one statement, so the count left behind is neither 0 nor 1 and would be noticed
    // in a later answer.
    QCOMPARE(this->sql(db, "INSERT INTO t VALUES (1), (2)").toMap().value("rowsAffected"), QVariant(2));
    const QVariantMap r = this->sql(db, sql).toMap();
    QVERIFY(r.contains("rows"));
    QCOMPARE(r.value("rowsAffected"), QVariant(0));
    QVERIFY(!r.contains("insertId"));
}

void tst_SQLite::parametersAreData()
{
    const QString db = path("params.db");
    openDb("params.db");
    sql(db, "CREATE TABLE t(v)");
    // Pasted into the INSERT, this text would close the value and drop the table. As a parameter
    // it is stored and found again character for character.
    const QString hostile = QStringLiteral("x'); DROP TABLE t; --");
    const QVariantMap r = sql(db, "INSERT INTO t VALUES (?)", {hostile}).toMap();
    QCOMPARE(r.value("rowsAffected"), QVariant(1));
    const QVariantList rows = sql(db, "SELECT v FROM t WHERE v = ?", {hostile}).toMap().value("rows").toList();
    QCOMPARE(rows, (QVariantList{QVariantMap{{"v", hostile}}}));
    // Values keep their kinds: blobs, numbers and nulls.
    const QByteArray blob("\0\1\2", 3);
    sql(db, "INSERT INTO t VALUES (?), (?), (?)", {blob, 42, QVariant()});
    // rowid > 1 skips the text inserted first. typeof() reports what SQLite stored, and the column
    // has no declared type that could convert it.
    const QVariantList typed = sql(db, "SELECT v, typeof(v) AS k FROM t WHERE rowid > 1 ORDER BY rowid")
                                   .toMap().value("rows").toList();
    QCOMPARE(typed.size(), 3);
    QCOMPARE(typed.at(0).toMap().value("v").toByteArray(), blob);
    QCOMPARE(typed.at(0).toMap().value("k"), QVariant("blob"));
    QCOMPARE(typed.at(1).toMap().value("k"), QVariant("integer"));
    QCOMPARE(typed.at(2).toMap().value("k"), QVariant("null"));
    // Several texts of one statement, short and long, each read back whole.
    const QVariantList texts{QStringLiteral("\u00e9"), QString(3000, QChar(0x20ac)), QString(QLatin1String("")),
                             QStringLiteral("tail \U0001F600")};
    sql(db, "CREATE TABLE w(a, b, c, d)");
    QCOMPARE(sql(db, "INSERT INTO w VALUES (?, ?, ?, ?)", texts).toMap().value("rowsAffected"), QVariant(1));
    // value(0) gives an invalid variant for an empty list where at(0) would assert, so a missing
    // row ends in a failed comparison.
    const QVariantMap back = sql(db, "SELECT a, b, c, d FROM w").toMap().value("rows").toList().value(0).toMap();
    QCOMPARE(back.value("a"), texts.at(0));
    QCOMPARE(back.value("b"), texts.at(1));
    QCOMPARE(back.value("c"), QVariant(QString(QLatin1String(""))));
    QCOMPARE(back.value("d"), texts.at(3));
}

void tst_SQLite::waitsForALockedDatabase()
{
    const QString db = path("busy.db");
    openDb("busy.db");
    sql(db, "CREATE TABLE t(v)");
    {
        // Another connection holds the file locked; it lets go from the event
        // loop while the statement waits on the script thread.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        other.setDatabaseName(db);
        // This connection has its own name outside the module's "sqlite:" ones, so it doesn't
        // disturb connectionCount().
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(lock.exec(QStringLiteral("INSERT INTO t VALUES (0)")));
        QTimer release;
        release.setSingleShot(true);
        // The lambda refers to other by reference. The timer is declared after it and so is
        // destroyed before it.
        connect(&release, &QTimer::timeout, [&other] { other.commit(); });
        release.start(200);
        // call() waits in the event loop, which lets the timer fire after 200 ms. The statement
        // must sit out the lock within its busy time-out instead of failing at once.
        const QVariantMap r = sql(db, "INSERT INTO t VALUES (1)").toMap();
        QCOMPARE(r.value("rowsAffected"), QVariant(1));
        // The query is finished before its connection closes, and the block ends before
        // removeDatabase(), which Qt wants called when no object uses the connection any more.
        lock.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // One row comes from the holder of the lock and one from the statement that waited for it.
    QCOMPARE(sql(db, "SELECT count(*) AS n FROM t").toMap().value("rows"),
             QVariant(QVariantList{QVariantMap{{"n", 2}}}));
}

void tst_SQLite::pendingDatabasesAtDestruction()
{
    openDb("p1.db");
    openDb("p2.db");
    // Destroys the module with two databases still open; it must log that once, with the number,
    // and close them itself.
    m_fx.reset();
    QCOMPARE(WexaTestKit::logCount(2, "sqlite", "2 pending open databases!!!"), 1);
    QCOMPARE(connectionCount(), 0);
}

void tst_SQLite::insertIdOnlyFromInserts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rowsAffected");
    QTest::addColumn<QVariant>("insertId"); // invalid: none
    // The table starts with the ids 1 and 2, so the next new row gets 3.
    QTest::newRow("insert") << "INSERT INTO t(v) VALUES (3)" << 1 << QVariant(3LL);
    // With several new rows the id is that of the last one: 3 and 4 are added, and 4 is answered.
    QTest::newRow("insert of two") << "INSERT INTO t(v) VALUES (3), (4)" << 2 << QVariant(4LL);
    QTest::newRow("update") << "UPDATE t SET v = v + 1" << 2 << QVariant();
    QTest::newRow("delete") << "DELETE FROM t WHERE v = 1" << 1 << QVariant();
    QTest::newRow("insert of nothing") << "INSERT INTO t(v) SELECT v FROM t WHERE v < 0" << 0 << QVariant();
    // The id 1 is taken, so the statement is an INSERT by its text but adds nothing.
    QTest::newRow("ignored insert") << "INSERT OR IGNORE INTO t(id, v) VALUES (1, 9)" << 0 << QVariant();
    // Setting v to 5 fires the trigger, which inserts into log. That insert isn't the statement's
    // own, so it gives no id and doesn't raise the count above 1.
    QTest::newRow("update whose trigger inserts") << "UPDATE t SET v = 5 WHERE id = 2" << 1 << QVariant();
    // The old row 1 is removed and a new one takes its place, yet the count is 1.
    QTest::newRow("replace") << "INSERT OR REPLACE INTO t(id, v) VALUES (1, 8)" << 1 << QVariant(1LL);
    // The new row has the id 2, which was already the connection's last insert id. Comparing the
    // id before and after would miss this insert.
    QTest::newRow("replace of the last id") << "REPLACE INTO t(id, v) VALUES (2, 8)" << 1 << QVariant(2LL);
    // An INSERT that doesn't begin with that word, so looking at the start of the text isn't
    // enough to recognise it.
    QTest::newRow("insert after WITH") << "WITH x(v) AS (SELECT 7) INSERT INTO t(v) SELECT v FROM x" << 1
                                       << QVariant(3LL);
    QTest::newRow("upsert that inserted") << "INSERT INTO t(id, v) VALUES (5, 9) ON CONFLICT(id) DO UPDATE SET v = 9"
                                          << 1 << QVariant(5LL);
    // One row changed and the text is an INSERT, but the conflict turned it into an update, so
    // neither the count nor the text may be taken as proof of a new row.
    QTest::newRow("upsert that only updated")
        << "INSERT INTO t(id, v) VALUES (1, 9) ON CONFLICT(id) DO UPDATE SET v = 9" << 1 << QVariant();
    // A table WITHOUT ROWID has no row id to report, although a row was added.
    QTest::newRow("insert without rowid") << "INSERT INTO w(k, v) VALUES ('a', 1)" << 1 << QVariant();
}

void tst_SQLite::insertIdOnlyFromInserts()
{
    // The statement before each row is an INSERT, whose id must not be
    // answered again by a statement that inserted nothing.
    QFETCH(QString, sql);
    QFETCH(int, rowsAffected);
    QFETCH(QVariant, insertId);
    const QString db = path("ids.db");
    openDb("ids.db");
    this->sql(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
    this->sql(db, "CREATE TABLE log(x)");
    this->sql(db, "CREATE TABLE w(k PRIMARY KEY, v) WITHOUT ROWID");
    // The condition limits the trigger to the value 5, so of the rows in the data function just
    // the one that sets it fires the trigger. The "update" row turns 1 and 2 into 2 and 3.
    this->sql(db, "CREATE TRIGGER t_log AFTER UPDATE ON t WHEN new.v = 5 BEGIN INSERT INTO log VALUES (1); END");
    this->sql(db, "INSERT INTO t(v) VALUES (1)");
    // Leaves 2 as the last insert id, the stale value that a wrong answer would show.
    QCOMPARE(this->sql(db, "INSERT INTO t(v) VALUES (2)").toMap().value("insertId").toLongLong(), 2LL);
    const QVariantMap r = this->sql(db, sql).toMap();
    QCOMPARE(r.value("rowsAffected"), QVariant(rowsAffected));
    // The key must be absent, not null or 0, when nothing was inserted.
    QCOMPARE(r.contains("insertId"), insertId.isValid());
    if (insertId.isValid())
        QCOMPARE(r.value("insertId").toLongLong(), insertId.toLongLong());
    // The connection's own last insert id is left as the statement left it.
    const QVariantList rows = this->sql(db, "SELECT last_insert_rowid() AS id").toMap().value("rows").toList();
    // Where the statement inserted, SQL sees its new id; where it didn't, SQL still sees the 2
    // from the set-up. So finding out whether something was inserted must not disturb that value.
    QCOMPARE(rows.value(0).toMap().value("id").toLongLong(), insertId.isValid() ? insertId.toLongLong() : 2LL);
}

void tst_SQLite::nullReadsBackAsNull()
{
    // NULL, an empty text and an empty blob stay three values, in single
    // statements and in batches.
    const QString db = path("null.db");
    openDb("null.db");
    sql(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
    // The empty blob has to be a QByteArray that is empty but not null.
    sql(db, "INSERT INTO t(v) VALUES (NULL), (''), (?)", {QByteArray("")});
    const QVariantMap select = statement("SELECT v, typeof(v) AS k FROM t ORDER BY id");
    const QVariantList rows = sql(db, select.value("sql").toString()).toMap().value("rows").toList();
    const Answer batch = call("backgroundExecuteSqlBatch", {{"dbargs", QVariantMap{{"dbname", db}}},
                                                            {"executes", QVariantList{select}}});
    QVERIFY(batch.ok);
    const QVariantList batchRows =
        batch.value.toList().value(0).toMap().value("result").toMap().value("rows").toList();
    // The same checks run on the single statement and on the batch, so the two ways of reading
    // rows can't drift apart.
    for (const QVariantList &list : {rows, batchRows}) {
        QCOMPARE(list.size(), 3);
        const QVariant null = list.at(0).toMap().value("v");
        // NULL is a variant holding nullptr, not an invalid variant or an empty string.
        QCOMPARE(null.userType(), int(QMetaType::Nullptr));
        QCOMPARE(list.at(1).toMap().value("v").userType(), int(QMetaType::QString));
        QCOMPARE(list.at(1).toMap().value("v").toString(), QString(""));
        QCOMPARE(list.at(2).toMap().value("k"), QVariant("blob"));
        QCOMPARE(list.at(2).toMap().value("v").userType(), int(QMetaType::QByteArray));
    }
}

void tst_SQLite::batchOfMixedStatements()
{
    // Kept statements of several texts, one text with two numbers of
    // parameters, and a failure in the middle: each entry answers for its
    // own statement, and the statements after a failure run.
    const QString db = path("mixed.db");
    openDb("mixed.db");
    sql(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, a, b)");
    const QString two = QStringLiteral("INSERT INTO t(a, b) VALUES (?, ?)");
    const QString one = QStringLiteral("INSERT INTO t(a) VALUES (?)");
    // Builds one entry with parameters and a qid. The qids below equal the positions in the list,
    // which the loop over the answers relies on.
    const auto ex = [](const QString &sql, const QVariantList &params, int qid) {
        QVariantMap map = statement(sql, qid);
        map.insert(QStringLiteral("params"), params);
        return QVariant(map);
    };
    // The failures at 3 and 5 happen inside the transaction and don't undo it: the rows added
    // around them are still there for the SELECT, and the COMMIT succeeds.
    const QVariantList executes{
        ex("BEGIN", {}, 0),
        ex(two, {1, "x"}, 1),
        ex(one, {2}, 2),
        ex(two, {3}, 3),                      // too few for its text
        ex(two, {4, "y"}, 4),
        ex("INSERT INTO t(id) VALUES (?)", {1}, 5), // a taken id
        ex("UPDATE t SET b = ? WHERE a = ?", {"z", 2}, 6),
        ex(one, {5}, 7),
        ex("SELECT a, b FROM t ORDER BY id", {}, 8),
        ex("COMMIT", {}, 9),
    };
    const Answer a = call("executeSqlBatch", {{"dbargs", QVariantMap{{"dbname", db}}}, {"executes", executes}});
    QVERIFY(a.ok);
    const QVariantList entries = a.value.toList();
    QCOMPARE(entries.size(), executes.size());
    QStringList types;
    for (int i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        // The entries come back in the order of the statements.
        QCOMPARE(entry.value("qid"), QVariant(i));
        types.append(entry.value("type").toString());
    }
    QCOMPARE(types, (QStringList{"success", "success", "success", "error", "success", "error", "success", "success",
                                 "success", "success"}));
    const auto result = [&entries](int i) { return entries.at(i).toMap().value("result").toMap(); };
    QCOMPARE(result(1).value("insertId").toLongLong(), 1LL);
    QCOMPARE(result(2).value("insertId").toLongLong(), 2LL);
    // The text ran with two parameters before and does so again after, so the check must compare
    // the number given now with the statement's own and not rely on the earlier run.
    QCOMPARE(result(3), (QVariantMap{{"code", 5}, {"message", "Parameter count mismatch"}}));
    // The failed insert at 3 used up no id, so the ids run 1, 2, 3 and, at 7, 4.
    QCOMPARE(result(4).value("insertId").toLongLong(), 3LL);
    QCOMPARE(result(5).value("code"), QVariant(0));
    QVERIFY2(result(5).value("message").toString().contains("UNIQUE constraint failed"),
             qPrintable(result(5).value("message").toString()));
    QCOMPARE(result(6).value("rowsAffected"), QVariant(1));
    QVERIFY(!result(6).contains("insertId"));
    QCOMPARE(result(7).value("insertId").toLongLong(), 4LL);
    const QVariantList rows = result(8).value("rows").toList();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).toMap(), (QVariantMap{{"a", 1LL}, {"b", "x"}}));
    QCOMPARE(rows.at(1).toMap(), (QVariantMap{{"a", 2LL}, {"b", "z"}}));
    QCOMPARE(rows.at(2).toMap(), (QVariantMap{{"a", 4LL}, {"b", "y"}}));
    // The one-parameter insert leaves b unset, and that reads back as nullptr like a stored NULL.
    QCOMPARE(rows.at(3).toMap().value("a"), QVariant(5LL));
    QCOMPARE(rows.at(3).toMap().value("b").userType(), int(QMetaType::Nullptr));
}

void tst_SQLite::valuesKeepTheirKinds_data()
{
    // What a value is bound as, and what it reads back as.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("back");
    // Three leading bytes and six characters make 9. The explicit length keeps the bytes after the
    // leading zero.
    const QByteArray blob("\0\xff\x01 bytes", 9);
    // Integers read back as 64-bit values whatever width they were given with.
    QTest::newRow("int") << QVariant(-7) << "integer" << QVariant(-7LL);
    QTest::newRow("int64 max") << QVariant(std::numeric_limits<qlonglong>::max()) << "integer"
                               << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("int64 min") << QVariant(std::numeric_limits<qlonglong>::min()) << "integer"
                               << QVariant(std::numeric_limits<qlonglong>::min());
    // A double can't hold this number and would round it to 9007199254740992, so the row shows
    // that integers don't pass through one.
    QTest::newRow("2^53 + 1") << QVariant(9007199254740993LL) << "integer" << QVariant(9007199254740993LL);
    QTest::newRow("real") << QVariant(0.1) << "real" << QVariant(0.1);
    QTest::newRow("large real") << QVariant(-1.5e300) << "real" << QVariant(-1.5e300);
    // SQL has no boolean here: true is stored as the integer 1 and stays a number when read.
    QTest::newRow("bool") << QVariant(true) << "integer" << QVariant(1LL);
    QTest::newRow("text") << QVariant(QStringLiteral("äß€ \U0001F600")) << "text"
                          << QVariant(QStringLiteral("äß€ \U0001F600"));
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << "text" << QVariant(QString(QLatin1String("")));
    // A script's string may hold a surrogate without its pair: stored as
    // the replacement character, the rest of the text kept.
    const QChar high(0xd83d), low(0xde00);
    // The units are high, a, low, high, low, b, high. The first high, the first low and the last
    // high stand alone and are each replaced, while the high and low in the middle form one
    // character.
    QTest::newRow("lone surrogates") << QVariant(QString(high) + "a" + low + high + low + "b" + high) << "text"
                                     << QVariant(QStringLiteral("\uFFFDa\uFFFD\U0001F600b\uFFFD"));
    QTest::newRow("blob") << QVariant(blob) << "blob" << QVariant(blob);
    QTest::newRow("large blob") << QVariant(QByteArray(1 << 20, 'b')) << "blob" << QVariant(QByteArray(1 << 20, 'b'));
    QTest::newRow("null") << QVariant() << "null" << QVariant::fromValue(nullptr);
}

// Stores the value in a column without a declared type, reads it back and then searches for it.
// The search is skipped for null, since v = NULL is not true in SQL and would count 0 rows.
void tst_SQLite::valuesKeepTheirKinds()
{
    QFETCH(QVariant, value);
    QFETCH(QString, kind);
    QFETCH(QVariant, back);
    const QString db = path("kinds.db");
    openDb("kinds.db");
    sql(db, "CREATE TABLE t(v)");
    QCOMPARE(sql(db, "INSERT INTO t VALUES (?)", {value}).toMap().value("rowsAffected"), QVariant(1));
    const QVariantList rows = sql(db, "SELECT v, typeof(v) AS k FROM t").toMap().value("rows").toList();
    QCOMPARE(rows.size(), 1);
    const QVariant v = rows.at(0).toMap().value("v");
    QCOMPARE(rows.at(0).toMap().value("k"), QVariant(kind));
    // The types are compared first because QVariant's == may convert between types and would let
    // an int pass for a text of the same digits.
    QCOMPARE(v.userType(), back.userType());
    QCOMPARE(v, back);
    // The value compares equal to itself as a parameter.
    if (!value.isNull())
        QCOMPARE(sql(db, "SELECT count(*) AS n FROM t WHERE v = ?", {value}).toMap().value("rows"),
                 QVariant(QVariantList{QVariantMap{{"n", 1}}}));
}

void tst_SQLite::valuesWithoutSqlValue_data()
{
    // A parameter is one SQL value: these would be stored as "" (or NULL)
    // without a word.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("what");
    // Every script object reaches the module as a map (an Error, a Map or a
    // class's instance as the map of its members).
    const QString object = QStringLiteral("an object");
    const QString list = QStringLiteral("a list");
    const QString outside = QStringLiteral("a Date outside the years 1 to 9999");
    QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << object;
    // Empty maps and lists are refused like filled ones, so emptiness isn't read as NULL.
    QTest::newRow("empty map") << QVariant(QVariantMap()) << object;
    QTest::newRow("hash") << QVariant(QVariantHash{{"a", 1}}) << object;
    QTest::newRow("list") << QVariant(QVariantList{1, 2}) << list;
    QTest::newRow("empty list") << QVariant(QVariantList()) << list;
    QTest::newRow("list of one text") << QVariant(QStringList{"a"}) << list;
    QTest::newRow("invalid date") << QVariant(QDateTime()) << "an invalid Date";
    // The first moment past the upper limit of the range. The next row uses the year -1, which
    // directly precedes year 1 because QDate has no year 0.
    QTest::newRow("date after 9999") << QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)) << outside;
    QTest::newRow("date before 1") << QVariant(QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC)) << outside;
    QTest::newRow("regular expression") << QVariant(QRegularExpression("a+")) << "a RegExp";
    QTest::newRow("QRegExp") << QVariant(QRegExp("a+")) << "a RegExp";
    // QSizeF has no conversion to a string, so there is no text that could be stored in its place.
    QTest::newRow("native value without a text") << QVariant(QSizeF(1, 2)) << "a value without a text";
}

void tst_SQLite::valuesWithoutSqlValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, what);
    const QString db = path("values.db");
    openDb("values.db");
    sql(db, "CREATE TABLE t(k, v)");
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?, ?)");
    // Parameters are counted from 1 in the message. The value under test is the second one, after
    // a plain text that is accepted.
    const QVariant refused = QVariantMap{{"code", 5}, {"message", "Parameter 2 has no SQL value: " + what}};
    QCOMPARE(sql(db, insert, {"alone", value}), refused);

    // In a batch the entry fails as a failed statement does; the others run.
    const auto ex = [&insert](const QVariantList &params, int qid) {
        QVariantMap map = statement(insert, qid);
        map.insert(QStringLiteral("params"), params);
        return QVariant(map);
    };
    const Answer a = call("executeSqlBatch", {{"dbargs", QVariantMap{{"dbname", db}}},
                                              {"executes", QVariantList{ex({"before", 1}, 1), ex({"batch", value}, 2),
                                                                        ex({"after", 3}, 3)}}});
    QVERIFY(a.ok);
    const QVariantList entries = a.value.toList();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).toMap().value("type"), QVariant("success"));
    // The whole entry is compared: the refusal appears under both "error" and "result", as for a
    // statement that SQLite rejects.
    QCOMPARE(entries.at(1).toMap(),
             (QVariantMap{{"qid", 2}, {"type", "error"}, {"error", refused}, {"result", refused}}));
    QCOMPARE(entries.at(2).toMap().value("type"), QVariant("success"));
    // Nothing of the refused statements was stored.
    QCOMPARE(sql(db, "SELECT k, v FROM t ORDER BY rowid").toMap().value("rows"),
             QVariant(QVariantList{QVariantMap{{"k", "before"}, {"v", 1LL}}, QVariantMap{{"k", "after"}, {"v", 3LL}}}));
}

// The lines a test script's header lists as its output ("// out: LINE").
static QStringList expectedLines(const QString &script)
{
    QFile file(script);
    QStringList expected;
    // An unreadable script gives an empty list. The callers check the number of lines before they
    // start the host, so a wrong path can't pass as "no output expected".
    if (!file.open(QIODevice::ReadOnly))
        return expected;
    const QString mark = QStringLiteral("// out: ");
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The mark has to begin the line. What follows is kept as it is, spaces included.
        if (line.startsWith(mark))
            expected.append(line.mid(mark.size()));
    }
    return expected;
}

void tst_SQLite::parametersFromScript()
{
    // The parameters as a script gives them, in a time zone of UTC+05:30:
    // the lines the script's header lists.
    const QString script = QStringLiteral(SQLITE_SCRIPTS "/sqlite_params.js");
    const QStringList expected = expectedLines(script);
    QVERIFY(expected.size() > 20);
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // In the POSIX notation the sign is reversed, so -5:30 means east of UTC. The variable is
    // added to a copy of the environment, and so reaches the child process but not this one.
    env.insert(QStringLiteral("TZ"), QStringLiteral("IST-5:30"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(WEXA_HOST_PROGRAM), {"--load", "vomod", "--timeout", "60", script, path("params.db")});
    // Also false when the program couldn't be started. The 90 seconds replace QProcess's default
    // of 30.
    QVERIFY(host.waitForFinished(90000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    // The exit status comes first because the exit code means something only after a normal exit.
    // On failure both output streams are shown.
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(out + err));
    // Skipping empty parts drops the piece after the last newline. It drops blank lines too, so
    // those can't be checked this way.
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

void tst_SQLite::failedLaterRowFailsTheStatement()
{
    // The first row reads, the second cannot be computed: the statement
    // fails as a whole instead of answering the rows before.
    const QString db = path("later.db");
    openDb("later.db");
    sql(db, "CREATE TABLE t(v)");
    // The smallest 64-bit integer has no positive counterpart, so abs() fails on the second row,
    // after the first has been read.
    sql(db, "INSERT INTO t VALUES (?), (?)", {1, std::numeric_limits<qlonglong>::min()});
    const QString select = QStringLiteral("SELECT abs(v) AS a FROM t ORDER BY rowid");
    const QVariantMap failed = sql(db, select).toMap();
    // There is no "rows" key: the row already read must not be answered along with the error.
    QCOMPARE(failed.keys(), QStringList({"code", "message"}));
    QCOMPARE(failed.value("code"), QVariant(0));
    QVERIFY2(failed.value("message").toString().contains("integer overflow"),
             qPrintable(failed.value("message").toString()));
    // The kept statement is reset: the same text runs again.
    sql(db, "DELETE FROM t WHERE v < 0");
    QCOMPARE(sql(db, select).toMap().value("rows"), QVariant(QVariantList{QVariantMap{{"a", 1}}}));
}

void tst_SQLite::keptStatementsAreBounded()
{
    // More distinct texts than are kept: each still runs, and the first
    // runs again after it was dropped; an open read of a kept statement
    // holds no lock once it answered.
    const QString db = path("kept.db");
    openDb("kept.db");
    sql(db, "CREATE TABLE t(v)");
    // Each round uses two texts that haven't occurred before, 80 in all, so statements have to be
    // dropped along the way. The insert following each SELECT would fail if the read still held a
    // lock.
    for (int i = 0; i < 40; ++i) {
        const QVariantMap r = sql(db, QStringLiteral("INSERT INTO t VALUES (%1)").arg(i)).toMap();
        QCOMPARE(r.value("insertId").toLongLong(), qlonglong(i + 1));
        QCOMPARE(sql(db, QStringLiteral("SELECT v FROM t WHERE rowid = %1").arg(i + 1)).toMap().value("rows"),
                 QVariant(QVariantList{QVariantMap{{"v", i}}}));
    }
    // The text of the very first round again, prepared anew or not; it adds row 41.
    QCOMPARE(sql(db, "INSERT INTO t VALUES (0)").toMap().value("insertId").toLongLong(), 41LL);
    QCOMPARE(sql(db, "SELECT count(*) AS n FROM t").toMap().value("rows"),
             QVariant(QVariantList{QVariantMap{{"n", 41}}}));
    // The kept statements are finalized before the connection closes.
    const Answer closed = call("close", {{"path", db}});
    QVERIFY(closed.ok);
    // Some platforms don't let an open file be removed, so this also checks that close released
    // it.
    QVERIFY(QFile::remove(db));
}

void tst_SQLite::keptStatementsRenewedInABatch()
{
    // One text object repeated around more distinct texts than are kept:
    // the statement found again by its text is a live one.
    const QString db = path("renew.db");
    openDb("renew.db");
    sql(db, "CREATE TABLE t(v)");
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?)");
    QVariantList executes;
    // The value serves as the qid and as the parameter, which ties an entry to the row it stores.
    const auto add = [&executes](const QString &text, int value) {
        QVariantMap map = statement(text, value);
        map.insert(QStringLiteral("params"), QVariantList{value});
        executes.append(map);
    };
    add(insert, 0);
    // arg() fills both places, giving for 7 the text "? + 7 - 7": each text is different, while
    // the stored value stays that of the parameter.
    for (int i = 1; i <= 40; ++i)
        add(QStringLiteral("INSERT INTO t VALUES (? + %1 - %1)").arg(i), i);
    add(insert, 41);
    const Answer a = call("executeSqlBatch", {{"dbargs", QVariantMap{{"dbname", db}}}, {"executes", executes}});
    QVERIFY(a.ok);
    const QVariantList entries = a.value.toList();
    // One insert before, 40 in between and one after.
    QCOMPARE(entries.size(), 42);
    for (const QVariant &entry : entries)
        QCOMPARE(entry.toMap().value("type"), QVariant("success"));
    QCOMPARE(entries.last().toMap().value("result").toMap().value("insertId").toLongLong(), 42LL);
    // The values 0 to 41 each occur once, so their sum is 41 * 42 / 2 = 861. A parameter left over
    // from another run of the repeated statement would change it.
    QCOMPARE(sql(db, "SELECT count(*) AS n, sum(v) AS s FROM t").toMap().value("rows"),
             QVariant(QVariantList{QVariantMap{{"n", 42}, {"s", 41 * 42 / 2}}}));
}

void tst_SQLite::statementPartsOfOtherKinds()
{
    // Statements from native callers need not hold the kinds a script's
    // do: each part is converted as before.
    const QString db = path("kinds2.db");
    openDb("kinds2.db");
    sql(db, "CREATE TABLE t(v)");
    // In order: SQL as bytes with a string list, a hash instead of a map, parameters that aren't a
    // list, and a number for the SQL.
    const QVariantList executes{
        QVariantMap{{"qid", 1}, {"sql", QByteArray("INSERT INTO t VALUES (?)")}, {"params", QStringList{"a"}}},
        QVariantHash{{"qid", 2}, {"sql", "SELECT v FROM t"}},
        QVariantMap{{"qid", 3}, {"sql", "INSERT INTO t VALUES (?)"}, {"params", "not a list"}},
        QVariantMap{{"qid", 4}, {"sql", 5}},
    };
    const Answer a = call("executeSqlBatch", {{"dbargs", QVariantMap{{"dbname", db}}}, {"executes", executes}});
    QVERIFY(a.ok);
    const QVariantList entries = a.value.toList();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).toMap().value("result").toMap().value("insertId").toLongLong(), 1LL);
    QCOMPARE(entries.at(1).toMap().value("qid"), QVariant(2));
    // Finds the row of the first entry, so the string list was bound as ordinary parameters.
    QCOMPARE(entries.at(1).toMap().value("result").toMap().value("rows"), QVariant(QVariantList{QVariantMap{{"v", "a"}}}));
    // A text isn't taken as a list of one: no parameter is left for the one placeholder.
    QCOMPARE(entries.at(2).toMap().value("error").toMap().value("message"), QVariant("Parameter count mismatch"));
    QCOMPARE(entries.at(3).toMap().value("type"), QVariant("error"));
    // The number is treated as a statement that can't be parsed and gets a map with a code, not
    // the plain text used when the SQL is missing.
    QCOMPARE(entries.at(3).toMap().value("error").toMap().value("code"), QVariant(5));
}

void tst_SQLite::exampleThroughHost()
{
    // What a script sees: NULL as null, insert ids only from inserts.
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM), {"--load", "vomod", "--timeout", "60",
                                                   QStringLiteral(SQLITE_EXAMPLES "/sqlite.js"), path("notes.db")});
    QVERIFY(host.waitForFinished(90000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(out + err));
    // A missing insertId reads as undefined in the script, while a stored NULL prints as null and
    // an empty text as two quotes, so the three can be told apart in the output.
    const QStringList expected{
        "inserted: first 1, second 2, third 3",
        "updated 1, insert id undefined",
        "1 first: \"hello\"",
        "2 SECOND: null",
        "3 third: \"\"",
        "closed",
    };
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), expected);
}

// Expands to main(), which creates the application object that the event loop and
// applicationDirPath() need, and then runs the tests. It needs just the class declaration, so a
// method may be defined after it.
QTEST_MAIN(tst_SQLite)
void tst_SQLite::answersThroughHost()
{
    // The answers of batches as a script reads them, every kind of value
    // and failure included: the lines the script's header lists.
    const QString script = QStringLiteral(SQLITE_SCRIPTS "/sqlite_answers.js");
    const QStringList expected = expectedLines(script);
    // Guards against a header that was lost or reformatted, since the comparison at the end can't
    // tell a shortened list from a complete one.
    QVERIFY(expected.size() > 20);
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM), {"--load", "vomod", "--timeout", "60", script, path("answers.db")});
    QVERIFY(host.waitForFinished(90000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(out + err));
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

#include "tst_sqlite.moc"
