// Text from a file's bytes: a JSON file of about 1.7 MB (mixed ASCII and
// multibyte text, a byte order mark first) read with readFileSync and
// readFile, decoded with TextDecoder and parsed; and decoded again in parts
// of 64 KiB with {stream: true}, which cuts characters at the parts' ends.
// Prints per way: the bytes, the text's length, the items, the sum of their
// ids and the last item's name.
//
//   wexa-host --load vomod text.js FILE
const fm = NativeModules.RNFileManager;
const path = wexa.args[0];

function fail(what) {
    console.error(String(what));
    wexa.exit(2);
}

function parsed(how, buffer) {
    const text = new TextDecoder().decode(buffer);
    const items = JSON.parse(text);
    let ids = 0;
    items.forEach(function (item) { ids += item.id; });
    console.log(how, buffer.byteLength, text.length, items.length, ids, items[items.length - 1].name);
    return text;
}

const sync = fm.readFileSync(path);
if (sync.error)
    fail(sync.error);
const whole = parsed("sync", sync.data);

const decoder = new TextDecoder();
const bytes = new Uint8Array(sync.data);
let streamed = "";
for (let at = 0; at < bytes.length; at += 65536)
    streamed += decoder.decode(bytes.subarray(at, at + 65536), { stream: true });
streamed += decoder.decode();
console.log("streamed", streamed === whole);

fm.readFile(path).then(function (data) {
    parsed("promise", data);
    wexa.exit(0);
}, fail);
