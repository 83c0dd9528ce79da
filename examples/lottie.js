// A Lottie animation made by the script and shown by libvogui's
// RCTQLottieView: a window runs an application whose one view plays a
// bouncing ball once, then the script replays it with the view manager's
// methods and prints the view's events. At the end the view rests on the
// first frame, in its window, which stays open.
//
//   wexa-host --load vogui examples/lottie.js
//
// Without a display the host runs on Qt's offscreen platform; the view
// still plays there, and what happens to it is printed.
const win = NativeModules.RCTQWinManager;
const lottie = NativeModules.RCTQLottieViewManager;
const WINDOW = 1;

// A static and an animated property of the Lottie format.
const fixed = value => ({ a: 0, k: value });
const keyframes = (...frames) => ({
    a: 1,
    k: frames.map(([t, s], i) => i + 1 < frames.length
        ? { t: t, s: s, e: frames[i + 1][1], o: { x: 0.4, y: 0 }, i: { x: 0.6, y: 1 } }
        : { t: t, s: s }),
});

// 200x200 at 60 frames per second, frames 0 to 30: a ball falls onto a
// floor and the floor line stays.
const animation = {
    v: "5.5.2", fr: 60, ip: 0, op: 30, w: 200, h: 200, nm: "bounce",
    markers: [{ cm: "landing", tm: 15 }],
    layers: [
        {
            ty: 4, nm: "ball", ind: 1, ip: 0, op: 31, st: 0,
            ks: { a: fixed([0, 0]), p: keyframes([0, [100, 40]], [15, [100, 150]], [30, [100, 40]]),
                  s: fixed([100, 100]), r: fixed(0), o: fixed(100) },
            shapes: [{ ty: "gr", it: [
                { ty: "el", p: fixed([0, 0]), s: fixed([50, 50]) },
                { ty: "fl", c: fixed([0.95, 0.45, 0.1, 1]), o: fixed(100) },
                { ty: "tr", a: fixed([0, 0]), p: fixed([0, 0]), s: fixed([100, 100]), r: fixed(0), o: fixed(100) },
            ] }],
        },
        {
            ty: 4, nm: "floor", ind: 2, ip: 0, op: 31, st: 0,
            ks: { a: fixed([0, 0]), p: fixed([0, 0]), s: fixed([100, 100]), r: fixed(0), o: fixed(100) },
            shapes: [{ ty: "gr", it: [
                { ty: "rc", p: fixed([100, 185]), s: fixed([180, 10]), r: fixed(0) },
                { ty: "fl", c: fixed([0.2, 0.3, 0.8, 1]), o: fixed(100) },
                { ty: "tr", a: fixed([0, 0]), p: fixed([0, 0]), s: fixed([100, 100]), r: fixed(0), o: fixed(100) },
            ] }],
        },
    ],
};
console.log("source:", JSON.stringify(animation));

let finishes = 0;
let onFinish = null;
function nextFinish() {
    return new Promise(resolve => { onFinish = resolve; });
}

let viewTag = 0;
let started = nextFinish();
AppRegistry.registerComponent("Bounce", rootTag => {
    viewTag = UIManager.allocateTag();
    // Loaded once the update's props are in place: plays once (loop false).
    UIManager.createView(viewTag, "RCTQLottieView", rootTag, {
        sourceJson: JSON.stringify(animation),
        loop: false,
        onAnimationFinish: () => {
            finishes += 1;
            console.log("onAnimationFinish " + finishes);
            if (onFinish)
                onFinish();
        },
        style: { left: 0, top: 0, width: 200, height: 200 },
    });
    UIManager.setChildren(rootTag, [viewTag]);
    console.log("view created, playing once");
});

win.createWindow(WINDOW, {
    title: "Lottie",
    app_name: "Bounce",
    geometry: { width: 200, height: 200 },
}, () => {});

started
    .then(() => {
        // An ended play starts again from the first frame after reset.
        console.log("reset and play again");
        const finished = nextFinish();
        lottie.reset(viewTag);
        lottie.play(viewTag, 0, 0);
        return finished;
    })
    .then(() => {
        // A paused view stays paused; resume goes on; loop plays for ever.
        UIManager.updateView(viewTag, "RCTQLottieView", { loop: true });
        lottie.reset(viewTag);
        lottie.resume(viewTag);
        lottie.pause(viewTag);
        console.log("paused; looping from now on");
        lottie.resume(viewTag);
        setTimeout(() => {
            console.log("still looping after 1 s: finishes " + finishes);
            // Stopped on the first frame, which the view then draws.
            lottie.reset(viewTag);
            console.log("stopped on the first frame");
            setTimeout(() => wexa.exit(0), 300);
        }, 1000);
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
