// A rejection's error made at the top level has a stack of one frame: it is
// printed all the same, as Node does.
// host: --timeout 20
// exit: 1
// err: promise_unhandled_single_frame.js:8: unhandled promise rejection: Error: made at the top
// err:     at /
// err: promise_unhandled_single_frame.js:8
Promise.reject(new Error("made at the top"));
