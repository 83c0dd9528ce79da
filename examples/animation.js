// Animations through libvogui's RCTQAnimationManager: open a window whose
// application shows a label, fade the label out and in again, run a
// sequential group on the window (a pause, then a growing minimum height),
// pause and resume it, show a refusal, destroy what is left and remove the
// window.
//
//   wexa-host --load vogui examples/animation.js
//
// Without a display the host runs on Qt's offscreen platform; the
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
    .then(() => anim.stopAnimation(group))
    .then(() => {
        console.log("stopping " + group + " again: nothing to stop, answered all the same");
        win.removeWindow(WINDOW);
        console.log("window removed");
        wexa.exit(0);
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
