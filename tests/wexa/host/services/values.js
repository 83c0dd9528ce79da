// Values through the service modules. A typed array or a DataView handed to
// a module gives the bytes it views, as an ArrayBuffer gives its own.
//
//   wexa-host --load vomod values.js FOLDER
// exit: 0
// out: bytes hi 2
// out: part bc 2
// out: words hi 2
// out: dataview de 2
// out: buffer hi 2
const fm = NativeModules.RNFileManager;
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

wexa.exit(0);
