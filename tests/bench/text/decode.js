// Decodes about MIB mebibytes of UTF-8 (mixed ASCII and multibyte text) with
// TextDecoder ROUNDS times after a first decode; the same file runs in
// wexa-host and in Node.js. Prints the bytes, the characters, a hash of
// the text and whether it is what was encoded (the same on both sides),
// then the time of the timed decodes per decode (ms, the script's own
// clock).
//
//   wexa-host decode.js MIB ROUNDS      node decode.js MIB ROUNDS
const args = typeof wexa !== "undefined" ? wexa.args : process.argv.slice(2);
const mib = Number(args[0] || 10);
const rounds = Number(args[1] || 10);

// Two fifths of the bytes ASCII, the rest two-, three- and four-byte
// characters (Latin, Cyrillic, Greek, CJK, emoji): like JSON of a
// multilingual application.
const sample = '{"id": 1024, "title": "Weekly report", "note": "Grüße aus Köln, ça va? Déjà vu.", ' +
    '"ru": "Съешь же ещё этих мягких французских булок", "zh": "我能吞下玻璃而不伤身体。", ' +
    '"ja": "いろはにほへと ちりぬるを", "emoji": "🙂🚀✨", "el": "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"}\n';
// Whole copies of the sample, so that the text is known: sample repeated.
const sampleBytes = new TextEncoder().encode(sample);
const copies = Math.floor(mib * 1024 * 1024 / sampleBytes.length);
const bytes = new Uint8Array(copies * sampleBytes.length);
for (let at = 0; at < bytes.length; at += sampleBytes.length)
    bytes.set(sampleBytes, at);

const decoder = new TextDecoder();
const first = decoder.decode(bytes);
// FNV-1a over every 101st UTF-16 unit (a loop over all of them takes this
// engine tens of seconds); the text is also compared with the sample
// repeated.
let hash = 0x811c9dc5;
for (let i = 0; i < first.length; i += 101)
    hash = Math.imul(hash ^ first.charCodeAt(i), 16777619);
console.log("bytes " + bytes.length + " chars " + first.length + " hash " + (hash >>> 0).toString(16) +
            " expected " + (first === sample.repeat(copies)));

let total = 0;
const start = Date.now();
for (let r = 0; r < rounds; ++r)
    total += decoder.decode(bytes).length;
const ms = Date.now() - start;
if (total !== first.length * rounds)
    console.log("decodes differ");
if (rounds > 0)
    console.log("ms " + (ms / rounds).toFixed(2));
if (typeof wexa !== "undefined")
    wexa.exit(0);
