// SQL inserts from a script through wexa-host, in one of two forms, always
// inside one transaction:
//   batch: one executeSqlBatch of BEGIN, COUNT INSERTs and COMMIT;
//   calls: BEGIN, then COUNT separate executeSql calls, then COMMIT.
// Prints "ms <elapsed>" from the first call to the last answer (the rows
// counted included), then, untimed, "check" with what the table holds and
// the connection's journal mode and synchronous setting, which the
// reference prints alike. With "warm"
// the same inserts run first into another table of the same connection,
// untimed: the timed run then finds the memory a long-running process has
// (a first run in a fresh process pays for every page it touches). The
// reference is sqlite_python.py, the same rows through Python's sqlite3.
//
//   wexa-host --load vomod sqlite.js batch|calls COUNT FILE [warm]
const mode = wexa.args[0];
const count = Number(wexa.args[1]);
const name = wexa.args[2];
const warm = wexa.args[3] === "warm";
const db = NativeModules.SQLite;
const dbargs = { dbname: name };

function fail(what, value) {
    console.error(what + ": " + JSON.stringify(value));
    wexa.exit(2);
}

function onError(error) {
    fail("error callback", error);
}

function ex(sql, params) {
    return { qid: 0, sql: sql, params: params };
}

function row(i) {
    return [i, "name-" + i, i * 0.5];
}

function check(result) {
    if (result === null || typeof result !== "object" || !Array.isArray(result.rows))
        fail("statement", result);
}

// Inserts COUNT rows into a new table; then(started) once all are in.
function run(table, then) {
    const insert = "INSERT INTO " + table + "(id, name, score) VALUES (?, ?, ?)";
    db.executeSql({ dbargs: dbargs, ex: ex("CREATE TABLE " + table + "(id INTEGER PRIMARY KEY, name TEXT, score REAL)", []) },
        function (result) {
            check(result);
            if (mode === "batch") {
                const executes = [ex("BEGIN", [])];
                for (let i = 1; i <= count; ++i)
                    executes.push(ex(insert, row(i)));
                executes.push(ex("COMMIT", []));
                const started = Date.now();
                db.executeSqlBatch({ dbargs: dbargs, executes: executes }, function (entries) {
                    entries.forEach(function (entry) {
                        if (entry.type !== "success")
                            fail(entry.qid, entry.error);
                    });
                    then(table, started);
                }, onError);
            } else {
                const calls = [];
                for (let i = 1; i <= count; ++i)
                    calls.push({ dbargs: dbargs, ex: ex(insert, row(i)) });
                const started = Date.now();
                db.executeSql({ dbargs: dbargs, ex: ex("BEGIN", []) }, check, onError);
                for (let i = 0; i < count; ++i)
                    db.executeSql(calls[i], check, onError);
                db.executeSql({ dbargs: dbargs, ex: ex("COMMIT", []) }, function (result) {
                    check(result);
                    then(table, started);
                }, onError);
            }
        }, onError);
}

// One row of a statement's answer, then(row).
function one(sql, then) {
    db.executeSql({ dbargs: dbargs, ex: ex(sql, []) }, function (result) {
        check(result);
        then(result.rows[0]);
    }, onError);
}

function done(table, started) {
    one("SELECT count(*) AS n FROM " + table, function (row) {
        if (row.n !== count)
            fail("rows", row);
        console.log("ms " + (Date.now() - started));
        one("SELECT count(*) AS n, sum(id) AS ids, sum(length(name)) AS chars, total(score) AS score FROM " + table,
            function (sums) {
                one("PRAGMA journal_mode", function (journal) {
                    one("PRAGMA synchronous", function (sync) {
                        console.log("check " + [sums.n, sums.ids, sums.chars, sums.score.toFixed(1),
                                                journal.journal_mode, sync.synchronous].join(" "));
                        wexa.exit(0);
                    });
                });
            });
    });
}

db.open({ name: name }, function () {
    if (warm)
        run("w", function () { run("t", done); });
    else
        run("t", done);
}, function (error) { fail("open", error); });
