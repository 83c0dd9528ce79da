// A syntax error names its line.
// exit: 1
// err: error_syntax.js:5: SyntaxError:
console.log("never printed");
let x = ;
