#ifndef RCTQSYSTEMVOLUME_H
#define RCTQSYSTEMVOLUME_H

// The volume of the sound server's default output (PulseAudio, or PipeWire
// through its PulseAudio service), 0.0 to 1.0: 0.0 when it is muted or the
// server has no output, -1 when no server answers within timeoutMs. The
// server is the one libpulse finds (PULSE_SERVER, the user's socket); none
// is started. Blocks its caller: call it off the GUI thread. Any thread.
double voSystemVolume(int timeoutMs = 2000);

#endif // RCTQSYSTEMVOLUME_H
