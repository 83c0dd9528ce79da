// What executeSql and executeSqlBatch make of each kind of parameter a
// script may give: a Date is stored as its local time without an offset; a
// value that is no SQL value (an object, an array, a Date without a text, a
// RegExp) fails its statement and stores nothing; undefined, a function and
// a symbol are bound as NULL. Each value goes once through executeSql and
// once as a batch entry; then the stored rows are listed. Run with
// TZ=IST-5:30 (UTC+05:30, no summer time).
//
//   TZ=IST-5:30 wexa-host --load vomod sqlite_params.js FILE
//
// What it prints, line by line:
// out: date: {"insertId":1,"rows":[],"rowsAffected":1}
// out: map: {"code":5,"message":"Parameter 2 has no SQL value: a map"}
// out: empty map: {"code":5,"message":"Parameter 2 has no SQL value: a map"}
// out: list: {"code":5,"message":"Parameter 2 has no SQL value: a list"}
// out: empty list: {"code":5,"message":"Parameter 2 has no SQL value: a list"}
// out: invalid date: {"code":5,"message":"Parameter 2 has no SQL value: a date that is invalid or outside the years 1 to 9999"}
// out: date after 9999: {"code":5,"message":"Parameter 2 has no SQL value: a date that is invalid or outside the years 1 to 9999"}
// out: regexp: {"code":5,"message":"Parameter 2 has no SQL value: a value without a text"}
// out: undefined: {"insertId":2,"rows":[],"rowsAffected":1}
// out: function: {"insertId":3,"rows":[],"rowsAffected":1}
// out: symbol: {"insertId":4,"rows":[],"rowsAffected":1}
// out: bytes: {"insertId":5,"rows":[],"rowsAffected":1}
// out: {"qid":"date","result":{"insertId":6,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a map"},"qid":"map","result":{"code":5,"message":"Parameter 2 has no SQL value: a map"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a map"},"qid":"empty map","result":{"code":5,"message":"Parameter 2 has no SQL value: a map"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a list"},"qid":"list","result":{"code":5,"message":"Parameter 2 has no SQL value: a list"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a list"},"qid":"empty list","result":{"code":5,"message":"Parameter 2 has no SQL value: a list"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a date that is invalid or outside the years 1 to 9999"},"qid":"invalid date","result":{"code":5,"message":"Parameter 2 has no SQL value: a date that is invalid or outside the years 1 to 9999"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a date that is invalid or outside the years 1 to 9999"},"qid":"date after 9999","result":{"code":5,"message":"Parameter 2 has no SQL value: a date that is invalid or outside the years 1 to 9999"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a value without a text"},"qid":"regexp","result":{"code":5,"message":"Parameter 2 has no SQL value: a value without a text"},"type":"error"}
// out: {"qid":"undefined","result":{"insertId":7,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"function","result":{"insertId":8,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"symbol","result":{"insertId":9,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"bytes","result":{"insertId":10,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"rows":[{"k":"date","t":"text","v":"2024-01-15T17:30:00.005"},{"k":"undefined","t":"null","v":null},{"k":"function","t":"null","v":null},{"k":"symbol","t":"null","v":null},{"k":"bytes","t":"blob","v":{"bytes":[1,2]}},{"k":"date","t":"text","v":"2024-01-15T17:30:00.005"},{"k":"undefined","t":"null","v":null},{"k":"function","t":"null","v":null},{"k":"symbol","t":"null","v":null},{"k":"bytes","t":"blob","v":{"bytes":[1,2]}}],"rowsAffected":0}
// out: done
const db = NativeModules.SQLite;
const dbargs = { dbname: wexa.args[0] };
const insert = "INSERT INTO t(k, v) VALUES (?, ?)";
const values = [
    ["date", new Date(Date.UTC(2024, 0, 15, 12, 0, 0, 5))],
    ["map", { a: 1 }],
    ["empty map", {}],
    ["list", [1, 2]],
    ["empty list", []],
    ["invalid date", new Date(NaN)],
    ["date after 9999", new Date(Date.UTC(10000, 0, 1))],
    ["regexp", /a+/g],
    ["undefined", undefined],
    ["function", function () {}],
    ["symbol", Symbol("s")],
    ["bytes", new Uint8Array([1, 2])],
];

function show(value) {
    return JSON.stringify(value, function (key, v) {
        return v instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(v)) } : v;
    });
}

function failed(error) {
    console.log("error callback " + show(error));
    wexa.exit(2);
}

function sql(text, params, next) {
    db.executeSql({ dbargs: dbargs, ex: { sql: text, params: params } }, next, failed);
}

function one(index, next) {
    if (index === values.length)
        return next();
    const [name, value] = values[index];
    sql(insert, [name, value], function (answer) {
        console.log(name + ": " + show(answer));
        one(index + 1, next);
    });
}

db.open({ name: wexa.args[0] }, function () {
    sql("CREATE TABLE t(id INTEGER PRIMARY KEY, k, v)", [], function () {
        one(0, function () {
            const executes = values.map(([name, value]) => ({ qid: name, sql: insert, params: [name, value] }));
            db.executeSqlBatch({ dbargs: dbargs, executes: executes }, function (entries) {
                entries.forEach(entry => console.log(show(entry)));
                sql("SELECT k, v, typeof(v) AS t FROM t ORDER BY id", [], function (answer) {
                    console.log(show(answer));
                    console.log("done");
                    wexa.exit(0);
                });
            }, failed);
        });
    });
}, failed);
