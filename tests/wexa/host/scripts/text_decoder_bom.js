// TextDecoder and the byte order mark beyond text_decoder.js, as Node
// answers each: ignoreBOM keeps a mark split over streamed parts and every
// mark of several; fatal drops a mark like any decoder and, with ignoreBOM,
// keeps it; a stream drops only the mark at its start; a decode after a
// flush starts afresh; a view that begins at a mark drops it.
// exit: 0
// out: bom \ufeffa|\ufeff\ufeff|a|\ufeff|\ufeff\ufeff||\ufffd|
const bytes = a => new Uint8Array(a);
const show = s => s.replace(/[^\x20-\x7e]/g, c => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
const bom = [0xef, 0xbb, 0xbf];
const keep = new TextDecoder("utf-8", { ignoreBOM: true });
const fatal = new TextDecoder("utf-8", { fatal: true });
const fatalKeep = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const stream = new TextDecoder();
console.log("bom", [
    keep.decode(bytes([0xef]), { stream: true }) + keep.decode(bytes([0xbb, 0xbf, 0x61]), { stream: true }) +
        keep.decode(),
    keep.decode(bytes(bom.concat(bom))),
    fatal.decode(bytes(bom.concat([0x61]))),
    fatalKeep.decode(bytes(bom)),
    stream.decode(bytes(bom), { stream: true }) + stream.decode(bytes(bom), { stream: true }) +
        stream.decode(bytes(bom)),
    // flushed above: this call starts a new text
    stream.decode(bytes(bom)),
    new TextDecoder().decode(bytes([0xef, 0xbb])),
    new TextDecoder().decode(new Uint8Array([0x20, 0xef, 0xbb, 0xbf]).subarray(1)),
].map(show).join("|"));
wexa.exit(0);
