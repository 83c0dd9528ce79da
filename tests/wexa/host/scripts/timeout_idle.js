// A script that never ends the run ends with the time-out, code 124.
// host: --timeout 1
// exit: 124
// err: wexa-host: time-out after 1 s
setInterval(() => {}, 100);
