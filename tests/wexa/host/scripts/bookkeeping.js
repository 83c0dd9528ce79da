// The host's own bookkeeping with 8 entries and one removed (where the
// engine's Map and Set read past a full table): 8 views and a dropView,
// event functions unbound, 9 listener names added and removed.
// exit: 0
// out: heard e8
// out: views 7 of 8
const t = NativeModules.WexaTestModule;
const tags = [];

AppRegistry.registerComponent("ManyViews", function (rootTag) {
    for (let i = 0; i < 8; ++i) {
        const tag = UIManager.allocateTag();
        const props = { style: { left: 10 * i, top: 0 } };
        for (let k = 0; k < 8; ++k)
            props["on" + k] = () => console.log("event", k);
        UIManager.createView(tag, "WexaTestBox", rootTag, props);
        tags.push(tag);
    }
    UIManager.setChildren(rootTag, tags);
});

t.openRoot("ManyViews", {}, () => {
    UIManager.dropView(tags[0]);
    UIManager.updateView(tags[1], "WexaTestBox", { on0: null });
    const subscriptions = [];
    for (let i = 0; i < 9; ++i)
        subscriptions.push(DeviceEventEmitter.addListener("e" + i, () => console.log("heard", "e" + i)));
    subscriptions.slice(0, 8).forEach(s => s.remove());
    t.emitDevice("e0", {});
    t.emitDevice("e8", {});
    t.echoUI(0, () => {
        console.log("views", tags.filter(tag => t.viewInfo(tag).exists).length, "of", tags.length);
        wexa.exit(0);
    });
});
