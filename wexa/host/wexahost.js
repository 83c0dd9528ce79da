// The script side of wexa-host: the globals a script sees, built on the
// host's native functions (host; textCodec for TextDecoder and TextEncoder).
// Evaluated once on the script thread before the script; answers the
// functions through which the host delivers callbacks and events.
(function (host, global, callModules, textCodec) {
    "use strict";

    // Runs script code; an exception it throws is uncaught: the host prints
    // it and ends the run with code 1.
    function guard(fn, self, args) {
        try {
            return fn.apply(self, args);
        } catch (e) {
            host.uncaught(e);
        }
        return undefined;
    }

    function requireFunction(fn, what) {
        if (typeof fn !== "function")
            throw new TypeError(what + ": a function is required");
    }

    // The host's bookkeeping by key (a number or a string). Not Map or Set:
    // deleting from a full one reads past its table in this engine. Keys are
    // the own properties of an object without prototype, behind a prefix so
    // that none is "__proto__".
    function Table() {
        this.items = Object.create(null);
    }
    Table.prototype.get = function (key) {
        return this.items["#" + key];
    };
    Table.prototype.has = function (key) {
        return ("#" + key) in this.items;
    };
    Table.prototype.set = function (key, value) {
        this.items["#" + key] = value;
    };
    Table.prototype.remove = function (key) {
        delete this.items["#" + key];
    };
    // fn(value, key); the key as a string. Entries may be removed meanwhile.
    Table.prototype.forEach = function (fn) {
        const items = this.items;
        Object.keys(items).forEach(function (name) {
            if (name in items)
                fn(items[name], name.slice(1));
        });
    };

    // Listener lists by key. add() answers a function that removes the
    // listener and tells whether it was still there.
    function ListenerMap() {
        this.lists = new Table();
        // The list last emitted to, by key: a stream of events of one name
        // finds it without a new key string per event. Forgotten on every
        // change.
        this.lastKey = undefined;
        this.lastList = undefined;
    }
    ListenerMap.prototype.add = function (key, fn) {
        const self = this;
        const lists = this.lists;
        this.lastKey = undefined;
        this.lastList = undefined;
        let list = lists.get(key);
        if (!list) {
            list = [];
            lists.set(key, list);
        }
        const entry = { fn: fn, removed: false };
        list.push(entry);
        return function () {
            if (entry.removed)
                return false;
            entry.removed = true;
            self.lastKey = undefined;
            self.lastList = undefined;
            const current = lists.get(key);
            current.splice(current.indexOf(entry), 1);
            if (current.length === 0)
                lists.remove(key);
            return true;
        };
    };
    // Calls fn(body) as guard() does, without an array of arguments.
    function guardOne(fn, body) {
        try {
            fn(body);
        } catch (e) {
            host.uncaught(e);
        }
    }
    // The same with self as this.
    function guardOneOn(fn, self, body) {
        try {
            fn.call(self, body);
        } catch (e) {
            host.uncaught(e);
        }
    }

    // The listeners of key as an event of it starts, for emitTo(): one added
    // meanwhile does not get that event (as EventTarget has it). The common
    // case, one listener, without a copy of the list.
    ListenerMap.prototype.listeners = function (key) {
        let list;
        if (key === this.lastKey) {
            list = this.lastList;
        } else {
            list = this.lists.get(key);
            this.lastKey = key;
            this.lastList = list;
        }
        if (!list)
            return undefined;
        return list.length === 1 ? list[0] : list.slice();
    };
    // Calls the listeners listeners() took; one removed since (by an earlier
    // one of this round, say) is not called.
    ListenerMap.prototype.emitTo = function (listeners, body) {
        if (listeners === undefined)
            return;
        if (!Array.isArray(listeners)) {
            if (!listeners.removed)
                guardOne(listeners.fn, body);
            return;
        }
        for (let i = 0; i < listeners.length; ++i) {
            if (!listeners[i].removed)
                guardOne(listeners[i].fn, body);
        }
    };
    ListenerMap.prototype.emit = function (key, body) {
        this.emitTo(this.listeners(key), body);
    };

    // ---- promises ------------------------------------------------------------
    // The host's Promise takes the engine's place: the engine runs promise
    // reactions from events of its own and says nothing of a rejection that
    // no one handles. Here the reactions run at the end of the turn that made
    // them due (the script's top level, or one delivery from the host: a
    // callback, an event, a timer), before anything else reaches the script;
    // and a promise that is still rejected without a handler once they have
    // all run is reported as an uncaught error, as Node does.
    const PENDING = 0;
    const FULFILLED = 1;
    const REJECTED = 2;
    // The state of each promise, under a key that scripts do not see.
    const promiseRecord = Symbol("wexa.promise");
    // Reactions due in this turn, in order; and the promises rejected in it
    // while they had no handler.
    const jobs = [];
    let jobsDone = 0;
    let unhandledRejections = [];
    let turnDepth = 0;

    function newRecord(promise) {
        const record = { state: PENDING, value: undefined, reactions: [], handled: false, promise: promise };
        promise[promiseRecord] = record;
        return record;
    }

    function recordOf(promise, what) {
        const record = promise !== null && typeof promise === "object" ? promise[promiseRecord] : undefined;
        if (!record)
            throw new TypeError(what + ": not a promise");
        return record;
    }

    function settle(record, state, value) {
        if (record.state !== PENDING)
            return;
        record.state = state;
        record.value = value;
        const reactions = record.reactions;
        record.reactions = undefined;
        for (let i = 0; i < reactions.length; ++i)
            jobs.push(reactionJob(reactions[i], state, value));
        if (state === REJECTED && !record.handled)
            unhandledRejections.push(record);
    }

    // Resolves record with x: adopts the state of a thenable (in a job of
    // its own), takes any other value.
    function resolveRecord(record, x) {
        if (x === record.promise) {
            settle(record, REJECTED, new TypeError("a promise cannot be resolved with itself"));
            return;
        }
        if (x === null || (typeof x !== "object" && typeof x !== "function")) {
            settle(record, FULFILLED, x);
            return;
        }
        let then;
        try {
            then = x.then;
        } catch (e) {
            settle(record, REJECTED, e);
            return;
        }
        if (typeof then !== "function") {
            settle(record, FULFILLED, x);
            return;
        }
        jobs.push(function () {
            const fns = resolvingFunctions(record);
            try {
                then.call(x, fns.resolve, fns.reject);
            } catch (e) {
                fns.reject(e);
            }
        });
    }

    // The pair an executor gets: the first call of either holds.
    function resolvingFunctions(record) {
        let done = false;
        return {
            resolve: function (value) {
                if (!done) {
                    done = true;
                    resolveRecord(record, value);
                }
            },
            reject: function (reason) {
                if (!done) {
                    done = true;
                    settle(record, REJECTED, reason);
                }
            },
        };
    }

    // A handler that throws rejects the promise then() made.
    function reactionJob(reaction, state, value) {
        return function () {
            const handler = state === FULFILLED ? reaction.onFulfilled : reaction.onRejected;
            if (typeof handler !== "function") {
                if (state === FULFILLED)
                    resolveRecord(reaction.derived, value);
                else
                    settle(reaction.derived, REJECTED, value);
                return;
            }
            let result;
            try {
                result = handler(value);
            } catch (e) {
                settle(reaction.derived, REJECTED, e);
                return;
            }
            resolveRecord(reaction.derived, result);
        };
    }

    class Promise {
        constructor(executor) {
            if (typeof executor !== "function")
                throw new TypeError("Promise: the executor must be a function");
            const fns = resolvingFunctions(newRecord(this));
            try {
                executor(fns.resolve, fns.reject);
            } catch (e) {
                fns.reject(e);
            }
        }
        then(onFulfilled, onRejected) {
            const record = recordOf(this, "Promise.prototype.then");
            const derived = newRecord(Object.create(Promise.prototype));
            const reaction = { onFulfilled: onFulfilled, onRejected: onRejected, derived: derived };
            record.handled = true;
            if (record.state === PENDING)
                record.reactions.push(reaction);
            else
                jobs.push(reactionJob(reaction, record.state, record.value));
            return derived.promise;
        }
        catch(onRejected) {
            return this.then(undefined, onRejected);
        }
        static resolve(value) {
            if (value instanceof Promise && value.constructor === Promise)
                return value;
            return new Promise(function (resolve) { resolve(value); });
        }
        static reject(reason) {
            return new Promise(function (resolve, reject) { reject(reason); });
        }
        static all(items) {
            return new Promise(function (resolve, reject) {
                const values = [];
                let remaining = 1;
                for (const item of items) {
                    const index = values.length;
                    values.push(undefined);
                    ++remaining;
                    let called = false;
                    Promise.resolve(item).then(function (value) {
                        if (called)
                            return;
                        called = true;
                        values[index] = value;
                        if (--remaining === 0)
                            resolve(values);
                    }, reject);
                }
                if (--remaining === 0)
                    resolve(values);
            });
        }
        static race(items) {
            return new Promise(function (resolve, reject) {
                for (const item of items)
                    Promise.resolve(item).then(resolve, reject);
            });
        }
    }
    Object.defineProperty(Promise.prototype, Symbol.toStringTag, { value: "Promise", configurable: true });

    // The end of a turn: runs the reactions due, those they make due too,
    // then reports the first promise of the turn still rejected without a
    // handler (the run ends there).
    function endTurn() {
        while (jobsDone < jobs.length) {
            const job = jobs[jobsDone];
            jobs[jobsDone++] = undefined;
            job();
        }
        jobs.length = 0;
        jobsDone = 0;
        if (unhandledRejections.length === 0)
            return;
        const rejected = unhandledRejections;
        unhandledRejections = [];
        for (let i = 0; i < rejected.length; ++i) {
            if (!rejected[i].handled) {
                host.unhandledRejection(rejected[i].value);
                return;
            }
        }
    }
    function enterTurn() {
        ++turnDepth;
    }
    function leaveTurn() {
        if (--turnDepth === 0 && (jobsDone < jobs.length || unhandledRejections.length !== 0))
            endTurn();
    }
    // A delivery from the host as a turn (a delivery made while script code
    // runs belongs to the turn around it).
    function asTurn(fn) {
        return function (a, b, c) {
            enterTurn();
            try {
                return fn(a, b, c);
            } finally {
                leaveTurn();
            }
        };
    }

    // ---- native modules ----------------------------------------------------
    // A module that is not loaded reads undefined, as in React Native, so
    // that scripts may test for one. A lookup behind the loaded ones lands
    // in the proxy below; the host notes names that look like a module's,
    // so that the report of the error that follows names the module and the
    // libraries loaded.
    const missingModules = new Proxy(Object.prototype, {
        get: function (target, key, receiver) {
            if (typeof key === "string" && /^[A-Z]/.test(key) && !(key in target))
                host.missingModule(key);
            return Reflect.get(target, key, receiver);
        },
    });
    const NativeModules = Object.create(missingModules);
    const moduleNames = host.moduleNames();
    // A module's object, made from what the host read of the module.
    function makeModule(index) {
        const m = host.module(index);
        const module = {};
        const constants = m.constants;
        if (constants !== null && typeof constants === "object") {
            Object.keys(constants).forEach(function (key) {
                module[key] = constants[key];
            });
        }
        m.methods.forEach(function (name, nameIndex) {
            // A native function with the module and method bound in front
            // of the script's arguments: no wrapper, no arguments object.
            // Bound to the callModule of its argument count, its length is
            // that count.
            module[name] = callModules[m.lengths[nameIndex]].bind(null, index, nameIndex);
        });
        Object.defineProperty(module, "__wexaModule", { value: index });
        return module;
    }
    // Each module's object is made when the script first reads it (most
    // runs use a few of the modules): until then its property, in its place
    // among the others, makes it on reading and becomes the plain property
    // holding it; written first, it holds what is written.
    moduleNames.forEach(function (name, index) {
        let made;
        function settle(value) {
            Reflect.defineProperty(NativeModules, name,
                                   { value: value, writable: true, enumerable: true, configurable: true });
        }
        Object.defineProperty(NativeModules, name, {
            get: function () {
                if (made === undefined) {
                    made = makeModule(index);
                    settle(made);
                }
                return made;
            },
            set: settle,
            enumerable: true,
            configurable: true,
        });
    });

    // A promise method settles through these two callbacks. A rejection is
    // an Error with the module's text: [text] or [code, text].
    function rejection(values) {
        const text = values.length >= 2 ? values[1] : values[0];
        const error = new Error(text === undefined ? "rejected" : String(text));
        if (values.length >= 2)
            error.code = values[0];
        return error;
    }
    function deferred() {
        let resolvePromise, rejectPromise;
        const promise = new Promise(function (resolve, reject) {
            resolvePromise = resolve;
            rejectPromise = reject;
        });
        return {
            promise: promise,
            resolve: function (value) { resolvePromise(value); },
            reject: function () { rejectPromise(rejection(Array.prototype.slice.call(arguments))); },
        };
    }

    // ---- events ------------------------------------------------------------
    const moduleListeners = new ListenerMap();
    const deviceListeners = new ListenerMap();

    function moduleKey(moduleName, eventName) {
        return moduleName + "\u0000" + eventName;
    }

    class NativeEventEmitter {
        constructor(module) {
            if (module === null || typeof module !== "object" || typeof module.__wexaModule !== "number") {
                throw new TypeError("NativeEventEmitter: a module of NativeModules is required" +
                                    (module === undefined ? ", not undefined" : ""));
            }
            Object.defineProperty(this, "module", { value: module.__wexaModule });
        }
        // The module counts its listeners: the first starts its observing,
        // the last one removed stops it.
        addListener(eventName, listener) {
            requireFunction(listener, "addListener");
            const index = this.module;
            const name = String(eventName);
            const remove = moduleListeners.add(moduleKey(moduleNames[index], name), listener);
            host.addListener(index, name);
            return {
                remove: function () {
                    if (remove())
                        host.removeListeners(index, 1);
                },
            };
        }
    }

    const DeviceEventEmitter = {
        // Device and app events, by name.
        addListener: function (eventName, listener) {
            requireFunction(listener, "addListener");
            const remove = deviceListeners.add(String(eventName), listener);
            return { remove: function () { remove(); } };
        },
    };

    // ---- views ---------------------------------------------------------------
    // Per view tag: its root, its event functions by prop, its children and
    // the newest event count its events carried.
    const views = new Table();

    function viewTag(value, what) {
        const tag = Number(value);
        if (!Number.isInteger(tag))
            throw new TypeError(what + ": a view tag is required, not " + String(value));
        return tag;
    }

    // The props for the runtime: a function is kept here and goes as true;
    // null or undefined in place of a kept function unbinds it (false).
    // Without a prototype, so that every key is a member of its name, also
    // one named "__proto__" (as JSON.parse makes it).
    function nativeProps(view, props, what) {
        if (props === undefined || props === null)
            return {};
        if (typeof props !== "object")
            throw new TypeError(what + ": props must be an object");
        const out = Object.create(null);
        Object.keys(props).forEach(function (key) {
            const value = props[key];
            if (typeof value === "function") {
                if (view)
                    view.handlers.set(key, value);
                out[key] = true;
            } else if ((value === null || value === undefined) && view && view.handlers.has(key)) {
                view.handlers.remove(key);
                out[key] = false;
            } else {
                out[key] = value;
            }
        });
        return out;
    }

    function forgetView(tag) {
        const view = views.get(tag);
        if (!view)
            return;
        views.remove(tag);
        view.children.forEach(forgetView);
    }

    const UIManager = {
        allocateTag: function () {
            return host.allocateTag();
        },
        createView: function (tag, viewName, rootTag, props) {
            tag = viewTag(tag, "createView");
            if (views.has(tag))
                throw new Error("createView: view tag " + tag + " is in use");
            const view = { root: Number(rootTag) || 0, handlers: new Table(), children: [], parent: undefined,
                           eventCount: undefined };
            const out = nativeProps(view, props, "createView");
            host.createView(tag, String(viewName), view.root, out);
            views.set(tag, view); // not when the props were refused
        },
        updateView: function (tag, viewName, props) {
            tag = viewTag(tag, "updateView");
            const view = views.get(tag);
            const out = nativeProps(view, props, "updateView");
            // Controlled values: the view applies a value only when the
            // script has seen all of the user's changes.
            if (view && view.eventCount !== undefined && !("mostRecentEventCount" in out))
                out.mostRecentEventCount = view.eventCount;
            host.updateView(tag, String(viewName), out);
        },
        setChildren: function (tag, childTags) {
            tag = viewTag(tag, "setChildren");
            if (!Array.isArray(childTags))
                throw new TypeError("setChildren: an array of view tags is required");
            const children = childTags.map(function (child) { return viewTag(child, "setChildren"); });
            // A view can be neither its own child nor the child of one of
            // its descendants.
            children.forEach(function (child) {
                for (let t = tag, steps = 0; t !== undefined && steps < 100000; ++steps) {
                    if (t === child) {
                        throw new Error("setChildren: view " + child + " cannot be a child of view " + tag +
                                        ": it is that view or contains it");
                    }
                    const up = views.get(t);
                    t = up ? up.parent : undefined;
                }
            });
            const view = views.get(tag);
            if (view) {
                view.children.forEach(function (old) {
                    const v = views.get(old);
                    if (v && v.parent === tag)
                        v.parent = undefined;
                });
                view.children = children;
            }
            children.forEach(function (child) {
                const v = views.get(child);
                if (v)
                    v.parent = tag;
            });
            host.setChildren(tag, children);
        },
        dropView: function (tag) {
            tag = viewTag(tag, "dropView");
            forgetView(tag);
            host.dropView(tag);
        },
    };

    // ---- applications ----------------------------------------------------------
    const applications = new Table();
    const runningRoots = new Table();

    const AppRegistry = {
        registerComponent: function (appName, run) {
            requireFunction(run, "registerComponent");
            applications.set(String(appName), run);
        },
    };

    // ---- web sockets -----------------------------------------------------------
    // React Native's WebSocket over the runtime's WebSocketModule. Each
    // socket has an id (socketId, also _socketId) that natives use to send
    // on it (a whiteboard's socketId prop).
    const sockets = new Table();
    let nextSocketId = 0;
    let socketListening = false;

    function socketModule() {
        const module = NativeModules.WebSocketModule;
        if (!module)
            throw new Error("WebSocket: the runtime has no web socket module");
        return module;
    }

    function listenToSockets() {
        if (socketListening)
            return;
        socketListening = true;
        const emitter = new NativeEventEmitter(socketModule());
        emitter.addListener("websocketOpen", function (ev) {
            const ws = sockets.get(ev.id);
            // Not after the script's close(): the socket stays closing.
            if (!ws || ws.readyState !== WebSocket.CONNECTING)
                return;
            ws.readyState = WebSocket.OPEN;
            ws.protocol = ev.protocol || "";
            ws._dispatch("open", { type: "open" });
        });
        // A stream of messages mostly comes on one socket: the last one
        // found is kept (forgotten when a socket is removed), without a key
        // string per message.
        let lastId, lastSocket;
        emitter.addListener("websocketMessage", function (ev) {
            const id = ev.id;
            if (id !== lastId || lastSocket === undefined) {
                lastSocket = sockets.get(id);
                lastId = id;
            }
            // Once the script's close() made it closing, a message that was
            // on its way is dropped, as in browsers.
            if (lastSocket && lastSocket.readyState === WebSocket.OPEN)
                lastSocket._dispatch("message", { type: "message", data: ev.data });
        });
        const forget = function () {
            lastId = undefined;
            lastSocket = undefined;
        };
        emitter.addListener("websocketFailed", function (ev) {
            const ws = sockets.get(ev.id);
            if (!ws)
                return;
            sockets.remove(ev.id);
            forget();
            ws.readyState = WebSocket.CLOSED;
            // The connection failed: an error, then a close that is not clean,
            // with the code the runtime closed with (1006 when it sent none).
            const message = String(ev.message);
            ws._dispatch("error", { type: "error", message: message });
            ws._dispatch("close", { type: "close", code: ev.code || 1006, reason: message, wasClean: false });
        });
        emitter.addListener("websocketClosed", function (ev) {
            const ws = sockets.get(ev.id);
            if (!ws)
                return;
            sockets.remove(ev.id);
            forget();
            ws.readyState = WebSocket.CLOSED;
            // Clean when the closing handshake was completed.
            ws._dispatch("close", { type: "close", code: ev.code, reason: String(ev.reason || ""),
                                    wasClean: ev.clean === true });
        });
    }

    // What may go into the opening handshake, as browsers check it: a
    // subprotocol and a header name are tokens, a header value holds no
    // CR, LF or NUL (nothing of the script's makes a request line of its own).
    const token = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
    function handshakeHeaders(options) {
        const headers = options !== null && typeof options === "object" ? options.headers : undefined;
        const out = {};
        if (headers === null || typeof headers !== "object")
            return out;
        Object.keys(headers).forEach(function (name) {
            if (!token.test(name))
                throw new SyntaxError("WebSocket: invalid header name \"" + name + "\"");
            if (/[\r\n\0]/.test(String(headers[name])))
                throw new SyntaxError("WebSocket: the value of header \"" + name + "\" holds CR, LF or NUL");
            out[name] = headers[name];
        });
        return out;
    }

    // The handler property of each event a socket sends, named once.
    const handlerNames = { open: "onopen", message: "onmessage", error: "onerror", close: "onclose" };

    class WebSocket {
        constructor(url, protocols, options) {
            const module = socketModule();
            if (typeof protocols === "string")
                protocols = [protocols];
            else if (protocols === undefined || protocols === null)
                protocols = [];
            else if (!Array.isArray(protocols))
                throw new TypeError("WebSocket: protocols must be a string or an array of strings");
            protocols = protocols.map(String);
            protocols.forEach(function (p) {
                if (!token.test(p))
                    throw new SyntaxError("WebSocket: invalid protocol \"" + p + "\": a token is required");
            });
            const headers = handshakeHeaders(options);
            listenToSockets();
            const id = nextSocketId++;
            Object.defineProperty(this, "socketId", { value: id, enumerable: true });
            Object.defineProperty(this, "_socketId", { value: id });
            Object.defineProperty(this, "_listeners", { value: new ListenerMap() });
            this.url = String(url);
            this.protocol = "";
            this.extensions = "";
            this.bufferedAmount = 0;
            this.readyState = WebSocket.CONNECTING;
            // Binary messages arrive as ArrayBuffers: the runtime has no Blob.
            this.binaryType = "arraybuffer";
            this.onopen = null;
            this.onmessage = null;
            this.onerror = null;
            this.onclose = null;
            sockets.set(id, this);
            module.connect(this.url, protocols, { headers: headers }, id);
        }
        send(data) {
            if (this.readyState === WebSocket.CONNECTING)
                throw new Error("INVALID_STATE_ERR: the web socket is not open yet");
            const module = socketModule();
            if (typeof data === "string") {
                module.send(data, this._socketId);
            } else if (data instanceof ArrayBuffer) {
                module.sendBinary(data, this._socketId);
            } else if (ArrayBuffer.isView(data)) {
                // A view of a whole buffer goes without a copy of it.
                const whole = data.byteOffset === 0 && data.byteLength === data.buffer.byteLength;
                module.sendBinary(whole ? data.buffer
                                        : data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength),
                                  this._socketId);
            } else {
                throw new TypeError("WebSocket.send: a string, an ArrayBuffer or a typed array is required");
            }
        }
        close(code, reason) {
            if (this.readyState === WebSocket.CLOSING || this.readyState === WebSocket.CLOSED)
                return;
            if (code !== undefined && code !== 1000 && !(Number.isInteger(code) && code >= 3000 && code <= 4999))
                throw new RangeError("WebSocket.close: the code must be 1000 or 3000 to 4999, not " + String(code));
            this.readyState = WebSocket.CLOSING;
            socketModule().close(code === undefined ? 1000 : code, reason === undefined ? "" : String(reason),
                                 this._socketId);
        }
        addEventListener(type, listener) {
            requireFunction(listener, "addEventListener");
            this._listeners.add(String(type), listener);
        }
        removeEventListener(type, listener) {
            const list = this._listeners.lists.get(String(type));
            if (!list)
                return;
            for (let i = 0; i < list.length; ++i) {
                if (list[i].fn === listener) {
                    list[i].removed = true;
                    list.splice(i, 1);
                    this._listeners.lastKey = undefined;
                    this._listeners.lastList = undefined;
                    if (list.length === 0)
                        this._listeners.lists.remove(String(type));
                    return;
                }
            }
        }
        _dispatch(type, event) {
            event.target = this;
            // The listeners as the event starts: one that the handler or a
            // listener adds gets the next event, not this one.
            const listeners = this._listeners.listeners(type);
            const handler = this[handlerNames[type]];
            if (typeof handler === "function")
                guardOneOn(handler, this, event);
            this._listeners.emitTo(listeners, event);
        }
    }
    [["CONNECTING", 0], ["OPEN", 1], ["CLOSING", 2], ["CLOSED", 3]].forEach(function (pair) {
        Object.defineProperty(WebSocket, pair[0], { value: pair[1], enumerable: true });
        Object.defineProperty(WebSocket.prototype, pair[0], { value: pair[1], enumerable: true });
    });

    // ---- text and bytes --------------------------------------------------------
    // TextDecoder and TextEncoder of the Encoding standard, for UTF-8 (the
    // only encoding they know). The conversions are the host's (textCodec);
    // the classes check and pass on the script's arguments.
    const utf8Labels = ["unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"];
    // What textCodec.decode() takes as flags.
    const FATAL = 1;
    const IGNORE_BOM = 2;
    const STREAM = 4;
    // The state of each decoder, under a key that scripts do not see.
    const decoderRecord = Symbol("wexa.textDecoder");

    // A text argument as WebIDL converts it (a symbol is refused).
    function domString(value, what) {
        if (typeof value === "symbol")
            throw new TypeError(what + ": a symbol is not text");
        return String(value);
    }
    // An options dictionary: undefined and null give the defaults.
    function dictionary(value, what) {
        if (value === undefined || value === null)
            return {};
        if (typeof value !== "object" && typeof value !== "function")
            throw new TypeError(what + ": the options must be an object");
        return value;
    }
    function decoderOf(self, what) {
        const record = self !== null && typeof self === "object" ? self[decoderRecord] : undefined;
        if (!record)
            throw new TypeError(what + ": not a TextDecoder");
        return record;
    }

    class TextDecoder {
        constructor(label, options) {
            const given = label === undefined ? "utf-8" : domString(label, "TextDecoder");
            // Leading and trailing ASCII white space go; ASCII letters
            // compare in either case.
            const name = given.replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, "")
                .replace(/[A-Z]/g, function (c) { return c.toLowerCase(); });
            if (utf8Labels.indexOf(name) < 0)
                throw new RangeError("TextDecoder: the encoding \"" + given + "\" is not supported (only UTF-8 is)");
            const o = dictionary(options, "TextDecoder");
            const flags = (o.fatal ? FATAL : 0) | (o.ignoreBOM ? IGNORE_BOM : 0);
            // state: the bytes of a sequence that a streaming decode left
            // incomplete, kept by the host.
            Object.defineProperty(this, decoderRecord, { value: { flags: flags, state: new Int32Array(1) } });
        }
        get encoding() {
            decoderOf(this, "TextDecoder.encoding");
            return "utf-8";
        }
        get fatal() {
            return (decoderOf(this, "TextDecoder.fatal").flags & FATAL) !== 0;
        }
        get ignoreBOM() {
            return (decoderOf(this, "TextDecoder.ignoreBOM").flags & IGNORE_BOM) !== 0;
        }
        decode(input, options) {
            const record = decoderOf(this, "TextDecoder.decode");
            const stream = dictionary(options, "TextDecoder.decode").stream ? STREAM : 0;
            return textCodec.decode(record.state, input, record.flags | stream);
        }
    }
    Object.defineProperty(TextDecoder.prototype, Symbol.toStringTag, { value: "TextDecoder", configurable: true });

    class TextEncoder {
        get encoding() {
            return "utf-8";
        }
        encode(input) {
            return new Uint8Array(textCodec.encode(input === undefined ? "" : domString(input, "TextEncoder.encode")));
        }
        encodeInto(source, destination) {
            const text = domString(source, "TextEncoder.encodeInto");
            if (!(destination instanceof Uint8Array))
                throw new TypeError("TextEncoder.encodeInto: the destination must be a Uint8Array");
            const counts = textCodec.encodeInto(text, destination);
            return { read: counts[0], written: counts[1] };
        }
    }
    Object.defineProperty(TextEncoder.prototype, Symbol.toStringTag, { value: "TextEncoder", configurable: true });

    // ---- timers, console, wexa -----------------------------------------------------
    function startTimer(fn, delay, repeat, args) {
        return host.setTimer(fn, Number(delay) || 0, repeat, Array.prototype.slice.call(args, 2));
    }
    function stopTimer(id) {
        host.clearTimer(Number(id) || 0);
    }

    // wexa.exit's code as Node's process.exit takes it: a number, or a text
    // that reads as one ("3", " 0x10 "); none, undefined and null are 0.
    // Another value throws at the call, where the script can catch it: a
    // TypeError for what is no number, a RangeError for a number that is no
    // whole number or lies beyond the integers a number holds exactly. The
    // host keeps the low 8 bits of what it answers.
    function exitCode(code) {
        if (code === undefined || code === null)
            return 0;
        const value = typeof code === "string" && code !== "" && !Number.isNaN(Number(code)) ? Number(code) : code;
        if (typeof value !== "number") {
            let kind = Array.isArray(value) ? "an array" : "an object";
            if (typeof value === "string")
                kind = "the text " + JSON.stringify(value);
            else if (typeof value === "boolean")
                kind = String(value);
            else if (typeof value === "function")
                kind = "a function";
            else if (typeof value === "symbol")
                kind = "a symbol";
            throw new TypeError("wexa.exit: the exit code must be a number or a text of one, not " + kind);
        }
        const given = typeof code === "string" ? JSON.stringify(code) : String(code);
        if (!Number.isInteger(value))
            throw new RangeError("wexa.exit: the exit code must be a whole number, not " + given);
        if (Math.abs(value) > Number.MAX_SAFE_INTEGER)
            throw new RangeError("wexa.exit: the exit code must lie between -9007199254740991 and 9007199254740991, not "
                                 + given);
        return value | 0;
    }

    function text(value) {
        if (typeof value === "string")
            return value;
        if (value instanceof Error)
            return String(value);
        if (typeof value === "function")
            return "[Function" + (value.name ? ": " + value.name : "") + "]";
        if (value !== null && typeof value === "object") {
            try {
                const json = JSON.stringify(value);
                if (json !== undefined)
                    return json;
            } catch (e) {
                // a cycle: fall back to the plain text
            }
        }
        return String(value);
    }
    function line(args) {
        return Array.prototype.map.call(args, text).join(" ");
    }

    global.Promise = Promise;
    global.NativeModules = NativeModules;
    global.NativeEventEmitter = NativeEventEmitter;
    global.DeviceEventEmitter = DeviceEventEmitter;
    global.UIManager = UIManager;
    global.AppRegistry = AppRegistry;
    global.WebSocket = WebSocket;
    global.TextDecoder = TextDecoder;
    global.TextEncoder = TextEncoder;
    global.setTimeout = function (fn, delay) { return startTimer(fn, delay, false, arguments); };
    global.setInterval = function (fn, delay) { return startTimer(fn, delay, true, arguments); };
    global.clearTimeout = stopTimer;
    global.clearInterval = stopTimer;
    global.console = {
        log: function () { host.print(1, line(arguments)); },
        info: function () { host.print(1, line(arguments)); },
        warn: function () { host.print(2, line(arguments)); },
        error: function () { host.print(2, line(arguments)); },
    };
    global.wexa = Object.freeze({
        exit: function (code) { host.exit(exitCode(code)); },
        args: Object.freeze(host.args()),
        scriptDir: host.scriptDir(),
        registerResource: function (path) { return host.registerResource(String(path)); },
    });

    // ---- deliveries from the host -------------------------------------------------------
    // Each delivery is a turn; the host calls deferred() from script code
    // and brackets the script's top level with enterTurn() and leaveTurn().
    let lastModuleName, lastModuleEventName, lastModuleKey;
    function asTurns(deliveries) {
        const functions = { deferred: deferred, enterTurn: enterTurn, leaveTurn: leaveTurn };
        Object.keys(deliveries).forEach(function (name) {
            functions[name] = asTurn(deliveries[name]);
        });
        return functions;
    }

    return asTurns({
        invoke: function (fn, args) {
            guard(fn, undefined, args);
        },
        moduleEvent: function (moduleName, eventName, body) {
            // A stream of one module's events (the host passes the same
            // name strings again) finds its key without making it anew.
            if (moduleName !== lastModuleName || eventName !== lastModuleEventName) {
                lastModuleKey = moduleKey(moduleName, eventName);
                lastModuleName = moduleName;
                lastModuleEventName = eventName;
            }
            moduleListeners.emit(lastModuleKey, body);
        },
        deviceEvent: function (eventName, body) {
            deviceListeners.emit(eventName, body);
        },
        // The device and app events and the callback answers of one round,
        // one after the other. An event: the name, then the body (made by
        // the host). An answer: the callback, then its values.
        deviceEvents: function (events, count) {
            let i = 0;
            while (i < count) {
                const name = events[i];
                if (typeof name === "function") {
                    // An answer: the callback, its number of values, the values.
                    const n = events[i + 1];
                    // Most answers are one value: a call without apply.
                    if (n === 1)
                        guardOne(name, events[i + 2]);
                    else
                        guard(name, undefined, events.slice(i + 2, i + 2 + n));
                    i += 2 + n;
                    continue;
                }
                deviceListeners.emit(name, events[i + 1]);
                i += 2;
            }
        },
        viewEvent: function (tag, eventName, body) {
            const view = views.get(tag);
            if (!view)
                return;
            const count = body !== null && typeof body === "object" ? body.eventCount : undefined;
            if (typeof count === "number" && (view.eventCount === undefined || count > view.eventCount))
                view.eventCount = count;
            const fn = view.handlers.get(eventName);
            if (fn)
                guard(fn, undefined, [body]);
        },
        startApplication: function (rootTag, appName, props) {
            const run = applications.get(appName);
            if (!run) {
                host.warning("no application \"" + appName + "\" is registered (AppRegistry.registerComponent)");
                return;
            }
            // A second start of a running root brings new props: the
            // application updates its views itself.
            const first = !runningRoots.has(rootTag);
            runningRoots.set(rootTag, true);
            guard(run, undefined, [rootTag, props]);
            if (first)
                host.applicationLoaded(rootTag);
        },
        stopApplication: function (rootTag) {
            runningRoots.remove(rootTag);
            views.forEach(function (view, tag) {
                if (view.root === rootTag)
                    views.remove(tag);
            });
        },
    });
})
