// An empty script: it only ends the host.
wexa.exit(0);
