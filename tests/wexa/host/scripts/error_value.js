// A thrown value that is not an Error.
// exit: 1
// err: error_value.js: uncaught exception: plain text
setTimeout(function () {
    throw "plain text";
}, 0);
