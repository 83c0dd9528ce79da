// One settings write and a read of the same keys in the same run. VARS is
// a JSON map of the keys to write: a text is written as it is, a number N
// as a text of N times "v". Prints "answer true|false", then "read" and
// each key's value ("old" too; a long one as its length).
//
//   wexa-host --load vomod settings_write.js FILE VARS
const settings = NativeModules.RNSettings;
const [file, spec] = wexa.args;
const asked = JSON.parse(spec);
const vars = {};
const defaults = {old: "default"};
for (const key of Object.keys(asked)) {
    vars[key] = typeof asked[key] === "number" ? "v".repeat(asked[key]) : asked[key];
    defaults[key] = "default";
}
settings.write(file, 1, "", vars, written => {
    console.log("answer " + written);
    settings.read(file, 1, "", defaults, values => {
        const shown = Object.keys(values).sort().map(key => {
            const value = String(values[key]);
            return key + "=" + (value.length > 40 ? value.length + " characters" : value);
        });
        console.log("read " + shown.join(" "));
        wexa.exit(0);
    });
});
