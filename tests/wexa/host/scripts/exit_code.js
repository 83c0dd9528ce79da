// wexa.exit ends the run at once with its code; wexa.args and wexa.scriptDir.
// args: 7 two --three
// exit: 7
// out: args ["7","two","--three"]
// out: dir scripts
wexa.args.length;
console.log("args", JSON.stringify(wexa.args));
console.log("dir", wexa.scriptDir.split("/").pop());
setTimeout(() => console.log("timer after exit"), 0);
wexa.exit(Number(wexa.args[0]));
console.log("after exit");
