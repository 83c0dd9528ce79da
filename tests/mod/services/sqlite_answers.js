// The answers a script gets from batches: every kind of value bound and read
// back (null, empty and non-ASCII texts, blobs, integers past 32 bits,
// reals), failures in the middle of a batch next to the statements that
// ran, a batch on a database that is not open and an empty batch. Prints
// each answer as JSON, a blob as the list of its bytes.
//
//   wexa-host --load vomod sqlite_answers.js FILE
//
// What it prints, line by line:
// out: {"qid":"create","result":{"rows":[],"rowsAffected":0},"type":"success"}
// out: {"qid":"begin","result":{"rows":[],"rowsAffected":0},"type":"success"}
// out: {"qid":0,"result":{"insertId":1,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":1,"result":{"insertId":2,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":2,"result":{"insertId":3,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":3,"result":{"insertId":4,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"error":{"code":5,"message":"near \"VALUS\": syntax error Unable to execute statement"},"qid":"syntax","result":{"code":5,"message":"near \"VALUS\": syntax error Unable to execute statement"},"type":"error"}
// out: {"error":{"code":0,"message":"UNIQUE constraint failed: v.k Unable to fetch row"},"qid":"taken","result":{"code":0,"message":"UNIQUE constraint failed: v.k Unable to fetch row"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter count mismatch"},"qid":"few","result":{"code":5,"message":"Parameter count mismatch"},"type":"error"}
// out: {"error":"You must specify a sql query to execute","qid":"nosql","result":"You must specify a sql query to execute","type":"error"}
// out: {"qid":4,"result":{"insertId":5,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":5,"result":{"insertId":6,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":6,"result":{"insertId":7,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":7,"result":{"insertId":8,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":8,"result":{"insertId":9,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":9,"result":{"insertId":10,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"commit","result":{"rows":[],"rowsAffected":0},"type":"success"}
// out: {"qid":"rows","result":{"rows":[{"k":"k0","t":"null","x":null},{"k":"k1","t":"text","x":""},{"k":"k2","t":"text","x":"äß€ 😀"},{"k":"k3","t":"blob","x":{"bytes":[0,255,1,32]}},{"k":"k4","t":"integer","x":2147483648},{"k":"k5","t":"integer","x":-1099511627776},{"k":"k6","t":"integer","x":9007199254740991},{"k":"k7","t":"real","x":0.5},{"k":"k8","t":"real","x":-1e+300},{"k":"k9","t":"integer","x":1}],"rowsAffected":0},"type":"success"}
// out: {"result":{"rows":[],"rowsAffected":1},"type":"success"}
// out: {"error":"No such database, you must open it first","qid":1,"result":"No such database, you must open it first","type":"error"}
// out: {"error":"No such database, you must open it first","qid":2,"result":"No such database, you must open it first","type":"error"}
// out: done
const db = NativeModules.SQLite;
const name = wexa.args[0];
const dbargs = { dbname: name };

function show(value) {
    return JSON.stringify(value, function (key, v) {
        return v instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(v)) } : v;
    });
}

function batch(args, executes, next) {
    db.executeSqlBatch({ dbargs: args, executes: executes }, function (entries) {
        entries.forEach(function (entry) {
            console.log(show(entry));
        });
        next();
    }, function (error) {
        console.log("error callback " + show(error));
        wexa.exit(2);
    });
}

const blob = new Uint8Array([0, 255, 1, 32]).buffer;
const insert = "INSERT INTO v(k, x) VALUES (?, ?)";
const values = [null, "", "äß€ \u{1F600}", blob, 2147483648, -(2 ** 40), 9007199254740991, 0.5, -1e300, true];

db.open({ name: name }, function () {
    const executes = [
        { qid: "create", sql: "CREATE TABLE v(id INTEGER PRIMARY KEY, k TEXT UNIQUE, x)" },
        { qid: "begin", sql: "BEGIN" },
    ];
    values.forEach(function (value, i) {
        executes.push({ qid: i, sql: insert, params: ["k" + i, value] });
        if (i === 3) {
            // Failures in the middle: a syntax error, a taken key, too few
            // values for the text, no text at all.
            executes.push({ qid: "syntax", sql: "INSERT INTO v VALUS (1)", params: [] });
            executes.push({ qid: "taken", sql: insert, params: ["k0", 1] });
            executes.push({ qid: "few", sql: insert, params: ["k99"] });
            executes.push({ qid: "nosql", params: [] });
        }
    });
    executes.push({ qid: "commit", sql: "COMMIT" });
    executes.push({ qid: "rows", sql: "SELECT k, x, typeof(x) AS t FROM v ORDER BY id", params: [] });
    executes.push({ sql: "UPDATE v SET x = ? WHERE k = ?", params: [null, "k4"] });
    batch(dbargs, executes, function () {
        batch({ dbname: name + ".unknown" }, [{ qid: 1, sql: "SELECT 1" }, { qid: 2, sql: "SELECT 2" }], function () {
            batch(dbargs, [], function () {
                console.log("done");
                wexa.exit(0);
            });
        });
    });
}, function (error) {
    console.log("open failed " + show(error));
    wexa.exit(2);
});
