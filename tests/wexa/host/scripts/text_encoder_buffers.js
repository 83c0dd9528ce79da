// TextEncoder.encodeInto into the bytes of a module's answer, in every way an
// answer comes (a sync return, a callback on either thread, a promise, bytes
// the module keeps and answers again) and into buffers the script made: the
// buffer keeps its length and the bytes not written over, every view of it
// sees the new bytes, the module keeps what it holds, and the bytes handed
// back to a module are the new ones.
// exit: 0
// out: sync 2/2 5 abllo abllo
// out: kept 2/2 5 abllo abllo kept hello
// out: kept twice 2/2 5 abllo abllo other hello
// out: view 3/3 5 hXYZo hXYZo kept hello
// out: nothing written 0/0 5 hello|0/0 5 hello|0/0 5 hello kept hello
// out: views made before abllo 5 abllo 5 ab 2
// out: script buffer 2/2 5 abllo abllo
// out: decoder state kept hello ok
// out: callback UI 2/2 5 abllo abllo
// out: callback JS 2/2 5 abllo abllo
// out: promise UI 2/2 5 abllo abllo
// out: promise JS 2/2 5 abllo abllo
const tm = NativeModules.WexaTestModule;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function hello() {
    return new Uint8Array([104, 101, 108, 108, 111]).buffer;
}
// What a module receives of the buffer now.
function sent(buffer) {
    return decoder.decode(tm.describe(buffer).value);
}
// The bytes the module keeps (remembered below), as it answers them.
function kept() {
    return decoder.decode(tm.recall()[0]);
}
function report(what, buffer, view, text) {
    const r = encoder.encodeInto(text, view);
    return [what, r.read + "/" + r.written, buffer.byteLength, decoder.decode(buffer), sent(buffer)].join(" ");
}

tm.remember(hello());

// A sync answer, no longer held by the module.
const syncAnswer = tm.describe(hello()).value;
console.log(report("sync", syncAnswer, new Uint8Array(syncAnswer), "ab"));

// Bytes the module keeps: the answer shares them.
const keptAnswer = tm.recall()[0];
console.log(report("kept", keptAnswer, new Uint8Array(keptAnswer), "ab"), "kept", kept());

// The same kept bytes answered twice: the other answer keeps them too.
const first = tm.recall()[0];
const other = tm.recall()[0];
console.log(report("kept twice", first, new Uint8Array(first), "ab"), "other", decoder.decode(other));

// A view at an offset; the text does not fit whole.
const viewed = tm.recall()[0];
console.log(report("view", viewed, new Uint8Array(viewed, 1, 3), "XYZW"), "kept", kept());

// Nothing to write: an empty text, an empty view, a character that does not fit.
const untouched = tm.recall()[0];
console.log("nothing written", [
    ["", new Uint8Array(untouched)],
    ["ab", new Uint8Array(untouched, 2, 0)],
    ["\u20ac", new Uint8Array(untouched, 0, 2)],
].map(function (c) {
    const r = encoder.encodeInto(c[0], c[1]);
    return r.read + "/" + r.written + " " + untouched.byteLength + " " + decoder.decode(untouched);
}).join("|"), "kept", kept());

// Views made before the write see the bytes written through another.
const shared = tm.recall()[0];
const whole = new Uint8Array(shared);
const dataView = new DataView(shared);
const part = new Uint8Array(shared, 0, 2);
encoder.encodeInto("ab", new Uint8Array(shared));
console.log("views made before", decoder.decode(whole), whole.length, decoder.decode(dataView), dataView.byteLength,
            decoder.decode(part), part.length);

// A buffer the script made: written in place.
const own = hello();
console.log(report("script buffer", own, new Uint8Array(own), "ab"));

// The host writes a decoder's state into its Int32Array: a state put over
// bytes the module keeps (its key is a symbol the script can find) gets
// bytes of its own first.
const streaming = new TextDecoder();
const record = streaming[Object.getOwnPropertySymbols(streaming)[0]];
record.state = new Int32Array(tm.recall()[0], 0, 1);
streaming.decode(new Uint8Array([0xe2, 0x82]), { stream: true });
console.log("decoder state kept", kept(), streaming.decode(new Uint8Array([0xac])) === "\u20ac" ? "ok" : "wrong");

// Answers that come later: each checked as it arrives, the run ends after the last.
const later = [
    function (next) {
        tm.echoUI(hello(), function (buffer) {
            console.log(report("callback UI", buffer, new Uint8Array(buffer), "ab"));
            next();
        });
    },
    function (next) {
        tm.echoJS(hello(), function (buffer) {
            console.log(report("callback JS", buffer, new Uint8Array(buffer), "ab"));
            next();
        });
    },
    function (next) {
        tm.settleUI(true, hello()).then(function (buffer) {
            console.log(report("promise UI", buffer, new Uint8Array(buffer), "ab"));
            next();
        });
    },
    function (next) {
        tm.settleJS(true, hello()).then(function (buffer) {
            console.log(report("promise JS", buffer, new Uint8Array(buffer), "ab"));
            next();
        });
    },
];
(function run(i) {
    if (i === later.length)
        wexa.exit(0);
    else
        later[i](function () { run(i + 1); });
})(0);
