// SQL inserts from a script through wexa-host, in one of two forms, always
// inside one transaction:
//   batch: one executeSqlBatch of BEGIN, COUNT INSERTs and COMMIT;
//   calls: BEGIN, then COUNT separate executeSql calls, then COMMIT.
// Prints "ms <elapsed>" from the first call to the last answer. With "warm"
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

function done(table, started) {
    db.executeSql({ dbargs: dbargs, ex: ex("SELECT count(*) AS n FROM " + table, []) }, function (result) {
        check(result);
        if (result.rows[0].n !== count)
            fail("rows", result.rows);
        console.log("ms " + (Date.now() - started));
        wexa.exit(0);
    }, onError);
}

db.open({ name: name }, function () {
    if (warm)
        run("w", function () { run("t", done); });
    else
        run("t", done);
}, function (error) { fail("open", error); });
