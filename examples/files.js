// Files through libvomod's RNFileManager: make a folder, write a file and
// read it back, take its digest and details, list the folder, see a read
// fail, and clean up.
//
//   wexa-host --load vomod examples/files.js [FOLDER]
//
// FOLDER defaults to the temporary folder; the example works in its
// sub-folder "wexa-files-example" and removes it at the end.
const files = NativeModules.RNFileManager;
const folder = (wexa.args[0] || files.TempLocation) + "/wexa-files-example";
const path = folder + "/hello.txt";

// A callback method as a promise of its answer (the values as an array).
function ask(method, ...args) {
    return new Promise(resolve => files[method](...args, (...answer) => resolve(answer)));
}

// File contents arrive as an ArrayBuffer; this reads it as UTF-8 text.
function utf8(buffer) {
    return new TextDecoder().decode(buffer);
}

// mkpath has no answer; it runs on the GUI thread before the next GUI
// method, so the answer of "exists" comes after the folder is made.
files.mkpath(folder);
ask("exists", folder)
    .then(([exists]) => {
        console.log("folder", folder, exists ? "is ready" : "is missing");
        return files.writeFile(path, "Grüße from wexa-host\n");
    })
    .then(() => files.readFile(path))
    .then(data => {
        console.log("read back:", JSON.stringify(utf8(data)));
        return ask("md5", path);
    })
    .then(([digest]) => {
        console.log("md5:", digest);
        return ask("info", path, files.FILE_INFO_FILE_NAME | files.FILE_INFO_SIZE | files.FILE_INFO_EXISTS);
    })
    .then(([info]) => {
        console.log("info:", info.file_name, info.size, "bytes, exists:", info.exists);
        return ask("list", folder);
    })
    .then(([entries]) => {
        entries.forEach(entry => console.log("entry:", entry.type, entry.name, entry.size));
        console.log("reading a missing file, which fails (a warning follows)");
        return files.readFile(folder + "/missing.txt");
    })
    .then(() => console.log("a missing file was read?"),
          error => console.log("reading a missing file fails:", error.message))
    .then(() => {
        files.remove(folder, true);
        return ask("exists", folder);
    })
    .then(([exists]) => {
        console.log(exists ? "the folder is still there" : "cleaned up");
        wexa.exit(exists ? 1 : 0);
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
