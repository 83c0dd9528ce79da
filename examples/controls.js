// One window holding every native control of libvogui's buttons, text,
// value and progress family: title-bar buttons, push, tool, check and radio
// buttons, a text edit, a spin box, a slider, a progress bar and a round
// progress bar, each with a few props. The script then changes their values
// and prints what comes back.
//
//   wexa-host --load vogui examples/controls.js
//   wexa-host --load vogui --grab /tmp/shots examples/controls.js   (a picture of the window)
//
// Controlled values: the check state and the spin box's value are applied
// with the widget's signals live, so a value the script writes comes back as
// its change event (onToggled, onValueChanged), once. The text edit, the
// slider and the progress bars apply a script's value silently: their events
// report only the user's changes (type into the text edit or drag the slider
// when a display is there).
const win = NativeModules.RCTQWinManager;
const WINDOW = 1;

function ask(method, ...args) {
    return new Promise(resolve => win[method](...args, (...answer) => resolve(answer)));
}

const tags = {};
function view(name, viewName, rootTag, props) {
    tags[name] = UIManager.allocateTag();
    UIManager.createView(tags[name], viewName, rootTag, props);
    return tags[name];
}
function at(left, top, width, height) {
    const style = { left: left, top: top };
    if (width !== undefined)
        style.width = width;
    if (height !== undefined)
        style.height = height;
    return style;
}

let built = null;
const ready = new Promise(resolve => { built = resolve; });

AppRegistry.registerComponent("Controls", rootTag => {
    view("title", "RCTQLabel", rootTag, { text: "Every control", style: at(12, 12) });
    view("sys", "RCTQSysButton", rootTag, { maximize: true, style: at(330, 6, 140, 26) });
    const toggled = name => e => console.log(name + " toggled: " + e.checked);
    view("push", "RCTQPushButton", rootTag, {
        text: "Push", checkable: true, onToggled: toggled("push button"),
        onClicked: () => console.log("push button clicked by the user"),
        style: at(12, 44, 90),
    });
    view("tool", "RCTQToolButton", rootTag, {
        text: "Tool", checkable: true, arrowType: "DownArrow", toolButtonStyle: "ToolButtonTextBesideIcon",
        onToggled: toggled("tool button"), style: at(112, 44, 80),
    });
    view("check", "RCTQCheckBox", rootTag, { text: "Check", onToggled: toggled("check box"), style: at(205, 46) });
    view("radio", "RCTQRadioButton", rootTag, { text: "Radio", onToggled: toggled("radio button"), style: at(290, 46) });
    view("text", "RCTQTextEdit", rootTag, {
        plainText: "Two lines\nof text", documentMargin: 4,
        onTextChanged: e => console.log("text edited by the user: " + e.text),
        onCursorPositionChanged: e => console.log("cursor at " + e.pos),
        style: at(12, 80, 300, 90),
    });
    // Its handler is bound below, after the first value: a value written
    // while the handler is bound comes back as an event.
    view("spin", "RCTQSpinBox", rootTag, { minimum: 0, maximum: 50, value: 5, suffix: " px", style: at(330, 80, 120) });
    view("slider", "RCTQSlider", rootTag, {
        orientation: "Horizontal", maximum: 100, value: 30, tickPosition: "TicksBelow", tickInterval: 10,
        onValueChanged: e => console.log("slider moved by the user: " + e.value),
        style: at(12, 185, 300),
    });
    view("progress", "RCTQProgressBar", rootTag, {
        maximum: 100, value: 60, format: "%p% done",
        onValueChanged: e => console.log("progress bar value: " + e.value),
        style: at(12, 225, 300),
    });
    view("round", "RCTQRoundProgressBar", rootTag, {
        minimum: 0, maximum: 100, value: 65, textStyle: 1, textVisible: true,
        innerWidth: 10, outterWidth: 10, innerColor: "#2a8fd0", outterColor: "#dde8f0",
        onValueChanged: e => console.log("round progress value: " + e.value),
        style: at(330, 130, 130, 130),
    });
    UIManager.setChildren(rootTag, Object.keys(tags).map(name => tags[name]));
    built();
});

// Title-bar buttons have no text of their own: style sheets give their looks.
const qss = "QPushButton#Minimize { qproperty-text: '_'; } QPushButton#Maximize { qproperty-text: '[ ]'; }"
          + " QPushButton#Restore { qproperty-text: '[=]'; } QPushButton#Close { qproperty-text: 'X'; }";

ask("createWindow", WINDOW, {
    title: "Controls", app_name: "Controls", style: { qss: qss },
    geometry: { width: 480, height: 280 },
})
    .then(() => ready)
    .then(() => {
        console.log("built " + Object.keys(tags).length + " views");
        // Live check states: each change comes back as onToggled, once.
        UIManager.updateView(tags.check, "RCTQCheckBox", { checked: true });
        UIManager.updateView(tags.push, "RCTQPushButton", { checked: true });
        UIManager.updateView(tags.tool, "RCTQToolButton", { checked: true });
        UIManager.updateView(tags.radio, "RCTQRadioButton", { checked: true });
        // A live value: onValueChanged with the new value.
        UIManager.updateView(tags.spin, "RCTQSpinBox", { onValueChanged: e => console.log("spin box value: " + e.arg0) });
        UIManager.updateView(tags.spin, "RCTQSpinBox", { value: 12 });
        // Silent values: nothing comes back.
        UIManager.updateView(tags.text, "RCTQTextEdit", { html: "<b>Rich</b> text from the script" });
        UIManager.updateView(tags.slider, "RCTQSlider", { value: 70 });
        UIManager.updateView(tags.progress, "RCTQProgressBar", { value: 80 });
        UIManager.updateView(tags.round, "RCTQRoundProgressBar", { value: 75 });
        console.log("set: text, slider 70, progress 80, round 75 (no events)");
        // The answer of a later GUI call comes after every event above.
        return ask("getGeometry", WINDOW);
    })
    .then(([geometry]) => {
        console.log("window " + geometry[2] + "x" + geometry[3]);
        wexa.exit(0);
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
