// An uncaught error prints its message with file and line; the run ends with 1.
// exit: 1
// out: before
// err: error_throw.js:9: Error: broken on purpose
// err:     at fail (
// err: error_throw.js:11
console.log("before");
function fail() {
    throw new Error("broken on purpose");
}
fail();
console.log("after");
