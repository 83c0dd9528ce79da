// A script busy in a loop is interrupted at the time-out.
// host: --timeout 1
// exit: 124
// err: wexa-host: time-out after 1 s
for (;;) {
}
