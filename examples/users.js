// A class of 500 participants in a user list through libvogui: faces, role
// pictures, flowers, an icon for users whose camera is on, and raised hands,
// which the list sorts first. The script then searches the list and picks a
// user from the results.
//
//   wexa-host --load vogui examples/users.js
//
// The pictures are small data URLs, so the example needs no files. The
// hand-up mark, the flower and the default face are the host application's
// pictures (":/pics/handup.png" and so on), here the examples' own resource
// file; a host without them shows the rows without those pictures, sorted
// all the same.
const win = NativeModules.RCTQWinManager;
wexa.registerResource("examples.rcc");
const users = NativeModules.RCTQUserListViewManager;
const WINDOW = 1;

const png = {
    teacher: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGO4o6FBEmIY1TCqYfhqAAAyBCwQhvh37QAAAABJRU5ErkJggg==",
    assistant: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGPQWGVDEmIY1TCqYfhqAAB3Qw4QE84oKQAAAABJRU5ErkJggg==",
    camera: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGPQiLpDEmIY1TCqYfhqAABeaV4QTcmYsgAAAABJRU5ErkJggg==",
    face: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGP4tc+GJMQwqmFUw/DVAACN8vQQdDk26AAAAABJRU5ErkJggg==",
};
const CAMERA_ON = 1;

function participant(uid) {
    const teacher = uid === 1;
    const assistant = uid % 50 === 0;
    return {
        uid: uid,
        name: teacher ? "Ms Moreau" : "Pupil " + uid,
        icon: png.face,
        role: teacher ? { name: "Teacher", icon: png.teacher }
            : assistant ? { name: "Assistant", icon: png.assistant } : {},
        roles: teacher ? ["teacher"] : ["student"],
        level: teacher ? 0 : assistant ? 1 : 2,
        flags: uid % 3 === 0 ? CAMERA_ON : 0,
        flower: uid % 7 === 0 ? uid % 5 + 1 : 0,
        // Five raised hands, in the order they went up.
        handup: [120, 12, 333, 48, 7].indexOf(uid) + 1,
    };
}

const later = ms => new Promise(resolve => setTimeout(resolve, ms));
let done = null;
const finished = new Promise(resolve => { done = resolve; });

AppRegistry.registerComponent("Class", rootTag => {
    const tag = UIManager.allocateTag();
    UIManager.createView(tag, "RCTQUserListView", rootTag, {
        iconList: [{ flags: CAMERA_ON, icon: png.camera, tips: "Camera on" }],
        iconSize: { width: 16, height: 16 },
        faceSize: { width: 24, height: 24 },
        iconSpace: 4,
        onHandup: event => {
            console.log("hand of " + event.userid + " taken");
            users.updateUsers(tag, [{ uid: event.userid, handup: 0 }]);
        },
        style: { left: 10, top: 10, width: 280, height: 380 },
    });
    UIManager.setChildren(rootTag, [tag]);

    // The class joins in batches, as a server reports it.
    const everyone = [];
    for (let uid = 1; uid <= 500; ++uid)
        everyone.push(participant(uid));
    for (let at = 0; at < everyone.length; at += 50)
        users.addUsers(tag, everyone.slice(at, at + 50));
    console.log("users added: " + everyone.length);

    // The list sorts a second after the last change.
    later(1300).then(() => {
        users.currentUser(tag, uid => console.log("current before search: " + uid));
        // Find the pupils with 12 in their name or uid and pick the first.
        users.findUser(tag, "12");
        return pick(12);
    }).then(uid => {
        console.log("current in results: " + uid);
        // Back to the whole class, then show it.
        users.findUser(tag, "");
        users.locateUser(tag, 1);
        later(300).then(done);
    });

    // The results come from a search thread: the user is picked once it is
    // among them (tried every 100 ms, for up to 10 s).
    function pick(uid, tries = 100) {
        users.locateUser(tag, uid);
        return new Promise(resolve => users.currentUser(tag, resolve)).then(current =>
            current === uid || tries <= 1 ? current : later(100).then(() => pick(uid, tries - 1)));
    }
});

win.createWindow(WINDOW, {
    title: "Class",
    app_name: "Class",
    geometry: { width: 300, height: 400 },
}, () => {});

finished.then(() => {
    console.log("done");
    wexa.exit(0);
});
