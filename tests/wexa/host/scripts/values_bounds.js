// Values past the bounds of a conversion are refused before they are
// walked: a sparse array of length 2^32 - 1, more than 1000000 items in all,
// more than 100 levels; values at the bounds convert.
// host: --timeout 300
// exit: 0
// out: sparse TypeError WexaTestModule.describe: argument 1: the value has more than 1000000 items (array items and object members)
// out: shared TypeError WexaTestModule.describe: argument 1: the value has more than 1000000 items (array items and object members)
// out: members TypeError WexaTestModule.overload: argument 2: the value has more than 1000000 items (array items and object members)
// out: deep TypeError WexaTestModule.describe: argument 1: the value is nested more than 100 levels deep (a cycle?)
// out: props TypeError createView 5: props: the value has more than 1000000 items (array items and object members)
// out: in bounds 1000 1000 QVariantList
// out: members at the bound accepted
// out: members past the bound TypeError WexaTestModule.describe: argument 1: the value has more than 1000000 items (array items and object members)
// out: grown at the bound accepted
// out: grown past the bound TypeError WexaTestModule.describe: argument 1: the value has more than 1000000 items (array items and object members)
// out: instance grown at the bound accepted
// out: instance grown past the bound TypeError WexaTestModule.count: argument 1: the value has more than 1000000 items (array items and object members)
// out: proxy grown at the bound accepted
// out: proxy grown past the bound TypeError WexaTestModule.count: argument 1: the value has more than 1000000 items (array items and object members)
// out: object at the bound 1000000
const t = NativeModules.WexaTestModule;
const sparse = [];
sparse.length = 2 ** 32 - 1;
// 1000 arrays of 1000 items, each the same one.
const thousand = new Array(1000).fill(0);
const shared = new Array(1000).fill(thousand);
const members = {};
for (let i = 0; i <= 1000000; ++i)
    members[i] = i;
let deep = [];
for (let i = 0; i < 101; ++i)
    deep = [deep];

function attempt(name, fn) {
    try {
        fn();
        console.log(name, "accepted");
    } catch (e) {
        console.log(name, e.name, e.message);
    }
}
attempt("sparse", () => t.describe(sparse));
attempt("shared", () => t.describe(shared));
attempt("members", () => t.overload(1, members));
attempt("deep", () => t.describe(deep));
attempt("props", () => UIManager.createView(5, "WexaTestBox", 1, { style: {}, items: sparse }));

// At the bounds: 1000 items in the outer array and 999 * 1000 in the
// arrays it holds; 100 levels below the outer one.
const atBound = new Array(1000).fill(thousand);
atBound[999] = 0;
let hundred = [];
for (let i = 0; i < 100; ++i)
    hundred = [hundred];
const a = t.describe(atBound), b = t.describe(hundred);
console.log("in bounds", a.value.length, a.value[0].length, b.type);

// An object's members count with everything else: 2 items in the outer
// array, n in the first and 3 members (or fewer, and the rest added by a
// getter while the object is read).
function beside(n, object) {
    return [new Array(n).fill(0), object];
}
function growing() {
    return { get g() { this.x = 1; this.y = 2; return 0; }, h: 1 };
}
attempt("members at the bound", () => t.describe(beside(999995, { a: 1, b: 2, c: 3 })));
attempt("members past the bound", () => t.describe(beside(999996, { a: 1, b: 2, c: 3 })));
attempt("grown at the bound", () => t.describe(beside(999994, growing())));
attempt("grown past the bound", () => t.describe(beside(999995, growing())));

// Every member read counts, whatever the object: a class instance whose
// getter adds members (2 counted before, 4 read), a proxy whose target
// gains members when it is asked for its keys again (1 counted before, 3
// or 4 read).
class Grows {
    constructor() {
        Object.defineProperty(this, "g", { enumerable: true, get: function () { this.x = 1; this.y = 2; return 0; } });
        this.h = 1;
    }
}
function listing(more) {
    let asked = 0;
    return new Proxy({ a: 0 }, {
        ownKeys: target => {
            if (++asked === 2)
                more.forEach(key => { target[key] = 0; });
            return Object.keys(target);
        },
    });
}
attempt("instance grown at the bound", () => t.count(beside(999994, new Grows())));
attempt("instance grown past the bound", () => t.count(beside(999995, new Grows())));
attempt("proxy grown at the bound", () => t.count(beside(999995, listing(["b", "c"]))));
attempt("proxy grown past the bound", () => t.count(beside(999995, listing(["b", "c", "d"]))));

// Within the bound every value converts, a plain object of 1000000 members
// too: reading a member holds no room on the engine's stack until the
// object is done (600000 of them overran it).
delete members[1000000];
console.log("object at the bound", t.count(members));
wexa.exit(0);
