// Values through the service modules. A typed array or a DataView handed to
// a module gives the bytes it views, as an ArrayBuffer gives its own; an SQL
// column named "__proto__" is a member of that name in every row.
//
//   wexa-host --load vomod values.js FOLDER
// exit: 0
// out: bytes hi 2
// out: part bc 2
// out: words hi 2
// out: dataview de 2
// out: buffer hi 2
// out: row __proto__,a 1 2 plain
// out: row __proto__,a 3 4 plain
// out: TypeError RNFileManager.exists: argument 1 is a function; only its last argument (its callbacks) may be functions
// out: TypeError RNFileManager.mkpath: argument 1 is a function; the method takes no callback
// out: TypeError SQLite.open: argument 1 is a function; only its last 2 arguments (its callbacks) may be functions
const fm = NativeModules.RNFileManager;
const db = NativeModules.SQLite;
const dir = wexa.args[0];

function fail(what, value) {
    console.error(what + " failed: " + JSON.stringify(value));
    wexa.exit(2);
}

// Writes content to a file and reads the file back.
function written(name, content) {
    const path = dir + "/" + name;
    const answer = fm.writeFileSync(path, content);
    if (answer.error)
        return fail(name, answer.error);
    const back = fm.readFileSync(path);
    if (back.error)
        return fail(name, back.error);
    console.log(name, String.fromCharCode.apply(null, Array.from(new Uint8Array(back.data))), back.data.byteLength);
}
written("bytes", new Uint8Array([104, 105]));
// A view of part of a buffer gives that part only.
written("part", new Uint8Array([97, 98, 99, 100]).subarray(1, 3));
written("words", new Uint16Array([0x6968])); // the bytes in memory: little-endian
written("dataview", new DataView(new Uint8Array([99, 100, 101, 102]).buffer, 1, 2));
written("buffer", new Uint8Array([104, 105]).buffer);

const dbargs = { dbname: dir + "/keys.db" };
db.open({ name: dbargs.dbname }, function () {
    const sql = 'SELECT 1 AS "__proto__", 2 AS a UNION ALL SELECT 3, 4';
    db.executeSql({ dbargs: dbargs, ex: { qid: 1, sql: sql, params: [] } }, function (result) {
        if (result === null || typeof result !== "object" || !Array.isArray(result.rows))
            return fail(sql, result);
        result.rows.forEach(function (row) {
            console.log("row", Object.keys(row).join(","), row.__proto__, row.a,
                        Object.getPrototypeOf(row) === Object.prototype ? "plain" : "prototype changed");
        });
        refused();
    }, function (error) { fail(sql, error); });
}, function (error) { fail("open", error); });

// A function anywhere but in a method's callback places is refused, and no
// function of the refused call is ever called.
function refused() {
    const answered = () => fail("a refused call", "answered");
    for (const call of [() => fm.exists(answered, answered), () => fm.mkpath(answered),
                        () => db.open(answered, answered, answered)]) {
        try {
            call();
            fail("a function in a value's place", "accepted");
        } catch (e) {
            console.log(e.name, e.message);
        }
    }
    fm.exists(dir, function () { setTimeout(function () { wexa.exit(0); }, 50); });
}
