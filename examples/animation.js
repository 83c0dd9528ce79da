// Animations through libvogui's RCTQAnimationManager: open a window whose
// application shows a label, fade the label out and in again, run a
// sequential group on the window (a pause, then a growing minimum height),
// pause and resume it, show a refusal and destroy what is left; then slide
// the window across the screen and leave it open.
//
//   wexa-host --load vogui examples/animation.js
//
// The slide is the script's own: a move of the window on each tick of a
// timer (the animation module animates numbers, and a window's position is
// not one). Without a display the host runs on Qt's offscreen platform; the
// animations run there all the same, and what happens is printed.
const win = NativeModules.RCTQWinManager;
const anim = NativeModules.RCTQAnimationManager;
const events = new NativeEventEmitter(anim);
const WINDOW = 1;
// The event mask: 1 loopChanged, 2 finished, 4 stateChanged, 8 valueChanged.
const FINISHED = 2, STATE_CHANGED = 4;
const STATES = ["stopped", "paused", "running"];

let label = 0;
let started = null;
const applicationStarted = new Promise(resolve => { started = resolve; });
AppRegistry.registerComponent("Fader", rootTag => {
    label = UIManager.allocateTag();
    UIManager.createView(label, "RCTQLabel", rootTag, { text: "Now you see me", style: { left: 20, top: 20 } });
    UIManager.setChildren(rootTag, [label]);
    started();
});

// Each animation id waits for its "finished" here.
const finishing = new Map();
function finished(animId) {
    return new Promise(resolve => finishing.set(animId, resolve));
}
events.addListener("finished", body => {
    console.log("animation " + body.animId + " finished");
    const resolve = finishing.get(body.animId);
    finishing.delete(body.animId);
    if (resolve)
        resolve();
});
events.addListener("stateChanged", body => {
    console.log("animation " + body.animId + ": " + STATES[body.oldState] + " -> " + STATES[body.newState]);
});
events.addListener("destroy", body => console.log("animation " + body.animId + " destroyed"));

function wait(ms) {
    return new Promise(resolve => setTimeout(resolve, ms));
}

// Moves the window's frame from (x0, y0) to (x1, y1) in steps, one every
// 30 ms, easing out.
function slide(x0, y0, x1, y1, steps) {
    let step = 0;
    return new Promise(resolve => {
        const timer = setInterval(() => {
            const t = ++step / steps;
            const eased = 1 - (1 - t) * (1 - t);
            win.move(WINDOW, Math.round(x0 + (x1 - x0) * eased), Math.round(y0 + (y1 - y0) * eased), 0);
            if (step === steps) {
                clearInterval(timer);
                resolve();
            }
        }, 30);
    });
}

let fade = 0, group = 0;
win.createWindow(WINDOW, { title: "Animations", app_name: "Fader", geometry: { width: 300, height: 200 } }, () => {});
applicationStarted
    .then(() => anim.createAnimation({
        viewId: label,
        propertyName: "opacity", // a view's opacity goes through an opacity effect
        startValue: 1.0,
        endValue: 0.2,
        duration: 60,
        events: FINISHED,
        autoStart: true,
    }))
    .then(id => {
        fade = id;
        console.log("fade out: animation " + fade);
        return finished(fade);
    })
    .then(() => {
        // Done with it; the same fade run backwards brings the label back.
        return anim.destroyAnimation(fade);
    })
    .then(() => anim.createAnimation({
        viewId: label, propertyName: "opacity", startValue: 1.0, endValue: 0.2, direction: 1,
        duration: 60, events: FINISHED, deletionPolicy: 1, autoStart: true,
    }))
    .then(id => {
        console.log("fade in: animation " + id + ", deleted once it stops");
        return finished(id);
    })
    .then(() => anim.createAnimationGroup({
        winId: WINDOW,
        animId: 100,
        groupType: 1, // sequential; any other type runs the items side by side
        groupItems: [
            { pause: 400 },
            { propertyName: "minimumHeight", startValue: 100, endValue: 150, duration: 100 },
        ],
        events: FINISHED | STATE_CHANGED,
    }))
    .then(id => {
        group = id;
        console.log("group: animation " + group);
        console.log("making a second animation " + group + ", which is refused (a warning follows)");
        return anim.createAnimation({ winId: WINDOW, animId: group, propertyName: "minimumWidth" })
            .catch(error => console.log("again as " + group + ": " + error.message));
    })
    .then(() => anim.startAnimation(group))
    .then(() => wait(20))
    .then(() => anim.pauseAnimation(group))
    .then(() => wait(20))
    .then(() => {
        const done = finished(group);
        anim.resumeAnimation(group);
        return done;
    })
    .then(() => anim.destroyAnimation(group))
    .then(() => {
        console.log("stopping " + group + " again, which is gone (a warning follows)");
        return anim.stopAnimation(group);
    })
    .then(() => {
        console.log("stopping " + group + " again: nothing to stop, answered all the same");
        return slide(40, 30, 240, 130, 10);
    })
    .then(() => new Promise(resolve => win.getGeometry(WINDOW, resolve)))
    .then(geometry => {
        // The geometry is the client area; move() placed the frame.
        console.log("window slid; geometry [x, y, width, height]: " + JSON.stringify(geometry));
        wexa.exit(0);
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
