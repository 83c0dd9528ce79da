// What executeSql and executeSqlBatch make of each kind of parameter a
// script may give: a Date is stored as its local time without an offset; a
// String, Number or Boolean object as its primitive value; the bytes of an
// ArrayBuffer, a typed array or a DataView as a blob. A value that is no SQL
// value (an object of any kind, an array, a Date without a text, a RegExp)
// fails its statement and stores nothing, with a message naming what it
// is; undefined, null, a function and a symbol are bound as NULL. Each
// value goes once through executeSql and once as a batch entry; then the
// stored rows are listed. Run with TZ=IST-5:30 (UTC+05:30, no summer time).
//
//   TZ=IST-5:30 wexa-host --load vomod sqlite_params.js FILE
//
// What it prints, line by line:
// out: date: {"insertId":1,"rows":[],"rowsAffected":1}
// out: object: {"code":5,"message":"Parameter 2 has no SQL value: an object"}
// out: empty object: {"code":5,"message":"Parameter 2 has no SQL value: an object"}
// out: error: {"code":5,"message":"Parameter 2 has no SQL value: an object"}
// out: Map: {"code":5,"message":"Parameter 2 has no SQL value: an object"}
// out: Set: {"code":5,"message":"Parameter 2 has no SQL value: an object"}
// out: class instance: {"code":5,"message":"Parameter 2 has no SQL value: an object"}
// out: list: {"code":5,"message":"Parameter 2 has no SQL value: a list"}
// out: empty list: {"code":5,"message":"Parameter 2 has no SQL value: a list"}
// out: invalid date: {"code":5,"message":"Parameter 2 has no SQL value: an invalid Date"}
// out: date after 9999: {"code":5,"message":"Parameter 2 has no SQL value: a Date outside the years 1 to 9999"}
// out: regexp: {"code":5,"message":"Parameter 2 has no SQL value: a RegExp"}
// out: string object: {"insertId":2,"rows":[],"rowsAffected":1}
// out: empty string object: {"insertId":3,"rows":[],"rowsAffected":1}
// out: number object: {"insertId":4,"rows":[],"rowsAffected":1}
// out: integral number object: {"insertId":5,"rows":[],"rowsAffected":1}
// out: boolean object: {"insertId":6,"rows":[],"rowsAffected":1}
// out: undefined: {"insertId":7,"rows":[],"rowsAffected":1}
// out: null: {"insertId":8,"rows":[],"rowsAffected":1}
// out: function: {"insertId":9,"rows":[],"rowsAffected":1}
// out: symbol: {"insertId":10,"rows":[],"rowsAffected":1}
// out: bytes: {"insertId":11,"rows":[],"rowsAffected":1}
// out: float bytes: {"insertId":12,"rows":[],"rowsAffected":1}
// out: buffer: {"insertId":13,"rows":[],"rowsAffected":1}
// out: data view: {"insertId":14,"rows":[],"rowsAffected":1}
// out: {"qid":"date","result":{"insertId":15,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"qid":"object","result":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"qid":"empty object","result":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"qid":"error","result":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"qid":"Map","result":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"qid":"Set","result":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"qid":"class instance","result":{"code":5,"message":"Parameter 2 has no SQL value: an object"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a list"},"qid":"list","result":{"code":5,"message":"Parameter 2 has no SQL value: a list"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a list"},"qid":"empty list","result":{"code":5,"message":"Parameter 2 has no SQL value: a list"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: an invalid Date"},"qid":"invalid date","result":{"code":5,"message":"Parameter 2 has no SQL value: an invalid Date"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a Date outside the years 1 to 9999"},"qid":"date after 9999","result":{"code":5,"message":"Parameter 2 has no SQL value: a Date outside the years 1 to 9999"},"type":"error"}
// out: {"error":{"code":5,"message":"Parameter 2 has no SQL value: a RegExp"},"qid":"regexp","result":{"code":5,"message":"Parameter 2 has no SQL value: a RegExp"},"type":"error"}
// out: {"qid":"string object","result":{"insertId":16,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"empty string object","result":{"insertId":17,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"number object","result":{"insertId":18,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"integral number object","result":{"insertId":19,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"boolean object","result":{"insertId":20,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"undefined","result":{"insertId":21,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"null","result":{"insertId":22,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"function","result":{"insertId":23,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"symbol","result":{"insertId":24,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"bytes","result":{"insertId":25,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"float bytes","result":{"insertId":26,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"buffer","result":{"insertId":27,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"qid":"data view","result":{"insertId":28,"rows":[],"rowsAffected":1},"type":"success"}
// out: {"rows":[{"k":"date","t":"text","v":"2024-01-15T17:30:00.005"},{"k":"string object","t":"text","v":"s"},{"k":"empty string object","t":"text","v":""},{"k":"number object","t":"real","v":4.5},{"k":"integral number object","t":"integer","v":7},{"k":"boolean object","t":"integer","v":0},{"k":"undefined","t":"null","v":null},{"k":"null","t":"null","v":null},{"k":"function","t":"null","v":null},{"k":"symbol","t":"null","v":null},{"k":"bytes","t":"blob","v":{"bytes":[1,2]}},{"k":"float bytes","t":"blob","v":{"bytes":[0,0,128,63]}},{"k":"buffer","t":"blob","v":{"bytes":[3,4]}},{"k":"data view","t":"blob","v":{"bytes":[5,6]}},{"k":"date","t":"text","v":"2024-01-15T17:30:00.005"},{"k":"string object","t":"text","v":"s"},{"k":"empty string object","t":"text","v":""},{"k":"number object","t":"real","v":4.5},{"k":"integral number object","t":"integer","v":7},{"k":"boolean object","t":"integer","v":0},{"k":"undefined","t":"null","v":null},{"k":"null","t":"null","v":null},{"k":"function","t":"null","v":null},{"k":"symbol","t":"null","v":null},{"k":"bytes","t":"blob","v":{"bytes":[1,2]}},{"k":"float bytes","t":"blob","v":{"bytes":[0,0,128,63]}},{"k":"buffer","t":"blob","v":{"bytes":[3,4]}},{"k":"data view","t":"blob","v":{"bytes":[5,6]}}],"rowsAffected":0}
// out: done
const db = NativeModules.SQLite;
const dbargs = { dbname: wexa.args[0] };
const insert = "INSERT INTO t(k, v) VALUES (?, ?)";
class Point {
    constructor() {
        this.x = 1;
    }
}
const values = [
    ["date", new Date(Date.UTC(2024, 0, 15, 12, 0, 0, 5))],
    ["object", { a: 1 }],
    ["empty object", {}],
    ["error", new Error("e")],
    ["Map", new Map([["a", 1]])],
    ["Set", new Set([1])],
    ["class instance", new Point()],
    ["list", [1, 2]],
    ["empty list", []],
    ["invalid date", new Date(NaN)],
    ["date after 9999", new Date(Date.UTC(10000, 0, 1))],
    ["regexp", /a+/g],
    ["string object", new String("s")],
    ["empty string object", new String("")],
    ["number object", new Number(4.5)],
    ["integral number object", new Number(7)],
    ["boolean object", new Boolean(false)],
    ["undefined", undefined],
    ["null", null],
    ["function", function () {}],
    ["symbol", Symbol("s")],
    ["bytes", new Uint8Array([1, 2])],
    ["float bytes", new Float32Array([1])],
    ["buffer", new Uint8Array([3, 4]).buffer],
    ["data view", new DataView(new Uint8Array([4, 5, 6]).buffer, 1)],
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
