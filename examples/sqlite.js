// A database from a script: open a file, create a table, insert rows in one
// batch inside a transaction, change one, read them back and close.
// A column that holds SQL NULL reads back as null, an empty text as "".
//
//   wexa-host --load vomod examples/sqlite.js [FILE]
//
// Without FILE the database is wexa-sqlite-example.db in the temporary
// folder, removed at the end; a FILE given stays. Either way the table is
// made anew, so every run prints the same.
const db = NativeModules.SQLite;
const files = NativeModules.RNFileManager;
const name = wexa.args[0] || files.TempLocation + "/wexa-sqlite-example.db";
const dbargs = { dbname: name };

function fail(what, value) {
    console.error(what + " failed: " + JSON.stringify(value));
    wexa.exit(2);
}

// One statement; a failure comes back through the success callback as a
// text or as {code, message}, a success as {rows, rowsAffected[, insertId]}.
function run(method, sql, params, next) {
    db[method]({ dbargs: dbargs, ex: { qid: sql, sql: sql, params: params } }, function (result) {
        if (result === null || typeof result !== "object" || !Array.isArray(result.rows))
            return fail(sql, result);
        next(result);
    }, function (error) { fail(sql, error); });
}

function show(value) {
    return value === null ? "null" : JSON.stringify(value);
}

// The table made anew, whatever the file held.
function makeTable(next) {
    run("executeSql", "DROP TABLE IF EXISTS notes", [], function () {
        run("executeSql", "CREATE TABLE notes(id INTEGER PRIMARY KEY, title TEXT, body TEXT)", [], next);
    });
}

// Ends the run once the file of a run without FILE is gone: the file module
// runs its calls in order, so the answer of "exists" comes after the removal.
function end() {
    if (wexa.args[0])
        return wexa.exit(0);
    files.remove(name, false);
    files.exists(name, function (exists) {
        wexa.exit(exists ? 1 : 0);
    });
}

db.open({ name: name }, function () {
    makeTable(function () {
        const insert = "INSERT INTO notes(title, body) VALUES (?, ?)";
        db.executeSqlBatch({
            dbargs: dbargs,
            executes: [
                { qid: "begin", sql: "BEGIN" },
                { qid: "first", sql: insert, params: ["first", "hello"] },
                { qid: "second", sql: insert, params: ["second", null] },
                { qid: "third", sql: insert, params: ["third", ""] },
                { qid: "commit", sql: "COMMIT" },
            ],
        }, function (entries) {
            const ids = [];
            entries.forEach(function (entry) {
                if (entry.type !== "success")
                    fail(entry.qid, entry.error);
                if (entry.result.insertId !== undefined)
                    ids.push(entry.qid + " " + entry.result.insertId);
            });
            console.log("inserted: " + ids.join(", "));
            run("executeSql", "UPDATE notes SET title = upper(title) WHERE body IS NULL", [], function (result) {
                // Only a statement that inserted a row has an insert id.
                console.log("updated " + result.rowsAffected + ", insert id " + result.insertId);
                run("backgroundExecuteSql", "SELECT id, title, body FROM notes ORDER BY id", [], function (result) {
                    result.rows.forEach(function (row) {
                        console.log(row.id + " " + row.title + ": " + show(row.body));
                    });
                    db.close({ path: name }, function () {
                        console.log("closed");
                        end();
                    }, function (error) { fail("close", error); });
                });
            });
        }, function (error) { fail("batch", error); });
    });
}, function (error) { fail("open", error); });
