// Settings calls in order, each after the answer of the one before. CALLS
// is a JSON list of calls, each [method, format, vars] ("read" or
// "write", no group; "giveback": a read, and a write of the map it
// answered), or ["repeat", N, call] for N writes of the call at once
// (their answers counted). Prints each answer on a line of its own:
// "write true|false", "read " and the map as JSON (undefined as
// "<undefined>", a long text as its length), "repeat T true F false".
//
//   wexa-host --load vomod settings_calls.js FILE CALLS
const settings = NativeModules.RNSettings;
const [file, spec] = wexa.args;
const calls = JSON.parse(spec);

function shown(values) {
    return JSON.stringify(values, (key, value) => {
        if (value === undefined)
            return "<undefined>";
        if (typeof value === "string" && value.length > 60)
            return value.length + " characters";
        return value;
    });
}

function next(i) {
    if (i === calls.length) {
        wexa.exit(0);
        return;
    }
    const [method, format, vars] = calls[i];
    if (method === "repeat") {
        const [count, call] = [format, vars];
        let answered = 0, yes = 0;
        for (let n = 0; n < count; ++n) {
            settings.write(file, call[1], "", call[2], written => {
                yes += written ? 1 : 0;
                if (++answered === count) {
                    console.log("repeat " + yes + " true " + (count - yes) + " false");
                    next(i + 1);
                }
            });
        }
    } else if (method === "write") {
        settings.write(file, format, "", vars, written => {
            console.log("write " + written);
            next(i + 1);
        });
    } else if (method === "giveback") {
        settings.read(file, format, "", vars, values => {
            console.log("read " + shown(values));
            settings.write(file, format, "", values, written => {
                console.log("write " + written);
                next(i + 1);
            });
        });
    } else {
        settings.read(file, format, "", vars, values => {
            console.log("read " + shown(values));
            next(i + 1);
        });
    }
}
next(0);
