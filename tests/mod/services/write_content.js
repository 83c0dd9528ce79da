// What writeFileSync and writeFile make of each kind of content: text,
// numbers (as String(number) gives them) and bytes are written; a value without bytes of its own (an
// object, an array, null, undefined, a date) is refused and the file left as
// it was; a function is no value for a module at all. For each case the
// script writes FOLDER/NAME.sync and FOLDER/NAME.promise and prints one line
// per form: "NAME sync: ok", or the error text, or the error's name when the
// call throws.
//
//   wexa-host --load vomod write_content.js FOLDER
const fm = NativeModules.RNFileManager;
const dir = wexa.args[0];

const cases = [
    ["text", () => "h\u00e9llo"],
    ["empty-text", () => ""],
    ["integer", () => 42],
    ["fraction", () => 1.5],
    ["boolean", () => true],
    ["typed-array", () => new Uint8Array([0, 1, 255])],
    ["array-buffer", () => new Uint8Array([104, 105]).buffer],
    ["float-array", () => new Float32Array([1])],
    ["object", () => ({ a: 1 })],
    ["empty-object", () => ({})],
    ["array", () => [1, 2]],
    ["empty-array", () => []],
    ["null", () => null],
    ["undefined", () => undefined],
    ["date", () => new Date(0)],
    ["function", () => function () { return "text"; }],
    ["nan", () => NaN],
    ["infinity", () => Infinity],
    ["minus-infinity", () => -Infinity],
    ["1e21", () => 1e21],
    ["sum", () => 0.1 + 0.2],
    ["minus-zero", () => -0],
    ["1e-7", () => 1e-7],
    ["123", () => 123],
    ["2-60", () => 2 ** 60],
    ["minus-2-31", () => -(2 ** 31)],
];

function sync(name, content) {
    try {
        const answer = fm.writeFileSync(dir + "/" + name + ".sync", content);
        return answer.error || "ok";
    } catch (e) {
        return e.name;
    }
}

function promised(name, content) {
    try {
        return fm.writeFile(dir + "/" + name + ".promise", content).then(() => "ok", e => e.message);
    } catch (e) {
        return Promise.resolve(e.name);
    }
}

function run(index) {
    if (index === cases.length)
        return wexa.exit(0);
    const [name, make] = cases[index];
    console.log(name + " sync: " + sync(name, make()));
    promised(name, make()).then(said => {
        console.log(name + " promise: " + said);
        run(index + 1);
    });
}

run(0);
