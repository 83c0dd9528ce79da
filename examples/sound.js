// A tone made by the script, written as a WAV file and played by the sound
// module: the system's volume first, then prepare answers the tone's length,
// the play answers when the player stops at the end, and onPlayChange tells
// when it starts and stops.
//
//   wexa-host examples/sound.js [FOLDER]
//
// The file goes to FOLDER (the temporary folder when none is given). Without
// a sound server the player still runs; nothing is heard.
const sound = NativeModules.RCTQSoundManager;
const files = NativeModules.RNFileManager;
const KEY = 1;

// 0.4 s of 440 Hz, mono, 16-bit, 8 kHz.
function tone(seconds, hz) {
    const rate = 8000, samples = Math.round(rate * seconds);
    const buffer = new ArrayBuffer(44 + samples * 2);
    const view = new DataView(buffer);
    const text = (at, s) => { for (let i = 0; i < s.length; ++i) view.setUint8(at + i, s.charCodeAt(i)); };
    text(0, "RIFF"); view.setUint32(4, 36 + samples * 2, true); text(8, "WAVEfmt ");
    view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
    view.setUint32(24, rate, true); view.setUint32(28, rate * 2, true);
    view.setUint16(32, 2, true); view.setUint16(34, 16, true);
    text(36, "data"); view.setUint32(40, samples * 2, true);
    for (let i = 0; i < samples; ++i)
        view.setInt16(44 + i * 2, Math.round(8000 * Math.sin(2 * Math.PI * hz * i / rate)), true);
    return buffer;
}

const folder = wexa.args.length > 0 ? wexa.args[0] : files.TempLocation;
const path = folder + "/tone.wav";
files.writeFileSync(path, tone(0.4, 440));

const events = new NativeEventEmitter(sound);
events.addListener("onPlayChange", event =>
    console.log("onPlayChange: player " + event.playerKey + (event.isPlaying ? " plays" : " stopped")));

// The system's output volume (0 to 1; 0 without a sound server).
sound.getSystemVolume(volume => {
    console.log("system volume: " + volume.toFixed(2));
    // Then the player's own sound system says so too (Qt's warning "Failed
    // to connect"), and the tone plays unheard.
    if (volume === 0)
        console.log("no sound server (or the volume is down): the tone plays unheard; Qt may warn that it "
                    + "failed to connect");
    sound.prepare(path, KEY, {}, (error, info) => {
        if (error) {
            console.error("cannot play " + path + ": " + error);
            wexa.exit(1);
            return;
        }
        console.log("prepared: " + info.duration.toFixed(1) + " s");
        sound.play(KEY, ended => {
            console.log("play answered: " + ended);
            sound.getCurrentTime(KEY, (seconds, playing) => {
                console.log("after the end: playing " + playing);
                sound.release(KEY);
                files.remove(path, false);
                setTimeout(() => wexa.exit(0), 100);
            });
        });
    });
});
