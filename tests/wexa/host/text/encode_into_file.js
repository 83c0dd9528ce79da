// encodeInto into the bytes the file manager answers, then written to a
// file: the buffer keeps its length and the bytes not written over, and the
// file manager's later answers are the file's bytes.
//
//   wexa-host --load vomod encode_into_file.js FOLDER
// FOLDER holds hello.txt ("hello"); the script writes promise.txt and sync.txt.
const fm = NativeModules.RNFileManager;
const dir = wexa.args[0];
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function into(what, buffer, name) {
    const r = encoder.encodeInto("ab", new Uint8Array(buffer));
    const answer = fm.writeFileSync(dir + "/" + name, buffer);
    console.log(what, r.read + "/" + r.written, buffer.byteLength, decoder.decode(buffer), answer.error || "written");
}

fm.readFile(dir + "/hello.txt").then(function (buffer) {
    into("promise", buffer, "promise.txt");
    into("sync", fm.readFileSync(dir + "/hello.txt").data, "sync.txt");
    return fm.readFile(dir + "/hello.txt");
}).then(function (again) {
    console.log("read again", decoder.decode(again));
    wexa.exit(0);
}, function (error) {
    console.log("failed", error.message);
    wexa.exit(2);
});
