// Small files written, replaced, read and copied; the same file runs in
// wexa-host (RNFileManager) and in Node.js (fs). Prints "ms N", the time of
// the timed part by the script's own clock, and "check ...", which must be
// the same on both sides (the bench script also compares the folders left).
//
//   wexa-host --load vomod files.js TASK DIR COUNT     node files.js TASK DIR COUNT
//
// TASK: new      COUNT new files of 100 bytes in DIR (writeFileSync)
//       new-whole  (Node only) the same, each file appearing whole and
//                never over anything, as wexa-host's new files do: a
//                temporary file, written, then linked at the name (which
//                fails if anything is there) and unlinked
//       replace  the same files made first (not timed), then each replaced
//                by new content of 100 bytes; Node as a writer that keeps
//                the old or the new content whole after a crash does it:
//                a temporary file, written, fsync'ed, renamed over the name
//       replace-kept  (Node only) the same, the new file also given the old
//                one's owner, group and mode before the rename, as
//                wexa-host keeps them (Node has no call for an ACL)
//       read     COUNT files f0.txt... of DIR read whole (readFileSync)
//       copy     (wexa-host only) DIR/src copied whole to DIR/copy (copy
//                with recursive; the reference is cp -r)
const host = typeof wexa !== "undefined";
const args = host ? wexa.args : process.argv.slice(2);
const task = args[0];
const dir = args[1];
const count = Number(args[2]);
const fm = host ? NativeModules.RNFileManager : null;
const fs = host ? null : require("fs");

function text(i, fill) { return ("file " + i + " ").padEnd(100, fill); }
function name(i) { return dir + "/f" + i + ".txt"; }

function write(path, data) {
    if (!host)
        return fs.writeFileSync(path, data);
    const answer = fm.writeFileSync(path, data);
    if (answer.error)
        throw new Error(path + ": " + answer.error);
}

function writeWhole(path, data) {
    const temporary = dir + "/.f.tmp";
    const fd = fs.openSync(temporary, "wx");
    fs.writeSync(fd, data);
    fs.closeSync(fd);
    fs.linkSync(temporary, path);
    fs.unlinkSync(temporary);
}

function replace(path, data, keep) {
    if (host)
        return write(path, data);
    const temporary = dir + "/.f.tmp";
    const fd = fs.openSync(temporary, "wx", keep ? 0o600 : 0o666);
    fs.writeSync(fd, data);
    fs.fdatasyncSync(fd);
    if (keep) {
        const old = fs.lstatSync(path);
        fs.fchownSync(fd, old.uid, old.gid);
        fs.fchmodSync(fd, old.mode & 0o7777);
    }
    fs.closeSync(fd);
    fs.renameSync(temporary, path);
}

function read(path) {
    if (!host)
        return fs.readFileSync(path);
    const answer = fm.readFileSync(path);
    if (answer.error)
        throw new Error(path + ": " + answer.error);
    return new Uint8Array(answer.data);
}

function done(start, check) {
    console.log("check " + check);
    console.log("ms " + (Date.now() - start));
    if (host)
        wexa.exit(0);
}

if (task === "new" || (task === "new-whole" && !host)) {
    const start = Date.now();
    for (let i = 0; i < count; ++i)
        (task === "new" ? write : writeWhole)(name(i), text(i, "n"));
    done(start, "new " + count);
} else if (task === "replace" || (task === "replace-kept" && !host)) {
    for (let i = 0; i < count; ++i)
        write(name(i), text(i, "o"));
    const start = Date.now();
    for (let i = 0; i < count; ++i)
        replace(name(i), text(i, "r"), task === "replace-kept");
    done(start, "replace " + count);
} else if (task === "read") {
    let bytes = 0, sum = 0;
    const start = Date.now();
    for (let i = 0; i < count; ++i) {
        const data = read(name(i));
        bytes += data.length;
        sum = (sum * 31 + data[5] + data[data.length - 1]) % 1000000007;
    }
    done(start, task + " " + count + " bytes " + bytes + " sum " + sum);
} else if (task === "copy" && host) {
    const start = Date.now();
    // Calls to the GUI thread run in order: exists answers once the copy
    // has ended.
    fm.copy(dir + "/src", dir + "/copy", true, false);
    fm.exists(dir + "/copy", () => done(start, task));
} else {
    throw new Error("unknown task " + task);
}
