// Exit order: views closed, modules invalidated, script thread stopped,
// modules deleted.
// host: --debug
// exit: 0
// err: I/wtest: view closed
// err: I/wtest: module invalidated
// err: D/host: script engine destroyed
// err: I/wtest: module deleted
const t = NativeModules.WexaTestModule;
AppRegistry.registerComponent("ExitApp", function (rootTag) {
    const box = UIManager.allocateTag();
    UIManager.createView(box, "WexaTestBox", rootTag, { style: { left: 0, top: 0 } });
    UIManager.setChildren(rootTag, [box]);
});
t.openRoot("ExitApp", {}, () => wexa.exit(0));
