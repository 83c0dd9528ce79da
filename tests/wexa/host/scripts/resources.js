// wexa.registerResource: a binary resource file, by a path from the
// script's folder; a missing file answers false with a warning.
// out: examples.rcc registered: true
// out: missing.rcc registered: false
// err: cannot register the resource file
console.log("examples.rcc registered:", wexa.registerResource("../../../../examples/examples.rcc"));
console.log("missing.rcc registered:", wexa.registerResource("missing.rcc"));
wexa.exit(0);
