// An error thrown in a promise's reaction that nothing handles ends the run
// as an uncaught error, with its stack, once the turn's reactions have run.
// host: --timeout 20
// exit: 1
// out: before
// out: other reaction
// err: promise_unhandled.js:11: unhandled promise rejection: Error: lost in a reaction
// err:     at fail (
// err: promise_unhandled.js:16
function fail() {
    throw new Error("lost in a reaction");
}

console.log("before");
Promise.resolve(1)
    .then(value => fail(value));
Promise.resolve(2).then(() => console.log("other reaction"));
setTimeout(() => console.log("the next turn does not come"), 0);
