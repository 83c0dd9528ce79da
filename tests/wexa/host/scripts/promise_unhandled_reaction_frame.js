// An error thrown by a reaction, which the host's own script calls: its
// stack holds the reaction's frame alone, and is printed.
// host: --timeout 20
// exit: 1
// err: promise_unhandled_reaction_frame.js:9: unhandled promise rejection: TypeError: wrong kind
// err:     at check (/
// err: promise_unhandled_reaction_frame.js:9)
function check() {
    throw new TypeError("wrong kind");
}

Promise.resolve().then(check);
