// What the module reference says that no registry of the modules tells: the
// keys of options maps, the shapes of answers, the bodies of events sent by
// code and the values of untyped props. Each note names the item it
// describes; wexa-host --reference fails when a note names nothing (an item
// renamed or gone) or an item that needs one has none. Every statement here
// is read from the module's code: change it with the code.

#include "wexahostreference.h"

namespace {

// Holds a constant table of Markdown texts, each keyed by a module name and a prefixed item name,
// and hands it out through one function as a bare pointer. No count goes with it, so the all-null
// entry must stay last and new notes go above it. Entries of one module need not be adjacent:
// RCTQWinManager resumes after RCTQMenuManager, and ZUDMqtt after RNProcessManager, so a lookup
// has to run to the end. Neighbouring literals join into one text; a comma lost between item and
// text would still compile, merging them and leaving the text null.
const WEXAHostReference::Note Notes[] = {
    // ---- libvogui ---------------------------------------------------------
    {"RCTQAbstractButtonManager", "module",
     "The base of the button views (`RCTQCheckBox`, `RCTQPushButton`, `RCTQRadioButton`, `RCTQToolButton`): "
     "its props and event props are listed under each of them."},

    {"RCTQAnimationManager", "method:createAnimation",
     "`props` is a map: `propertyName` (text: the Qt property animated, \"opacity\" of a view through an "
     "opacity effect), `viewId` (number: the view's tag) or `winId` (number: a window), `animId` (number; "
     "0 or none: a new id), `startValue`, `endValue` (with `valueType`, a Qt type id they are converted to; "
     "0 keeps them as given), `duration`, `loopCount`, `currentTime` (numbers, milliseconds), `direction` "
     "(non-zero: backward), `easingCurve` (number, QEasingCurve::Type), `managedLayout` (boolean), `events` "
     "(number: 1 loopChanged, 2 finished, 4 stateChanged, 8 valueChanged, or'ed), `deletionPolicy` "
     "(non-zero: deleted when stopped), `autoStart` (boolean). Resolves to the animation's id; rejects with "
     "\"invalid view\", \"invalid window\", \"too many animations\" or \"animation exists\"."},
    {"RCTQAnimationManager", "method:createAnimationGroup",
     "`props` as for `createAnimation` without the value keys, plus `groupType` (1 sequential, else "
     "parallel) and `groupItems` (list of maps as for `createAnimation`; in a sequential group "
     "`{pause: milliseconds}` waits). Resolves to the group's id."},
    {"RCTQAnimationManager", "emit:destroy", "`animId` (number): the animation was destroyed."},
    {"RCTQAnimationManager", "emit:finished", "`animId` (number): the animation ran to its end."},
    {"RCTQAnimationManager", "emit:loopChanged",
     "`animId` (number), `currentLoop` (number): the loop the animation runs now, from 0."},
    {"RCTQAnimationManager", "emit:stateChanged",
     "`animId` (number), `newState`, `oldState` (numbers, QAbstractAnimation::State: 0 stopped, 1 paused, "
     "2 running)."},
    {"RCTQAnimationManager", "emit:valueChanged",
     "`animId` (number), `value`: the animated value now, of the type of its start and end values."},

    {"RCTQSoundManager", "method:prepare",
     "`fileName` (text: a file or URL), `key` (number: the player's key), `options` (map; not used). The "
     "callback gets null and {duration: seconds} once the sound is loaded, or an error text (\"cannot "
     "play\", \"invalid media\" or the player's own text)."},
    {"RCTQSoundManager", "method:play",
     "the callback gets true when the sound played to its end, false when it could not play."},
    {"RCTQSoundManager", "method:playWav",
     "plays a whole PCM WAV file (a file URL, a path or a qrc: resource); anything else is not played, with "
     "the warning \"not a whole WAV file: SOURCE\", to which \": not a regular file\" is added for a FIFO, a "
     "device, a socket or a folder."},
    {"RCTQSoundManager", "emit:onPlayChange",
     "`playerKey` (number: the key given to `prepare`), `isPlaying` (boolean)."},

    {"RNVectorIconsManager", "module",
     "A picture is written into the icon cache (the folder `IconPath`) whole or not at all, and is on the "
     "disk before it takes its name there: a picture that cannot be written whole (a full disk, the file "
     "size limit, `ulimit -f`) is not cached. The call then fails as any other failure does (the sync "
     "forms answer an empty text, the promise forms reject with \"create image error\"), with the warning "
     "\"save glyph image error: PATH: REASON\" or \"save svg image error: PATH: REASON\", REASON the "
     "system's text (\"No space left on device\", \"File too large\"); nothing is left at PATH, and a "
     "later call draws the picture again. An SVG document beyond the decoding bound (see *image source* "
     "above) is not drawn either: the call fails so, with the warning \"load svg image error: PATH: "
     "REASON\" (\"embedded picture too large: WxH\", say)."},

    {"RCTQWinManager", "module",
     "`winId`, the first argument of most methods, is the script's own number for a window: it chooses "
     "it when it calls `createWindow` or `createPopup` and names the window by it in later calls and in "
     "the events. The native window id those answer (text) is another number: the one `grabWindow`'s "
     "`window` option and the pictures of `--grab` use."},
    {"RCTQWinManager", "method:getGeometrySync",
     "returns [x, y, width, height] of the window's client area (numbers, pixels; the frame left out), "
     "`[]` for an unknown `winId`. `setGeometry` takes the same rectangle; `move` places the frame, so its "
     "x, y read back a frame's width further in."},
    {"RCTQWinManager", "method:move",
     "places the window's frame (its outer corner, the title bar's) at x, y; `getGeometrySync` answers the "
     "client area, so `move(id, 50, 60)` reads back as 52, 62 where the frame is 2 pixels wide (offscreen, "
     "say). To place the client area, use `setGeometry`. A null `x` or `y` keeps that coordinate; `unit` 2: "
     "device-independent pixels."},
    {"RCTQWinManager", "method:setGeometry",
     "places the window's client area (the frame left out) at x, y with that width and height, the rectangle "
     "`getGeometrySync` answers; a window the user may not resize (`resizable` false) keeps the size as its "
     "fixed size. `unit` 2: device-independent pixels."},
    {"RCTQWinManager", "method:getGeometry", "the callback gets what `getGeometrySync` returns."},
    {"RCTQWinManager", "method:grabWindow",
     "`options` is a map: `path` (text, required: the picture's file), `window` (the native window id, "
     "number or text; 0 or none: the whole screen), `x`, `y`, `width`, `height` (numbers, pixels; -1: to "
     "the edge), `out_width`, `out_height` (numbers: the picture is only ever scaled down to fit both), "
     "`format` (text, e.g. \"png\"; default: from the path's suffix), `quality` (number 0–100, -1 the "
     "default), `md5` (boolean). The picture is of the window `window` names; `winId` only chooses the "
     "screen it is taken from (that window's screen; the primary one for an unknown `winId`). The callback "
     "gets 0, the path and (with `md5`) the file's MD5 as an ArrayBuffer holding 32 lower-case hex "
     "characters (`RNFileManager.md5` answers text: compare `new TextDecoder().decode(md5)` with it); or "
     "only the failure: -1 no screen, -2 no path, -3 the grab failed, -4 the picture could not be saved "
     "(the warning \"grabWindow save failed: WINID: PATH: REASON\"). The picture is written as "
     "`RNFileManager.writeFile` writes a file: another user's file or link at `path` is never written "
     "(-4, \"Permission denied\"). On "
     "the offscreen platform (no display) the whole screen (`window` 0 or none) cannot be grabbed: -3; a "
     "window of the script's can."},
    {"RCTQWinManager", "method:takeScreenShot",
     "`option` is a map: `hide` (number: a winId minimized while the user takes the shot), `clipboard` "
     "(boolean: the picture goes to the clipboard), `path` (text: the picture is saved there), `prefix` "
     "(text: for the tool's own save). The callback gets one map: `clipboard` true, `path` (saved), "
     "`saved` (the path the user saved to from the tool), or `error` (\"pending screenshot\", \"no capture "
     "tool\", \"save error\"); an empty map when the user cancelled. `path` and the tool's own save write the "
     "picture as `RNFileManager.writeFile` writes a file: another user's file or link there is never written "
     "(\"save error\", with the warning \"save screenshot error: PATH: Permission denied\")."},
    {"RCTQMenuManager", "method:show",
     "`args` is a map {x, y (numbers, global pixels), anchor (number: 0 the menu's top left at x, y; else "
     "or'ed: 1 top, 8 bottom, else middle; 4 left, 2 right, else centre), qname (text: the menu's object "
     "name)}; `items` as the `items` prop of `RCTQMenu`. Runs the menu; the callback gets the chosen "
     "entry's `data`, or nothing when none was chosen."},
    {"RCTQMenuManager", "event:onTriggered", "`data`: the chosen entry's `data` (any value)"},
    {"RCTQWinManager", "method:createWindow",
     "`winId` (number: the script's own choice, see the module's note); `props` is a map, every key optional: `title` (text), `app_name` (text: the application that "
     "`AppRegistry.registerComponent` registered, started in the window's root view with `app_props`), "
     "`app_props` (any value, handed to that application), `geometry` (map {x, y, width, height, unit}: a "
     "size alone centres the window; `unit` 2 means device-independent pixels), `skiparea` (map {x, y, width, "
     "height, unit}: a rectangle the window must not cover), `style` (map: `{qss: text}` sets that style "
     "sheet; otherwise a URL request map {uri} whose style sheet is loaded from qrc:, file: or https: only, "
     "any other scheme is refused with the warning \"style url refused\"; an https style sheet is "
     "applied only when its body came whole, and one that does not is not applied, with the warning "
     "\"style load failed: N: TEXT\", N as for `trans_events`: 2 cut or reset, 399 framed or coded badly, "
     "299 past 128 MiB), `flags` (number, Qt::WindowFlags; "
     "flags 0x3 make a dialog), `parent` (number: the winId of the parent window), `resizable` (boolean; "
     "default: not frameless), `title_height` and `title_mode` (numbers: a non-zero mode makes a frameless "
     "window with a title band that height), `qname` (text: the window's object name for style sheets), "
     "`modal` (boolean), `minsize`, `maxsize` (map {width, height, unit}), `visible` (boolean, default "
     "true), `opengl` (boolean), `translucent` (boolean). The callback gets the native window id as text "
     "and a map {state, screen, scale, active, visible, geometry}."},
    {"RCTQWinManager", "method:createPopup",
     "`props` is a map: `flags`, `parent`, `geometry`, `skiparea`, `qname`, `style`, `opengl`, "
     "`translucent`, `app_name`, `app_props` as for `createWindow`, and `border_size` (number, default 1). "
     "A popup with `app_name` shows itself once its view has loaded. The callback is answered as for "
     "`createWindow`."},
    {"RCTQWinManager", "method:setStyleSheet",
     "`style` is `{qss: text}`, or a URL request map {uri} loaded from qrc:, file: or https: (others are "
     "refused with a warning)."},
    {"RCTQWinManager", "emit:desktopChange",
     "`desktop` (map, as the constant `DESKTOP`), `screens` (list, as the constant `SCREENS`)."},
    {"RCTQWinManager", "emit:dlgDone",
     "`winId` (number), `result` (number, given to `doneDialog`). Sent only while the module has listeners."},
    {"RCTQWinManager", "emit:runApp", "`args` (list of texts): the arguments another start of the program passed."},
    {"RCTQWinManager", "emit:winActive", "`winId` (number), `active` (boolean)."},
    {"RCTQWinManager", "emit:winClose",
     "`winId` (number); a dialog closed by accept or reject adds `result` (1 or 0). The window stays open: "
     "the script closes it. Sent only while the module has listeners."},
    {"RCTQWinManager", "emit:winDestroy", "`winId` (number)."},
    {"RCTQWinManager", "emit:winDpiChange", "`winId` (number), `dpi` (number), `scale` (number: the scale factor for that dpi)."},
    {"RCTQWinManager", "emit:winMove",
     "`winId`, `x`, `y` (numbers, pixels). Coalesced per window; sent only while the module has listeners."},
    {"RCTQWinManager", "emit:winResize",
     "`winId`, `width`, `height` (numbers, pixels). Coalesced per window; sent only while the module has "
     "listeners."},
    {"RCTQWinManager", "emit:winScreenChange", "`winId` (number), `screen` (number: the screen's index)."},
    {"RCTQWinManager", "emit:winShortcut", "`shortcutId` (number, given to `addShortcut`), `winId` (number)."},
    {"RCTQWinManager", "emit:winState", "`winId` (number), `state` (number, Qt::WindowStates: 1 minimized, 2 maximized, 4 full screen, 0 none)."},

    {"RCTQWinManager", "method:setAppProps",
     "`props` (map: the application props of the window's root view, any keys the application reads), "
     "`update` (boolean: true merges `props` into the props the view has, each given key replacing its "
     "value; false replaces them whole). The application registered for the window (its "
     "`app_name`) runs again with the same `rootTag` and the new props. A window without a root view, or "
     "an unknown `winId`, is left alone."},
    {"RCTQWinManager", "method:saveGeometry",
     "the callback gets an ArrayBuffer holding the window's position, size and state as Base64 "
     "characters, for `restoreGeometry`; no value for an unknown `winId`."},
    {"RCTQWinManager", "method:saveGeometrySync",
     "returns the ArrayBuffer `saveGeometry` answers; no value for an unknown `winId`."},
    {"RCTQWinManager", "method:restoreGeometry",
     "`data`: what `saveGeometry` answered (the ArrayBuffer, or its characters as a text) puts the window "
     "back where and as it was; anything else changes nothing."},

    {"RCTQUIManager", "method:getOpenFileName",
     "`option` is a map, every key optional: `parent` (number: the winId the dialog belongs to; an unknown "
     "one logs \"invalid window\" and the dialog has no parent), `title` (text), `dir` (text: the folder "
     "shown first), `filter` (text: Qt name filters, e.g. \"Images (*.png *.jpg);;All "
     "files (*)\"), `options` (number, QFileDialog::Options or'ed: 1 folders only, 2 symbolic links not "
     "resolved, 4 no overwrite question, 16 not the system's dialog, 32 read-only, 64 filters without "
     "their patterns). Runs the dialog; the callback gets one map {file: text, the chosen file; \"\" after "
     "a cancel}."},
    {"RCTQUIManager", "method:getSaveFileName",
     "`option` as for `getOpenFileName`; the file need not exist (an existing one is asked about, unless "
     "`options` has 4). The callback gets {file: text, \"\" after a cancel}."},
    {"RCTQUIManager", "method:getExistingDirectory",
     "`option` as for `getOpenFileName` without `filter` (ignored). The callback gets {file: text, the "
     "chosen folder; \"\" after a cancel}."},
    {"RCTQUIManager", "method:getOpenFileNames",
     "`option` as for `getOpenFileName`. The callback gets {files: list of texts, empty after a cancel}."},
    {"RCTQUIManager", "method:chooseFont",
     "`option` is a map: `parent` (number: a winId, as for `getOpenFileName`), `title` (text). The "
     "callback gets {code: number (1 chosen, 0 cancelled), font: map {family (text), pointSize (number), "
     "bold, italic (booleans), weight (number, 0–99: 50 normal, 75 bold)}, only when chosen}."},
    {"RCTQUIManager", "method:chooseColor",
     "`option` is a map: `parent` (number: a winId, as for `getOpenFileName`), `title` (text), `color` (a "
     "colour: the one shown first), `options` (number, QColorDialog::ColorDialogOptions or'ed: 1 alpha "
     "channel, 2 no buttons, 4 not the system's dialog). The callback gets {code: number (1 chosen, 0 "
     "cancelled), color: text \"rgba(r,g,b,a)\", \"\" after a cancel}."},
    {"RCTQUIManager", "method:showBalloonTip",
     "`x`, `y` (numbers: pixels in the view of `reactTag`, where the balloon points); `args` is a map, "
     "every key optional: `title` (text), `msg` (text), `icon` (number: 0 none, 1 information, 2 warning, "
     "3 critical), `timeout` (number, milliseconds: how long it shows; 0 until `hideBalloonTip`; none or "
     "negative: 10000). One balloon at a time: a new one replaces the last; "
     "with neither `title` nor `msg` none is shown."},

    {"RCTQMessageBox", "method:show",
     "no map: `parentId` (number: the winId the box is modal over; 0 none; an unknown one logs \"invalid "
     "parent window\"), `icon` (number, QMessageBox::Icon: 0 none, 1 information, 2 warning, 3 critical, 4 "
     "question), `title`, `text` (texts), `buttons` (number, QMessageBox::StandardButtons or'ed: 0x400 Ok, "
     "0x800 Save, 0x4000 Yes, 0x10000 No, 0x40000 Abort, 0x80000 Retry, 0x100000 Ignore, 0x200000 Close, "
     "0x400000 Cancel, 0x800000 Discard, 0x2000000 Apply), `defaultButton` (number: one of those). Runs "
     "the box; the callback gets the button clicked (a number as in `buttons`), 0 when none was, 0x400000 "
     "(Cancel) when `closeAll` closed the box or its window went away."},
    {"RCTQMessageBox", "method:closeAll",
     "`parentId` (number: the winId whose boxes close; 0 every open box). The callback gets no value."},

    {"RCTQUserListViewManager", "module",
     "The methods' `reactTag` is the user list view's tag; a user is a map {uid (number: names the user), "
     "name (text), icon (text: the URL of the user's picture), roles (list of texts), role (map {name: "
     "text, icon: text, the URL of the role's picture}), level (number: sorts the list, lower first), "
     "flags (number: the `iconList` entries whose flags share a bit are shown), flower (number: above 0 "
     "shows a flower), handup (number: above 0 a raised hand; raised hands sort first, lower first)}."},
    {"RCTQUserListViewManager", "method:addUsers",
     "`users`: a list of user maps; a key not given is empty or 0. A uid already in the list is skipped "
     "(`updateUsers` changes it)."},
    {"RCTQUserListViewManager", "method:updateUsers",
     "`users`: a list of user maps; only the keys given change (a map {uid, handup} raises a hand and "
     "keeps the rest). A uid not in the list is skipped with the warning \"invalid update user\"."},
    {"RCTQUserListViewManager", "method:currentUser",
     "the callback gets the uid of the current user (number), 0 for none or a tag of no user list."},

    {"RCTQWhiteBoardManager", "module",
     "The methods' `reactTag` is the whiteboard view's tag; a tag of no such view logs \"invalid view\" "
     "and does nothing else. Board geometry is in scene coordinates (numbers). An item record is a map "
     "{type (number: 1 pencil stroke, 2 line, 3 dashed line, 4 arrow, 5 rectangle, 6 ellipse, 7 "
     "isosceles triangle, 8 right triangle, 9 text, 10 picture), uid (number from 1: its author), oid "
     "(number 1–999999: the author's object id), seq (number 1–1000000000, optional: the stacking order), "
     "x, y (numbers: the position, the top left of a shape), w, h (numbers: the size of kinds 5–8 and 10), "
     "x1, y1, x2, y2 (numbers: the ends of kinds 2–4), path (list of at most 2000 numbers x0, y0, x1, "
     "y1…: a stroke's points from x, y), text (text, at most 3000 characters), fileid (text: 32 lower-case "
     "hex digits, the MD5 naming a picture), ro (number, degrees: a picture's rotation, drawn in quarter "
     "turns), pw (number: pen width), cr (text: the pen's colour, \"#RRGGBB\", \"#AARRGGBB\" or a colour "
     "name), fs (number: font size in pixels)}; "
     "coordinates and sizes lie within ±1000000. A form map is {uid, oid (numbers: name the form), type "
     "(text: the application `AppRegistry.registerComponent` registered, started in the form's own root "
     "view when the form is made), x, y, w, h (numbers in view units, the board's `viewSize`, scaled "
     "with the view; rounded to whole units; default w, h 100), minw, minh, maxw, maxh (numbers, view "
     "units: the bounds of a user's resize, default 100, 100, 5000, 5000; equal bounds: no resize), hide "
     "(number: non-zero hides the form)}; its other keys, and these but the geometry and the bounds, "
     "reach the form's application as its props, with `scale` (number: view pixels per view unit)."},
    {"RCTQWhiteBoardManager", "method:addForm",
     "`info`: a form map; a pair uid, oid already shown is refused with the warning \"form already "
     "exists\"."},
    {"RCTQWhiteBoardManager", "method:updateForm",
     "`info`: a form map; the form of its uid, oid takes the keys given (no such form: nothing happens). "
     "An x, y, w or h equal to the form's own with its fraction dropped (a user's drag leaves fractions) "
     "keeps the form's value; `type` does not restart the application."},
    {"RCTQWhiteBoardManager", "method:raiseForm", "`info` {uid, oid (numbers)}: that form goes on top of the others."},
    {"RCTQWhiteBoardManager", "method:removeForm", "`info` {uid, oid (numbers)}: that form is closed."},
    {"RCTQWhiteBoardManager", "method:setForms",
     "`infos`: a list of form maps that replaces the forms: those not listed are closed, listed ones are "
     "updated as by `updateForm` or made, and stacked in list order (the last on top). A pair listed twice "
     "is taken once, with the warning \"form already exists\"."},
    {"RCTQWhiteBoardManager", "method:measureForm",
     "`info` {uid, oid (numbers)}; the callback gets x, y, width, height (numbers, pixels in the "
     "whiteboard view), all 0 for no such form or a tag of no whiteboard view."},
    {"RCTQWhiteBoardManager", "method:setViewport",
     "`value`: map {x, y, width, height} (or a list [x, y, width, height]): the part of the scene the view "
     "shows, fitted keeping its aspect ratio; as the `viewport` prop."},
    {"RCTQWhiteBoardManager", "method:ensureVisible",
     "`rect`: map {x, y, width, height} (or a list [x, y, width, height]) in scene coordinates: the view "
     "scrolls to show it (after a page change in progress)."},
    {"RCTQWhiteBoardManager", "method:setAnnotations",
     "`whiteboardId` (number: the page's whiteboard id; the board keeps an undo stack per id and takes "
     "peer messages of this id only), `annots` (list of item records): every item is replaced by these. A "
     "record without type, uid or oid, or with a value out of range, is skipped with the warning "
     "\"invalid item:\"."},
    {"RCTQWhiteBoardManager", "method:clearUndoStack", "`whiteboardId` (number): the undo stack kept for that id is emptied."},
    {"RCTQWhiteBoardManager", "method:annotMessage",
     "`data` is a peer's message, a map {wid (number: the id of the last `setAnnotations`, 0 before; "
     "another is refused with the warning \"invalid wid\"), msg (number: 1 pointer moved, 2 drawing, 3 "
     "items added, 4 items deleted, 5 items changed, 6 action ended), data (map {uid (number: the sender), "
     "cur (list [x, y]: the sender's pointer), f (number: 1 follows the pointer), item (list of at most "
     "1000 item records: all keys for 3, uid and oid naming the item and the keys that change for 2, 4 and "
     "5)})}. A fault of the message refuses it whole (\"invalid message\", \"invalid peer message\"); a "
     "bad record is skipped with the warning \"invalid peer record\"."},

    // Views: untyped props and bodies sent by code.
    {"RCTQToolButtonManager", "prop:icon", "an image source"},
    {"RCTQCheckBoxManager", "prop:icon", "an image source"},
    {"RCTQPushButtonManager", "prop:icon", "an image source"},
    {"RCTQRadioButtonManager", "prop:icon", "an image source"},
    {"RCTQCheckBoxManager", "prop:iconSize", "map {width, height} in pixels (or a list [width, height])"},
    {"RCTQPushButtonManager", "prop:iconSize", "map {width, height} in pixels (or a list [width, height])"},
    {"RCTQRadioButtonManager", "prop:iconSize", "map {width, height} in pixels (or a list [width, height])"},
    {"RCTQToolButtonManager", "prop:iconSize", "map {width, height} in pixels (or a list [width, height])"},
    {"RCTQTabItemManager", "prop:icon", "any value: kept by the item and never shown"},
    {"RCTQLabelManager", "prop:image", "an image source (the label shows the picture)"},
    {"RCTQLabelManager", "prop:movie", "an image source (the label plays the animated picture)"},
    {"RCTQLabelManager", "prop:text",
     "the label's text; written to its layout node, which measures the label with it"},
    {"RCTQImageViewManager", "prop:image", "an image source"},
    {"RCTQImageViewManager", "method:saveImage",
     "writes the view's image (full size, turned as shown) to `path` in the format its suffix names, as "
     "`RNFileManager.writeFile` writes a file: another user's file or link at `path` is never written. The "
     "callback gets [true, the written file's MD5 as hex text], or [false] with the warning \"no view image: "
     "PATH\", \"save image error: PATH: REASON\" (\"Permission denied\", say) or \"invalid view: TAG\"."},
    {"RCTQImageEditManager", "prop:image", "an image source"},
    {"RCTQImageEditManager", "method:saveImage",
     "writes the view's crop to `path` in the format its suffix names, as `RNFileManager.writeFile` writes a "
     "file: another user's file or link at `path` is never written. The callback gets [true, the written "
     "file's MD5 as hex text], or [false] with the warning \"no preview image: PATH\", \"save image error: "
     "PATH: REASON\" or \"invalid view: TAG\"."},
    {"RCTQSvgImageManager", "prop:source",
     "an image source (the SVG document's URL: a URL text or a map), or a list whose first entry is one"},
    {"RCTQSvgImageManager", "prop:svgXmlData",
     "the SVG document itself; one beyond the decoding bound (see *image source* above) draws nothing, "
     "with the warning \"svg document refused: REASON\""},
    {"RCTQLottieViewManager", "module",
     "An image asset (a file beside the animation or a data: URL) beyond the decoding bound (see *image "
     "source* above) is not drawn, with the warning \"image asset refused: NAME: REASON\"."},
    {"RCTQComboBoxManager", "prop:items",
     "list of maps {text, data}: each entry's text, and its data (any value; default: its text)"},
    {"RCTQComboBoxManager", "prop:itemButton",
     "map {icon: an image source, tooltip: text, size: number (default 24), padding: number}: a button "
     "shown in each entry"},
    {"RCTQTabBarManager", "prop:items",
     "list of maps {text, tooltip, data, closable}: one tab each (data: any value, default its text)"},
    {"RCTQMenuManager", "prop:items",
     "list: a map {text, enabled, checked, shortcut, shortcutContext, data, icon (an image source), sub (a "
     "list of the same kind: a sub-menu)} per entry; anything that is not a map is a separator"},
    {"RCTQUserListViewManager", "prop:iconList",
     "list of maps {icon: an image source, flags: number, tips: text}"},
    {"RCTQWhiteBoardManager", "prop:toolboxItems",
     "list of maps {id: text, name: text, icon: an image source}: the tool box's tools"},
    {"RCTQWebViewManager", "prop:source",
     "map {html: text, baseUrl: text (default \"about:blank\")} to show that page, or a URL request map "
     "{uri, method, headers, body} to load"},
    {"RCTQChartViewManager", "prop:datas",
     "list of lists of numbers: one bar set per row, one value per category. A bar's label shows its value "
     "in the fewest digits that give it back (2147483647, 1.2e+11); the value axis labels its ticks in "
     "full, or in the exponent form where that is shorter (5e+10)"},
    {"RCTQChartViewManager", "prop:props",
     "list of maps {label: text, color, borderColor, labelColor (colours)}: the look of each bar set, in "
     "the order of `datas`"},
    {"RCTQChartViewManager", "prop:chartType",
     "1 grouped bars, 2 stacked bars, built on the next turn of the event loop from the props given so far. "
     "0 (the default) or another number draws nothing and keeps `datas` until one of the two is set; a "
     "chart given data without one warns once for each such number: \"chart has no type: chartType N is "
     "not 1 bars or 2 stacked bars; its data is drawn once it is\". A drawn chart given another number "
     "keeps its bars and warns \"invalid chart type: N (1 bars or 2 stacked bars): the chart drawn stays\""},
    {"RCTQChartViewManager", "prop:labelsPosition",
     "where each bar's value label stands: 0 centre (default), 1 inside the bar's end, 2 inside its base, "
     "3 outside its end; another number: centre"},

    {"RCTQCWareListViewManager", "module", "The methods' `reactTag` is the list view's tag; an entry is a map {type, md5, title, srcPath, docPath (texts), page, step, state, flags, progress (numbers)}; md5 names the entry."},
    {"RCTQCWareListViewManager", "method:addItem", "`item`: an entry map."},
    {"RCTQCWareListViewManager", "method:insertItem", "`item`: an entry map, inserted at `index`."},
    {"RCTQCWareListViewManager", "method:updateItem", "`item`: an entry map; the entry of its md5 takes its values (a map without md5 is refused with the warning \"invalid item: no md5\")."},
    {"RCTQCWareListViewManager", "method:setItems", "`items`: a list of entry maps that replaces the list's entries."},
    {"RCTQCWareListViewManager", "method:insertItems", "`items`: a list of entry maps, inserted at `index`."},
    {"RCTQComboBoxManager", "event:onCurrentIndexChanged",
     "`index`: the current entry (-1 none), `data`: its data (of `items`; null for none). Sent for the user's "
     "choice and when a new `items` list moves the current entry or empties the box; not when the first "
     "entries go in (they take a `currentIndex` that waited for them quietly), nor for `currentIndex` set, "
     "which applies quietly. What a new `items` list changes is the script's own doing: a `currentIndex` or "
     "`editText` it sets before it hears these events is still applied"},
    {"RCTQComboBoxManager", "event:onEditTextChanged",
     "`text`: the field's text as the event is sent, a turn after the change (several changes in one turn: "
     "as many events, each with that text). Sent for the user's typing and for the text that `items` put in "
     "the field (the current entry's, or the `editText` set before, put back over it) or that `editable` "
     "gives the new field (the `editText` set before); not for `editText` set, which applies quietly. The "
     "text `items` put in is the script's own doing: a `currentIndex` or `editText` it sets before it hears "
     "these events is still applied"},
    {"RCTQComboBoxManager", "event:onButtonClicked", "`index`: the entry whose button was clicked, `data`: its data"},
    {"RCTQTabBarManager", "event:onCurrentChanged",
     "`index`: the current tab (-1 none), `data`: its data (of `items`). Sent for the user's choice and when "
     "`items` change the current tab or its data, the first list included (it shows a `currentIndex` that "
     "waited for it); not for `currentIndex` set, which applies quietly"},
    {"RCTQStackedWidgetManager", "event:onCurrentChanged",
     "`arg0`: the page shown (-1 none). Sent for each change of the page shown, counted as a change: "
     "`currentIndex` set while there are pages, a page's `current` set true, the current page removed, and "
     "as `setChildren` puts pages in: the first page of an empty widget, the page put in at a `currentIndex` "
     "of 1 or more set before it (once: a page put in at that index later is not shown), a page put in with "
     "`current` true. What `setChildren` changes is the script's own doing: a `currentIndex` it sets before "
     "it hears these events is still applied"},
    {"RCTQTabWidgetManager", "event:onCurrentChanged",
     "`index`: the page shown (-1 none). Sent for each change of the page shown, counted as a change: the "
     "user's click on a tab, `currentIndex` set while there are pages, a page's `current` set true, the "
     "current page removed, and as `setChildren` puts pages in: the first page of an empty widget, the page "
     "put in at a `currentIndex` of 1 or more set before it (once: a page put in at that index later is not "
     "shown), a page put in with `current` true. What `setChildren` changes is the script's own doing: a "
     "`currentIndex` it sets before it hears these events is still applied"},
    {"RCTQTabBarManager", "event:onTabBarClicked", "`index`: the tab clicked (-1 none), `data`: its data"},
    {"RCTQTabBarManager", "event:onTabBarDoubleClicked", "`index`: the tab double-clicked (-1 none), `data`: its data"},
    {"RCTQTabBarManager", "event:onTabCloseRequested", "`index`: the tab whose close button was clicked, `data`: its data"},
    {"RCTQTabBarManager", "event:onTabContextMenu",
     "`index`: the tab under the pointer, `data`: its data, `ev`: map {reason (number, 0 mouse, 1 keyboard, "
     "2 other), x, y, globalX, globalY (numbers, pixels)}"},
    {"RCTQWebViewManager", "event:onBridgeMessage",
     "`messages`: the list of values the page posted, `origin`: the page's origin (only pages of the origin "
     "of `source`/`url` are heard)"},
    {"RCTQWebViewManager", "event:onWebContextMenu",
     "`data`: map {x, y, globalX, globalY (numbers, pixels), hasSelection (boolean), linkUrl (text, when "
     "over a link)}; the page's own menu is not shown"},
    {"RCTQWebViewManager", "event:onLoadFinished",
     "`ok` (boolean: the page loaded), `url` (text), `title` (text), `canGoBack`, `canGoForward` "
     "(booleans); sent as `injectedJavaScript` starts to run, without its result"},
    {"RCTQSvgImageManager", "event:onLoadStart", "no other keys: the document's load starts"},
    {"RCTQSvgImageManager", "event:onProgress", "`loaded`, `total` (numbers, bytes); coalesced"},
    {"RCTQSvgImageManager", "event:onError", "`error` (text: why the load failed); the document drawn so far stays"},
    {"RCTQSvgImageManager", "event:onPartialLoad", "never sent"},
    {"RCTQSvgImageManager", "event:onLoad", "`source`: map {width, height, url} of the loaded source"},
    {"RCTQSvgImageManager", "event:onLoadEnd", "no other keys: after `onLoad` or `onError`"},
    {"RCTQCWareListViewManager", "event:onCWareMenu",
     "`x`, `y`, `globalX`, `globalY` (numbers, pixels), `reason` (number, QContextMenuEvent::Reason: 0 mouse, "
     "1 keyboard, 2 other), `selectedItems` (list of the selected entries' md5 texts)"},
    {"RCTQCWareListViewManager", "event:onCWareMove",
     "`index` (number: the row dropped on), `items` (list of the moved entries' md5 texts). Drag data of "
     "the list's type is read against its bytes: a count or a size they cannot hold refuses the drop "
     "before anything is made for it"},
    {"RCTQCWareListViewManager", "event:onCWareDrop",
     "`index` (number: the row dropped on), `items` (list of the dropped files' paths that pass "
     "`cwareDropFilter`)"},
    {"RCTQWhiteBoardManager", "event:onEvent",
     "one record of the board's changes (a map), delivered as an input event; with a `socketId`, the same "
     "record also goes out on that web socket as text"},
    {"RCTQWhiteBoardManager", "event:onError", "`message` (text)"},
    {"RCTQWhiteBoardManager", "event:onCourseWare",
     "`info` (map: the courseware the board shows now). A courseware path that names no regular file (a "
     "FIFO, a device, a socket or a folder; a link followed) fails at once with `error` set and the warning "
     "\"load pdf error: PATH: not a regular file\" (a picture: \"load picture error: PATH: not a regular "
     "file\", or the decoding bound's reason, see *image source* above). A PDF has the pages its page tree "
     "holds, whatever count it declares (a page tree that is one page alone: that page), and at most "
     "10000 (the first ones, with the warning \"more than 10000 pages: PATH: the first 10000 are shown\"); "
     "its outline is read for as many entries as it has "
     "pages. A page is not drawn when its picture would have more than 40 000 000 pixels (the warning "
     "\"page too large to draw: WxH: PATH: page N\"), nor when its drawing grows the process by more than "
     "256 MiB beyond twice its picture (poppler takes what a page's drawing state asks for: 200 000 nested "
     "saves of it, a page of 400 KB, took over a gigabyte). An image whose decoding and drawing would take "
     "more than is left of that is not decoded: the sizes its coding declares count, whatever its "
     "dictionary says (a JBIG2 page, a JPEG 2000 image, a progressive JPEG, an image drawn far larger than "
     "the page; a file of 700 bytes may declare gigabytes). The images poppler decodes before it draws (JPEG "
     "2000 and inline images) are weighed before the page is drawn, each dictionary, form, pattern and font of "
     "the page read once however often the page names it; the weighing, as the drawing, ends when the page is "
     "no longer wanted. That drawing stops, with the warning \"page drawing stopped past M MiB: PATH: page "
     "N\", and the page is not drawn again. In both warnings N "
     "counts the pages from 0: the first page is page 0. Not bounded: poppler makes room for every object "
     "the cross-reference of a PDF declares before it reads a page, 40 to 60 bytes each for as long as the "
     "document is open (a file of 440 bytes that declares ten million: 590 MB and a second in a run of "
     "wexa-host); the symbols of a JBIG2 image, whose sizes lie in its coded data; the drawing of forms that "
     "share one resources dictionary naming them all, which poppler reads anew for each form it draws (a page "
     "of 1.3 MB drawing 8000 such forms: 55 s, in pdftoppm too) until the page is no longer wanted"},
    {"RCTQWhiteBoardManager", "event:onCoursePage", "`step` (number: the document page), `page` (number: the course page)"},
    {"RCTQWhiteBoardManager", "event:onPageList", "no other keys: the page list was asked for"},
    {"RCTQWhiteBoardManager", "event:onFormUpdate",
     "`info` (map {uid, oid, x, y, w, h}: the form the user moved or resized, in view units, fractions "
     "dropped)"},
    {"RCTQDateTimeEditManager", "event:onDateTimeChanged",
     "`dateTime`: the new date and time in the form the `dateTime` prop takes: ISO 8601 to the second "
     "(\"YYYY-MM-DDThh:mm:ss\"), \".zzz\" only when the milliseconds are not 0, and the zone (\"Z\", "
     "\"+hh:mm\") when `timeSpec` is not LocalTime; a value the script wrote in that form comes back as it "
     "wrote it"},
    {"RCTQWhiteBoardManager", "event:onFormRaise", "`info` (map {uid, oid}: the form the user raised)"},

    // ---- libvomod ---------------------------------------------------------
    {"RNSettings", "module",
     "Logs through Qt's logging: its warnings (\"settings file name refused:\", \"settings file "
     "refused:\", \"settings file locked:\", \"settings sync error:\", \"settings value not read:\") "
     "come as `W/qt:` lines. INI files (formats 0 and 1) are read and written as Qt's INI format "
     "writes them, byte for byte (but for the values `read` names): the groups and each group's keys "
     "in sorted order, [General] first (Qt on Linux keeps no order of a file's keys either). A value "
     "of the file that a write does not change keeps its bytes as the file held them, however it "
     "reads (see `read`), and a file replaced keeps its mode, owner, group and ACL (see `write`)."},
    {"RNSettings", "method:read",
     "`fileName` (text: the path of a settings file), `format` (number, QSettings::Format: 0 native, 1 "
     "INI; both are the INI format on Linux; any other value names no format, a text (\"1\") or a "
     "boolean too: `read` answers the defaults, whatever a call of format 0 or 1 read or wrote, and "
     "`write` answers false), `group` "
     "(text, \"\" none), `vars` (map: the keys to read with their defaults). The callback gets the map "
     "with each key's stored value, else its default.\n\n*Which file is read*\n\n- The defaults alone "
     "when the file name is refused, or when the file is not a regular file: a FIFO, a device, a "
     "folder, with the warning \"settings file refused: not a regular file:\".\n- The name \"\" names "
     "no file, and no settings are reached without one: `read` answers the defaults (also after a "
     "`write` of this run to \"\"), and `write` answers false.\n- A read parses the whole file, in a "
     "time that grows with its size alone (a file of 200 000 keys, 4.3 MB, takes about 0.2 s to read; "
     "one of a few KB, tens of microseconds).\n- The module keeps what it read of the last four files "
     "it used: a later `read` or `write` of one of them reads it again only once its size or "
     "modification time changed (a change by another writer within the same millisecond that leaves "
     "the size as it was goes unseen, as for any file QSettings keeps).\n- A `read` or `write` that "
     "reads the file (the first of the run, or one after another program changed it) holds its lock, "
     "FILE.lock, while it reads, as writers hold it: QSettings reads a file without the lock and looks "
     "at its size and time once it has read it, so that a file another program replaced meanwhile "
     "was taken for the one read, and the next `write` stored the keys read, that program's lost. Such "
     "a read waits for a writer as a `write` does (see `write`); where the lock cannot be made (a "
     "folder the user may not write) or one writer holds it past a second, it reads without it.\n\n*What a value reads "
     "as*\n\n- A value this run wrote comes back as it was written (a number, a boolean), since "
     "QSettings keeps it (a value a failed write did not store is not kept).\n- Read from the file, a "
     "text, a number and a boolean are text (\"12\", \"true\"), whatever the default's type: convert "
     "what you read (`Number(v)`, `v === true || v === \"true\"`). A list of two items or more is "
     "written as its items' texts (\"a, b\") and reads as a list of texts ([\"a\", \"b\"]; [1, \"b\"] "
     "gives [\"1\", \"b\"]).\n- A list of one item and a map (an object) are written as "
     "`@Variant(...)`, Qt's stream of the value, and read back as they were, their items' types kept "
     "([1] gives [1], {x: 1} gives {x: 1}; {} gives {}).\n- An empty list, `null` and `undefined` are "
     "written as `@Invalid()` and read back as `undefined`; a Date as `@DateTime(...)`, read back as a "
     "Date; an ArrayBuffer as `@ByteArray(...)`, read back as an ArrayBuffer; a text that begins with "
     "\"@\" with the \"@\" doubled, read back as it was.\n- Values another Qt program wrote read in the "
     "forms scripts hold, in lists and maps too: a size (`@Size`, QSizeF) as {width, height}, a point "
     "(`@Point`, QPointF) as {x, y}, a rectangle (`@Rect`, QRectF) as {x, y, width, height, left, right, "
     "top, bottom}, a QDate as a Date at midnight UTC of that day, a QTime as a Date of 1 April 1971 at "
     "that local time, a date and time (local, UTC, with an offset or in a time zone) as a Date of the "
     "same moment, a QLocale as its name (\"fr_CA\"), a QRegExp or QRegularExpression as its pattern's "
     "text (its options left out; never compiled, so a pattern of any size reads in a time that grows "
     "with the file alone).\n- A value `write` gives back as `read` answered it (numbers equal in value, "
     "Dates of the same moment) is stored as the file held it, byte for byte, so that its program reads "
     "it as it wrote it; a value changed is stored in the script's form (a map, a Date as "
     "`@DateTime(...)` in local time, a text).\n\n*Files other programs wrote*\n\n- A value that a "
     "write does not change keeps its bytes as the file held them, however it reads: where Qt's writer "
     "would spell it otherwise, a later write of other keys, or the value given back as `read` answered "
     "it, stores those bytes. So a boolean or a 64-bit number in `@Variant(...)` stays one (Qt writes "
     "them as text, which their program would read as text), a rectangle in `@Variant(...)` does not "
     "become `@Rect(...)`, escapes stay as spelt.\n- A file without UTF-8's byte order mark is read as "
     "Latin-1, as Qt 5 reads it: raw UTF-8 text, which Qt 6 and Qt 5 with a UTF-8 codec write, reads as "
     "its bytes' Latin-1 characters (\"héllo\" as \"hÃ©llo\"), and a write keeps its bytes, "
     "so that its program reads the text it wrote; a text a script writes is stored escaped "
     "(\\xNNNN), which every Qt reads as written.\n- A file "
     "that begins with UTF-8's byte order mark is read as UTF-8 and written without it, its non-ASCII "
     "characters escaped (\\xNNNN) as in any file: such a value keeps its text, not its bytes; the "
     "mark is no part of the first key.\n- In such a "
     "file a value whose text begins with U+FEFF (the mark's own character) is read without it, as Qt "
     "reads it, and so is a list's item, and the text right after a quote or an escape: a later write "
     "stores the value without it.\n- A `@Variant(...)` or "
     "`@DateTime(...)` value (Qt's stream of a value) is read with nothing its bytes declare taken on "
     "trust: a list, a map or a text that declares more than the bytes left can hold reads as Qt reads "
     "a stream cut short, empty; a later `write` of other keys keeps it as the file held it.\n- A value that "
     "cannot be carried is not read: the key reads as its default, with the warning \"settings value "
     "not read: \"FILE\": KEY: REASON\", REASON \"nested deeper than 100 lists or maps\", \"a date and "
     "time of time spec N, which Qt cannot write\", \"a date and time in a time zone that is not "
     "known\", \"a date past the range of a script's Date\" (a date, or a date and time, more than "
     "8.64e15 ms, about 275 760 years, from 1970: a script would hold an invalid Date) or \"a value of "
     "type NAME, which is not read\" (a picture, a font, a pen, a polygon, an "
     "easing curve, a JSON or CBOR value, a type of another program's own: Qt would allocate what the "
     "bytes declare, or call an address they hold; a QSizePolicy, which a script would hold as an "
     "empty object), also inside a list or a map. A later write of other keys stores that value as "
     "the file held it, byte for byte; a write of the key itself replaces it."},
    {"RNSettings", "method:write",
     "`fileName`, `format`, `group` as for `read`; `vars` (map: the keys and values to store). The "
     "callback gets true once the file holds the new keys whole, and false when the name is refused (a "
     "name ending in a slash, a folder's, too: nothing is made), the name is \"\" (the warning "
     "`settings sync error: \"\" 1: No such file or directory`: no file is named, nothing is stored), "
     "the format is no 0 or 1 (the warning `settings sync error: \"FILE\" 1`: nothing is made), the "
     "file or its lock (FILE.lock) is not a regular file, another user's link is at its name or at a "
     "folder on the way, the file is locked, the file is malformed, its owner or group cannot be kept, "
     "or the write failed.\n\n*What a replaced file keeps*\n\n- The file is replaced whole: the new "
     "text goes to a new file that then takes its name. The new file keeps the old one's permission bits, "
     "owner, group and ACL (or none), as `writeFileSync` keeps them, and nothing else (not its "
     "set-user-ID, set-group-ID and sticky bits, nor other extended attributes): a user's 0600 file with "
     "an ACL entry for another user keeps it (its group class as it was), and root writing a user's file "
     "leaves it the user's.\n- A file whose owner or group the user may not give is not replaced: "
     "another user's file the user may write (only root may leave it that user's), or the user's own "
     "file of a group the user is no member of. The warning `settings sync error: \"FILE\" 1: "
     "Operation not permitted`, the file as it was, nothing beside it.\n\n*Names, "
     "links and the lock*\n\n- A link at the file's name is followed only when it is the user's own or "
     "the owner's of the folder that holds it (the rule of `writeFileSync`, in every folder): another "
     "user's link is refused with the warning `settings sync error: \"FILE\" 1: Permission denied`, and "
     "the file it names is never written, a link put at the name while the write runs too; more than "
     "40 links give \"Too many levels of symbolic links\".\n- A link at a folder on the way to the file "
     "(the file's own folder too) that lies in a folder others may write (its group or everyone: /tmp, "
     "a 0777 folder) is held to the same rule, whatever the system's own guard for sticky folders: "
     "another user's link there fails the write the same way. The file is put in place in the folder "
     "looked at, also when a folder on the way is swapped for a link while the write runs.\n- The file is locked (the warning \"settings file locked: "
     "FILE\") when one running writer holds FILE.lock for longer than a second, or another entry stands "
     "at the lock's name (a folder, a link, a file that names no writer, until QLockFile takes it for "
     "stale at 30 s of age). Writers that take the lock in turns (programs writing the same file) are "
     "waited for as long as none holds it for a second, ten seconds in all: the write looks at the "
     "lock's name every millisecond, each writer's lock counted from the moment it is seen, and goes "
     "on in the first moment the name is free (locked only when the name was never free for ten "
     "seconds); should another writer take the lock in that moment, QSettings waits for it in its own "
     "steps (100 ms, then doubled). A lock that a writer which is gone left is removed; one that the user "
     "may not remove (another user's in a sticky folder such as /tmp) fails the write with the "
     "system's reason (`settings sync error: \"FILE\" 1: Operation not permitted`).\n- A folder that "
     "refuses removals (append-only, `chattr +a`, which only root can set, or immutable), the file's "
     "or the one its link leads to, fails the write at once with `settings sync error: \"FILE\" 1: "
     "Operation not permitted`, and nothing is made there: a lock or a new file made there could never "
     "be removed.\n\n*Failures*\n\n- A malformed file (a line without \"=\", a section without its "
     "\"]\") gives the warning `settings sync error: \"FILE\" 2` and is left as it is, byte for byte, "
     "the keys of the call not stored (a file in UTF-16, of which nothing reads, too): `read` answers "
     "the lines it can read; mend or remove the file to write it again.\n- A write that does not reach the file whole (a full "
     "disk, the file size limit, `ulimit -f`, a read-only file system, a folder the user may not write "
     "in, a replacement the folder refuses) leaves the old file as it was, with nothing beside it, and "
     "the warning `settings sync error: \"FILE\" 1: REASON` gives the system's reason (\"No space left "
     "on device\", \"File too large\", \"Read-only file system\", \"Permission denied\", \"Operation "
     "not permitted\", \"Not a directory\").\n- A `read` of the same run then answers what the file "
     "holds, and a later write does not store what the failed one did not."},
    {"SQLite", "module",
     "Each method takes an options map and two callbacks, `success` and `error`. `executeSql`, "
     "`executeSqlBatch` and their `background` forms answer every outcome, a failure too, through "
     "`success`: their `error` callback is never called. An SQL integer comes back as a number: past 2^53 "
     "(9007199254740992) it is rounded to the nearest one a number holds; select such a column as text "
     "(`CAST(x AS TEXT)`) to keep every digit."},
    {"SQLite", "method:open",
     "`options` {name: text, dblocation: \"docs\" (the data folder), \"libs\" (the program's folder) or "
     "anything else, none too (the name as a path: a relative one from the host's working folder)}; `assetFilename` and `readOnly` are accepted and change nothing. "
     "`success` gets \"Database opened\" (also for a name already open); `error` gets \"You must specify "
     "database name\" or \"Unable to open DB\"."},
    {"SQLite", "method:close",
     "`options` {path: the name given to `open`}. `success` gets \"DB closed\"; `error` gets \"You must "
     "specify database path\" or \"Specified db was not open\"."},
    {"SQLite", "method:wexa_delete",
     "`options` {path: the name, dblocation}: closes it if open and deletes the file. `success` gets \"DB "
     "deleted\"; `error` gets \"You must specify database path\", \"The database does not exist on that "
     "path\" or \"Delete DB error\"."},
    {"SQLite", "method:attach", "`error` gets \"Not implemented yet\"."},
    {"SQLite", "method:echoStringValue", "`options` {value: text}; `success` gets the value."},
    {"SQLite", "method:executeSql",
     "`options` {dbargs: {dbname: the name given to `open`}, ex: {sql: text, one statement, params: list of "
     "values bound to its `?` in order (null, undefined, a function, a symbol as NULL; a String, Number or "
     "Boolean object as its value; an ArrayBuffer, a typed array or a DataView as a blob of the bytes it "
     "views; a Date as its local time without an offset, \"2024-01-15T17:30:00.005\"); qid is ignored "
     "here}}. `success` gets {rows: list of maps (column "
     "name to value; a blob is an ArrayBuffer, SQL NULL is null), rowsAffected: number} with `insertId` "
     "(number) after an INSERT or REPLACE that added rows. A failure also goes to `success`: a text (\"You "
     "must specify database path\", \"No such database, you must open it first\", \"You must specify a sql "
     "query to execute\") or a map {code: 5 for a statement that cannot be prepared or bound or a parameter "
     "count mismatch, 0 for one that failed while running; message: SQLite's text and what failed}. A "
     "parameter that is no SQL value fails the statement, nothing stored: {code: 5, message: \"Parameter N "
     "has no SQL value: WHAT\"}, WHAT being \"an object\" (any object: a plain one, an Error, a Map, a Set, "
     "a class's instance), \"a list\" (an array), \"an invalid Date\", \"a Date outside the years 1 to "
     "9999\" or \"a RegExp\". Same for `backgroundExecuteSql`."},
    {"SQLite", "method:backgroundExecuteSql", "as `executeSql`."},
    {"SQLite", "method:executeSqlBatch",
     "`options` {dbargs: {dbname}, executes: list of {qid, sql, params}}. `success` gets a list with one "
     "map per statement, in order: {qid, type: \"success\", result: as `executeSql` answers} or {qid, type: "
     "\"error\", result and error: the failure as `executeSql` gives it}. A failed statement does not stop "
     "the others."},
    {"SQLite", "method:backgroundExecuteSqlBatch", "as `executeSqlBatch`."},

    {"RNFileManager", "module",
     "Its calls take effect in the order the script makes them: a call runs after the calls made before it, "
     "so `exists`, `existsSync`, `list` or `info` called after `mkpath`, `remove` and the like see what "
     "those did. `mkdir`, `mkpath`, `rmdir`, `remove`, `rename` and `copy` answer nothing: a failure shows "
     "only as a warning in the log (`W/filemgr: …`); a script that must know asks afterwards."},
    {"RNFileManager", "method:mkdir",
     "answers nothing: makes one folder, whose parent must exist; a folder already there is kept. A "
     "failure is only logged (\"mkdir error: PATH\"): `exists` afterwards tells."},
    {"RNFileManager", "method:mkpath",
     "answers nothing: makes the folder and the parents it lacks; a folder already there is kept. A failure "
     "is only logged (\"mkpath error: PATH\"): `exists` afterwards tells."},
    {"RNFileManager", "method:rmdir",
     "answers nothing: removes an empty folder. A failure (missing, not empty, not a folder) is only logged "
     "(\"rmdir error: PATH\"): `exists` afterwards tells."},
    {"RNFileManager", "method:remove",
     "answers nothing: `recursive` false removes a file (not a folder); true removes a file or a folder with "
     "all it holds (links are removed, never followed; a path that is not there is no failure). A failure "
     "is only logged (\"remove error: PATH\", \"remove recursively error: PATH\"): `exists` afterwards "
     "tells."},
    {"RNFileManager", "method:rename",
     "answers nothing: renames or moves a file or folder; anything at `to` is not replaced and the rename "
     "fails (\"File exists\"), a link there too, one that leads nowhere as well: nothing is ever written "
     "where a link points. Across file systems a file is copied into a new file that appears at `to` whole "
     "with the file's mode, group, ACL and times (its owner too where root moves it; not its other "
     "extended attributes, as for `writeFileSync`), and the old name is then removed. Its set-user-ID and "
     "set-group-ID bits stay with it, as `mv` keeps them: they are given after its owner and group, whose "
     "change takes them off, so that root's 4755 file moved from the disk onto a tmpfs arrives 4755. A link is made "
     "again there; a folder is not moved (\"Invalid cross-device link\"). "
     "The user's own file whose group the user is no member of is not moved across file systems, as its "
     "group could not be kept (\"Operation not permitted\"): it stays at `from` and nothing is made at "
     "`to`. A "
     "name ending in a slash names a folder (\"Not a directory\" for a file). A failure is only logged "
     "(\"rename error: FROM: TO: REASON\", the system's reason): `exists` of both afterwards tells."},
    {"RNFileManager", "method:readFileSync",
     "returns {data: ArrayBuffer, the file's bytes} or {error: \"open file error\"}. "
     "`new TextDecoder().decode(data)` reads them as UTF-8 text. Only a regular file (a link followed) is "
     "read: a FIFO, a device such as /dev/zero, a socket or a folder fails at once with {error: \"open file "
     "error\"} and the warning \"open file error: PATH: not a regular file\" (other failures name the "
     "system's reason, \"No such file or directory\", say). A file larger than one buffer holds "
     "(2147483622 bytes) fails at once with {error: \"file too large: 2147483623 bytes or more\"} and the "
     "warning \"read file error: PATH: file too large: 2147483623 bytes or more\"."},
    {"RNFileManager", "method:readFile",
     "resolves to a bare ArrayBuffer holding the file's bytes (`new TextDecoder().decode(buffer)` reads them "
     "as UTF-8 text); rejects with \"open file error\". Only a regular file (a link followed) is read: "
     "anything else is rejected at once, with the warning \"open file error: PATH: not a regular file\". A "
     "file larger than 2147483622 bytes is rejected at once with \"file too large: 2147483623 bytes or "
     "more\"."},
    {"RNFileManager", "method:writeFileSync",
     "writes `content` into the file at `filepath`, which it makes or replaces whole: a new file is made "
     "as any program's, a file that is there is replaced only by a complete write and keeps its mode, "
     "owner, group and ACL. `content`: text (written as UTF-8), an ArrayBuffer, or a number or boolean "
     "(written as its text); a map, a list or null is refused before the file is touched: {error: "
     "\"invalid content error\"}. Returns {} when written, else {error: \"open file error\" or \"write "
     "file error\"}, with the warning \"open file error: PATH: REASON\" or \"write file error: PATH: "
     "REASON\", REASON being the system's.\n\n*How it writes*\n\n- The file is replaced only by a "
     "complete write: the content goes to a new file beside it (`.NAME.XXXXXX`, readable by the user "
     "alone until whole) that then takes its name.\n- What a write guarantees: a reader sees the old "
     "content or the new one whole, never a part.\n- A file that replaces another is on the disk "
     "(fdatasync) before it takes the name, so that after a crash of the machine the name holds the old "
     "or the new content whole; a new name is not waited for, as Node does not wait (after a crash the "
     "new file may be missing or empty).\n\n*Modes, owners and what a replaced file keeps*\n\n- A new "
     "file is made as any program's: mode 0666, less the umask, or as the folder's default ACL says.\n- A "
     "file it replaces passes four things on to the new file, and nothing else: its permission bits, its "
     "owner, its group and its ACL (or none).\n- Its set-user-ID, set-group-ID and sticky bits and its "
     "other extended attributes (`user.*`, `trusted.*`, `security.*`) stay with the old file, which an "
     "edit in place would have kept: the new file has none of them.\n- Where its group cannot be kept "
     "(the user's own file with a group the user is no member of) it is not replaced (\"write file "
     "error\", REASON \"Operation not permitted\").\n\n*Names and links*\n\n- Nothing is ever written "
     "into a file that is there: another user's file at `filepath` (whatever its mode), the user's own "
     "file that the user may not write, and a folder that takes no new entries are refused (\"open file "
     "error\", REASON \"Permission denied\").\n- A link at `filepath` is followed only when it is the "
     "user's own or the owner's of the folder that holds it (the system's rule for links in sticky "
     "folders such as /tmp, here in every folder): another user's link is refused the same way, and a "
     "file of the user's that it names is never written.\n- A second name of a file is replaced as a "
     "name; the file's other names keep the old content.\n- A name with a file mounted over it (a bind "
     "mount, as containers mount /etc/hosts) cannot be replaced: \"write file error\", REASON \"Device or "
     "resource busy\", the mounted file left as it was.\n\n*Devices, pipes and descriptors*\n\n- A device "
     "(`/dev/null`, a terminal), a FIFO of the user's, and a descriptor under /proc (`/dev/stdout`, which "
     "leads to `/proc/self/fd/1`) are no place for a new file: the data is written into what they lead "
     "to, as Node writes there, and nothing is made or replaced.\n- A name of the run's own descriptor "
     "(`/dev/stdout`, `/dev/stderr`, `/dev/fd/N`, `/proc/self/fd/N`) is written through that descriptor: "
     "with the standard output sent to a log by `>` the data takes its place among the console's lines "
     "(Node would write at the log's start, where the next line writes over it); another process's "
     "descriptor of a regular file gets the data after what the file holds.\n- A descriptor open only for "
     "reading (`/dev/stdin` from `< FILE`, `3< FILE`) fails (\"write file error\", REASON \"Bad file "
     "descriptor\").\n- Those names reach every descriptor of the process: the ones other than 0, 1, 2 "
     "and those the run was given (`3> FILE` in the shell that starts it, say) are the host's own (its "
     "signal handling's, its event loop's, its modules' files and sockets), and a write into one of them "
     "can break the run.\n- A pipe or FIFO whose reader has gone fails (\"Broken pipe\"), as in Node; one "
     "nobody reads fails at once (\"No such device or address\") where Node would wait.\n\n*Failures, "
     "stops and what is left behind*\n\n- A write that fails (a full disk: REASON \"No space left on "
     "device\") or a forced end of the run (wexa-host's time-out, a second signal) leaves the old file as "
     "it was and removes the new one.\n- In a folder that refuses removals (append-only, `chattr +a`, "
     "which only root can set) a file that is there cannot be replaced (\"write file error\", REASON "
     "\"Operation not permitted\"), and the new file cannot be removed either: it stays beside it as "
     "`.NAME.XXXXXX`, the user's alone (0600)."},
    {"RNFileManager", "method:writeFile",
     "as `writeFileSync`; resolves with no value, rejects with the error text (a map, a list or null: "
     "\"invalid content error\")."},
    {"RNFileManager", "method:md5",
     "the callback gets the file's MD5 as 32 lower-case hex digits; \"\" for a missing file (without a "
     "warning), and at once for anything that is not a regular file (a link followed: a FIFO, a device, a "
     "socket, a folder) or cannot be read, with the warning \"md5 error: PATH: REASON\" (REASON \"not a "
     "regular file\" or the system's text, \"Permission denied\", say)."},
    {"RNFileManager", "method:info",
     "`flags`: the `FILE_INFO_*` constants or'ed; the callback gets a map with the keys they ask for: "
     "`abs_path` (the folder), `file_name`, `base_name`, `suffix`, `md5`, `exists`, `size`, `readable` and "
     "`writable`, `create_time`, `modify_time` (\"yyyy-MM-dd hh:mm:ss\", \"\" when unknown). Only `md5` "
     "reads the file, and only a regular one (as `md5`, with its warning); the other keys come from the "
     "file's status without opening it: a FIFO, a device, a socket or a folder gives `exists` true, `size` "
     "from its status (0 for a FIFO, a socket or /dev/zero) and `md5` \"\"."},
    {"RNFileManager", "method:list",
     "the callback gets a list of maps {name, size, type: \"file\" or \"dir\", atime, ctime, mtime "
     "(\"yyyy-MM-dd hh:mm:ss\")}, by name ignoring case, hidden entries left out; `[]` for a missing folder."},
    {"RNFileManager", "method:exists", "the callback gets a boolean."},
    {"RNFileManager", "method:existsSync", "returns a boolean."},
    {"RNFileManager", "method:extractFormats", "the callback gets the list of archive suffixes `extract` opens."},
    {"RNFileManager", "method:copy",
     "copies a file, or with `recursive` a folder and all it holds; answers nothing. `overWrite` replaces "
     "existing files, without it a file already there is kept and the copy fails (a folder's other "
     "entries are still copied). Every file is written beside its target and then takes its name, with "
     "the source's permission bits. A failure is only logged, with the reason of the first file or folder "
     "that failed (\"copy error: FROM: TO: REASON\", \"copy recursively error: FROM: TO: REASON\", for "
     "example \"…: File too large\" past `ulimit -f`; a recursive copy goes on past it): `exists` or "
     "`list` afterwards tells.\n\n*What is copied*\n\n- Without `recursive`, `from` must be a regular "
     "file (a link followed): anything else is refused at once, the target left as it was, with \"copy "
     "error: FROM: TO: not a regular file\"; a copy onto the same file fails.\n- With `recursive`, a "
     "FIFO, device or socket given or met in the tree is not copied (\"copy recursively error: FROM: TO: "
     "not a regular file\"); links are copied as links. A folder copied into itself fails (\"…: Invalid "
     "argument\").\n- A name ending in a slash names a folder: without `recursive` such a target is never "
     "made nor replaced (\"copy error: FROM: TO: Is a directory\"), and a file given as such a source "
     "fails (\"…: Not a directory\"); with `recursive` either fails (\"copy recursively error: FROM: TO: "
     "Not a directory\") unless the source is a folder.\n\n*Modes, owners and what a replaced file "
     "keeps*\n\n- A file it replaces leaves its owner, group and ACL to the new file, and nothing else "
     "(see `writeFileSync`; a name with a file mounted over it: \"…: Device or resource busy\").\n\n"
     "*Names and links*\n\n- A link at a target is replaced as a name, never followed, when it is the "
     "user's own or the owner's of its folder (in a sticky folder the system lets only the user's own "
     "be); another user's link, and another user's file, are never replaced, whoever runs the copy "
     "(\"copy error: FROM: TO: Permission denied\").\n- With `overWrite` a device (`/dev/null`), a FIFO "
     "of the user's and a link whose own text names an entry of a folder of /proc are written into, as "
     "`writeFileSync` writes into them, never replaced; without it they are kept (\"…: File exists\"); a "
     "socket, or another user's FIFO, is refused (\"…: not a regular file\", \"…: Permission denied\").\n"
     "- Only the link's own text counts, not where the links after it lead: `/dev/stdout` itself (its "
     "text is `/proc/self/fd/1`) and a link of the user's to `/proc/self/fd/1` or `/dev/fd/1` are written "
     "into, while a link of the user's whose text is `/dev/stdout` names a link in /dev and is replaced "
     "by the copy as a name. To tell which a link is, `stat -f -c %T \"$(dirname \"$(readlink LINK)\")\"` "
     "answers `proc` for one that is written into.\n- The recursive copy reaches every folder it makes "
     "from the folder above it, so that a link put in a folder's place never takes the copy elsewhere.\n\n"
     "*Failures, stops and what is left behind*\n\n- A copy that fails (a full disk: \"…: No space left "
     "on device\"; a file past the file size limit, `ulimit -f`: \"…: File too large\") or is cut by a "
     "forced end of the run leaves the target as it was and no new file.\n- In a folder that refuses "
     "removals (append-only, `chattr +a`, which only root can set) a file that is there cannot be "
     "replaced (\"…: Operation not permitted\"), and the new file cannot be removed either: it stays "
     "beside it as `.NAME.XXXXXX`, the user's alone (0600)."},
    {"RNFileManager", "method:download",
     "downloads `url` into the file at `path` and reports on `trans_events`; answers nothing. The file "
     "goes to `path`.pvd and replaces `path` only when complete. A task id still held by another task, "
     "a finished one too, is refused with the warning \"task id already exists: ID\" and no event: "
     "`removeTrans` frees it.\n\n*The `.pvd` file*\n\n- `path`.pvd is made new in the folder of `path` "
     "with mode 0600 from its creation, whatever the umask or the folder's default ACL (readable by "
     "the user alone while the transfer runs, and where it is kept), never through a link or a second "
     "name.\n- A transfer that is dropped (`removeTrans`, the end of the run) keeps `path`.pvd at 0600 "
     "with the bytes written so far; a transfer that fails (an `error` event: a network error, a body "
     "cut short, `stopTrans`, -3) removes it. A finished download that cannot take its name (its "
     "folder made read-only meanwhile, a file mounted over the name: \"rename file error: Permission "
     "denied\", \"…: Device or resource busy\") keeps `path`.pvd at 0600, though it was given the mode "
     "of its name just before the rename (a SIGKILL between that mode and the failed rename, two "
     "system calls apart, leaves it with the mode of its name).\n- A `path`.pvd file of the user's own "
     "with one name that no running download holds (left by an earlier download, or by a run that "
     "ended in any way, a SIGKILL too) is replaced.\n- A `path`.pvd that a running download of another "
     "run holds (another wexa-host's, say) is neither taken nor removed: only \"error\" with `error` "
     "-1 is sent, at once and before any request, with the warning \"open file error: PATH.pvd: in use "
     "by another running download\" (W/transtask), as a second download of one run into one file is "
     "refused (see *Failures*). The running download goes on, and its body alone takes the name.\n- "
     "Anything else at `path`.pvd is never written nor removed, and only \"error\" with `error` -1 is "
     "sent, with the warning \"open file error: PATH.pvd: Permission denied\" (W/transtask) for "
     "another user's entry, a link (anyone's) or a second name of a file (a hard link planted in /tmp, "
     "say), and \"…: not a regular file\" for a FIFO, a device, a socket or a folder of the user's "
     "(other open failures name the system's reason).\n\n*The finished file: names, links and "
     "modes*\n\n- The finished file replaces `path` in one step, in the folder it was made in: a link "
     "at `path` that is the user's own or the owner's of its folder is replaced as a name, never "
     "followed.\n- A file of the user's keeps its mode, group and ACL (see `writeFileSync`); at a new "
     "name the file gets, as it takes the name, what a new file gets there: mode 0666 less the umask "
     "(0644 under umask 022, 0600 under 077), or as the folder's default ACL says.\n- Only the "
     "download's own file takes the name: a `path`.pvd removed, or replaced by another file, meanwhile "
     "(by a program that does not hold it: an older one, the user's `mv`) is not moved, and the "
     "download ends with \"error\" and \"finished\" with `error` -2 and \"rename file error: its "
     "temporary file was removed or replaced meanwhile\", the target as it was.\n- Another user's file "
     "or link at `path`, and a device, FIFO or socket, are never replaced: \"error\" and \"finished\" "
     "with `error` -2 and \"rename file error: Permission denied\" (\"…: not a regular file\"), the "
     "data kept in `path`.pvd.\n\n*Failures*\n\n- A file that cannot be opened (a missing folder, say) "
     "sends only \"error\" with `error` -1; so does a target that a running download of another task "
     "writes (its file or its .pvd file, however the folder is spelt), with the warning \"download "
     "into a file that task N writes: ID: PATH\".\n- Transfers run on the script thread's event loop "
     "(libcurl, loaded with the first transfer): no thread of their own; a host name (not an address) "
     "is looked up on a short-lived thread of libcurl's."},
    {"RNFileManager", "method:upload",
     "answers nothing: POSTs the file's bytes, reporting on `trans_events`; task ids as for `download`. "
     "Only a regular file (a link followed) is sent: anything else sends only \"error\" with `error` -1, at "
     "once and before any request, with the warning \"open file error: PATH: not a regular file\" "
     "(W/transtask)."},
    {"RNFileManager", "method:stopTrans", "cancels a running transfer: \"error\" and \"finished\" follow with `error` 5."},
    {"RNFileManager", "method:removeTrans",
     "frees the task id; a running transfer is dropped without more events and without a line in the log; "
     "a download keeps its .pvd file with the bytes written so far, and its target stays as it was (its old "
     "content whole, or absent)."},
    {"RNFileManager", "method:extract",
     "extracts the archive at `path` into the folder `outdir` and reports on `extract_events`; answers "
     "nothing. Each file is written beside its place under a hidden temporary name (`.NAME.XXXXXX`) and "
     "replaces the file there only once whole. `overwrite` true replaces what is at an item's place; "
     "false keeps every file already there and skips its item without a word, and the run still ends with "
     "`result` true. A task id in use is refused with the warning \"extract already exists: ID\"; a "
     "task's id is free again once it sent \"finished\".\n\n*The target folder, names and links*\n\n- "
     "`outdir` is made when missing, then opened once: every item is reached from it one name at a time, "
     "so that a folder in it that changes during the run (swapped for a link by another user, say) leads "
     "no item elsewhere; items already on their way into such a folder go on into it, wherever it was "
     "moved.\n- A link already in the folder is followed while it stays inside `outdir`; a link at an "
     "item's own place (the last name of its path) only when it is also the user's own or the owner's of "
     "the folder that holds it (the rule of `writeFileSync`): another user's link there fails the item "
     "with \"Permission denied\" (the warning \"open file error: PATH Permission denied\"), the run ends "
     "there, and the link and the file it names stay as they were.\n- An item that would land outside "
     "`outdir` (an absolute path, \"..\", a link already in the folder that leads out: an absolute one, "
     "one that climbs above `outdir`, or more than 40 links on the way) is skipped with the warning "
     "\"item outside the target folder skipped: PATH\"; the run still ends with `result` true.\n- An item "
     "whose path, with `outdir`'s, is longer than the system takes (4096 bytes, or a name of more than "
     "255) is skipped with the warning \"item path too long: PATH\" (PATH cut at 200 characters) and the "
     "run goes on; it then ends with `result` false and `errorString` \"File name too long\", as the "
     "7-Zip tool ends with an error.\n- A file of another user at an item's place is never written nor "
     "replaced, whatever its mode and whoever may write the folder (the user's own folder, a sticky "
     "folder such as /tmp, a folder without write permission; root too), whether it stands at the place "
     "or is reached through a second name or a link: the item fails with \"Permission denied\", the run "
     "ends there, and the file stays as it was (the rule of `writeFileSync`).\n- A folder at a file "
     "item's place stays, with `overwrite` true too: the run ends at that item with \"Is a directory\".\n"
     "- An item whose place holds the archive being extracted fails with \"file is the archive being "
     "extracted\", and the archive stays as it was.\n\n*Modes, owners and what a replaced file keeps*\n\n"
     "- Each new file is made with the item's mode (0666 where the archive records none; never setuid, "
     "setgid or sticky), and the umask, or the default ACL of its folder, decides what is left of it, as "
     "for a file any program makes there: in a folder whose default ACL gives the group rwx, with umask "
     "022, an item without a mode comes out 0664, as `touch` makes one, and an item of 0664 stays 0664; "
     "without a default ACL the umask takes its bits off (0644 for both).\n- A folder item likewise gets "
     "what `mkdir` with its mode would give it there, once its contents are in: its permission bits and "
     "sticky bit, less what the umask (or the default ACL of the folder it is made in) takes off, never "
     "setuid, and the set-group-ID bit where the folder it is made in has one. In a shared folder of mode "
     "2775 or 2777 (group www-data, say) an item of 0755 comes out 2755 and one of 1777 comes out 3755 "
     "under umask 022, in the shared folder's group, and files made in it later take that group too.\n- A "
     "missing folder is made with the item's mode (the owner's rwx added while its contents go in), and "
     "its mode is changed after them only where it differs.\n- A user outside the shared folder's group "
     "keeps the set-group-ID bit only where no change is needed, as the system drops the bit from such a "
     "user's chmod: an item whose mode lacks some of the owner's rwx (0555, say), a folder already there "
     "with another mode, or one made earlier for an item listed before it, with a mode the umask makes "
     "other than the item's, comes out without it.\n- A file an item replaces gives the new file its "
     "owner, group and ACL before the new file takes its name, and its permission bits where the item "
     "records none (the item's own mode, as made, where it does): root replacing its own root:www-data "
     "0640 file leaves a root:www-data 0640 file, and an ACL entry for www-data stays. Nothing else "
     "passes on: its set-ID and sticky bits and its other extended attributes stay with the old file, as "
     "for `writeFileSync`.\n- A group the user may not give (one the user is not a member of, on the "
     "user's own file) fails the item with \"Operation not permitted\" (the warning \"open file error: "
     "PATH Operation not permitted\"), the run ends there and the file stays as it was.\n- A hard link "
     "item that becomes a second name of the file it names has that file's owner, group and ACL.\n\n*A "
     "file written in place (a folder without write permission)*\n\n- In a folder that refuses the "
     "temporary file (no write permission on the folder), a file of the user's own that may be written "
     "and has no other name gets the item copied in once the item is whole (it is written first under "
     "such a name in the temporary folder: `$TMPDIR` when that is a folder, else /tmp; when the file "
     "cannot be made there the item fails with \"temporary folder PATH: CAUSE\").\n- Such a file stays "
     "itself, with its owner, group and ACL, and gets the item's own mode as a new file there would get "
     "it (keeps its own where the item records none).\n- A file of the user's own that the user may not "
     "read is not written in place (\"Permission denied\"). A file that has other names (a second name "
     "beside it or anywhere else, outside `outdir` too) is not written in place, as its other names would "
     "change with it: the item fails with \"file has other names\" and every name keeps its data.\n- The "
     "file's old content is kept in the temporary folder too before the copy begins (a failure there "
     "fails the item with `errorString` \"extract item error: temporary folder PATH: CAUSE\", the file "
     "untouched). A write of the copy that fails (a full disk, say) puts the old content back, with its "
     "time, whole, and the item fails with that write's error: `errorString` \"extract item error: No space "
     "left on device\", the warning \"extract item error: PATH No space left on device\"; a failure of the "
     "copy is never told as a rename's (\"rename file error\" names only a rename that failed).\n- The "
     "old content is kept under a hidden temporary name (`.NAME.XXXXXX` in the temporary folder, as every "
     "writer's temporary file) and takes its name `NAME.old-content.XXXXXX` and its attribute only once "
     "whole: it is written, given the attribute, synced (fsync), renamed (never over another entry), and "
     "the temporary folder synced (in a temporary folder the user may not read, syncfs of its file "
     "system), all before the file is cut; the item's content reaches the disk (fsync of the file) before "
     "the kept copy is removed: a power loss at any moment leaves the old content whole in the temporary "
     "folder or in the file, or the item's content whole in the file.\n- A sync that fails fails the item "
     "as a failing write does: the kept copy's with \"extract item error: temporary folder PATH: CAUSE\", "
     "the file untouched; "
     "the file's with its cause, the old content put back.\n- Only a restore that fails too can leave the "
     "file partly written: the kept copy then stays in the temporary folder (below), and the warning "
     "\"extract item error: PATH may be left part-written; its old content is kept in KEPT\" names both.\n"
     "\n*Failures and what is left behind*\n\n- A write of an item's data that fails fails the item with "
     "the system's reason, in the temporary folder too: a full disk gives `errorString` \"extract item "
     "error: No space left on device\" (the warning \"extract item error: PATH No space left on "
     "device\"), the file there stays as it was and no temporary file is left.\n- A write past the file "
     "size limit (`ulimit -f`; wexa-host ignores SIGXFSZ) fails the same way with \"extract item error: "
     "File too large\": the file there stays as it was, and no temporary file is left, neither "
     "`.NAME.XXXXXX` beside it nor one in the temporary folder.\n- A failed or stopped run keeps the "
     "items finished before it and leaves no temporary file; the failed item's place keeps what was "
     "there.\n- In a folder that refuses removals (append-only, `chattr +a`, which only root can set) a "
     "hidden `.NAME.XXXXXX` cannot be removed and stays beside its place. Nor can it take its place: a new "
     "item fails with \"Operation not permitted\" (the warning \"rename file error: PATH Operation not "
     "permitted\"), and a file of the user's there gets the item copied in, as in a folder without write "
     "permission.\n\n*Stops, signals and the "
     "run's end*\n\n- An extraction under a process limit (`prlimit --nproc`, `ulimit -u`) takes up to "
     "two threads besides the host's own: the file manager's extraction thread (made by the first "
     "extraction and kept for the run) and one for the length of each extraction; a .7z of bzip2 takes "
     "one more (the codec's own). A thread the system refuses ends the extraction at once with the "
     "system's reason (see `extract_events`); nothing waits, and a later extraction asks again.\n- "
     "`stopExtract` ends the item being written at once; a copy into a file written in place it stops "
     "within a MiB, and so does a forced end of wexa-host, which waits for it and says so (\"wexa-host: "
     "waiting for the copy into PATH to end\"); the file then gets its old content and time back, whole, "
     "and a stopped run ends with `result` false and \"stopped\". A forced end so waits as long as the "
     "old content takes to go back, whatever the size of the item, and `--timeout` bounds the run.\n- An "
     "end that lets nothing run, a SIGKILL of wexa-host (or the kernel's out-of-memory end, or a power "
     "loss), while the old content of a file written in place is being kept aside leaves the file "
     "untouched, and in the temporary folder only hidden temporary files `.NAME.XXXXXX`, which may be "
     "removed: the item decoded whole, and the old content: the part copied so far, without the "
     "attribute, or, once the whole of it was copied (an end while it was synced or renamed), all of it, "
     "with the attribute `user.old-content-of` (below), which only a copy holding the whole old content "
     "carries.\n- The same end in the middle of the copy into the file leaves the file cut, holding the "
     "item's first part, and nothing reports it. Its old content then stays whole in the temporary folder "
     "as `NAME.old-content.XXXXXX` (NAME the file's name, cut to fit 255 bytes; not hidden; the user's "
     "alone, 0600), with the file's full path in its extended attribute `user.old-content-of` where the "
     "file system keeps user attributes (`getfattr -n user.old-content-of FILE`); the item, decoded "
     "whole, stays beside it as `.NAME.XXXXXX`. A file of that name always holds the whole old content: "
     "copying it over the file (`cp NAME.old-content.XXXXXX PATH`) puts the old content back."},
    {"RNFileManager", "device:trans_events",
     "every body holds `event` and `taskId` (number).\n\n- `downloadProgress`: `received`, `total` "
     "(numbers, bytes), only while the server gave a length; coalesced.\n- `uploadProgress`: `sent`, "
     "`total` (numbers, bytes); coalesced.\n- `error`: `error` (number), `errorString` (text, when "
     "there is one). Then `finished` follows, except for -1.\n- `finished`: `error` (number, 0 on "
     "success), `errorString` (text, on failure).\n\n`error` is a QNetworkReply::NetworkError value, "
     "with Qt's `errorString`, or one of the task's own numbers (below). A failed download leaves the "
     "target as it was. The warning \"network error: N\" in the log carries the event's number, the "
     "task's own numbers too (a download onto a full disk logs \"network error: -3\", not the 5 of the "
     "abort that ends its reply); a transfer dropped by `removeTrans` or cut off by the end of the run "
     "logs none.\n\n*Network errors*\n\n- 1 connection refused, 2 remote host closed, 3 host not "
     "found, 5 cancelled by `stopTrans`, 10 too many redirects (more than 50), 11 insecure redirect "
     "(from https to any other scheme), 99 unknown. No proxy is used, whatever the environment "
     "says.\n- 4 time-out: the connection was not made within 300 s, its TLS handshake included "
     "(libcurl's bound on connecting; the system gives up sooner on an address that never answers, "
     "after about two minutes). Nothing bounds a transfer once it is connected: a server that stops "
     "sending, its connection kept open, holds the transfer without an event for as long as it keeps "
     "it. A script that wants a bound keeps a timer of its own and ends a stalled transfer with "
     "`stopTrans` (then `error` 5).\n- 6 TLS handshake failed (`errorString` \"SSL handshake failed: "
     "REASON\"): the peer is checked against the certificates Qt's default SSL configuration trusts, "
     "the system's store (/etc/ssl/certs) where the application names none. `SSL_CERT_FILE` and "
     "`SSL_CERT_DIR` are not read: a certificate authority of one's own is trusted only once it is in "
     "the system's store (`update-ca-certificates`).\n\n*HTTP statuses*\n\n- 200–299 is a success; an "
     "1xx (100, 103) is a step before the answer (a 101 that was not asked for gives 399 \"HTTP status "
     "101\" as its headers end).\n- A redirect (301, 302, 303, 305, 307, 308) is followed as its "
     "headers end, its body never read (an upload redirected by 301, 302 or 303 goes on as a GET "
     "without its body, as Qt did; a redirect from http to another scheme than http or https gives 301 "
     "\"Unknown protocol specified\"), and one without a Location gives 301 (`errorString` \"redirect "
     "without a Location (HTTP status N)\").\n- 400 and 418 give 302, 401 gives 204, 403 201, 404 203, "
     "405 202, 407 105, 409 206, 410 207, any other 400–499 299; 500 gives 401, 501 402, 503 403, any "
     "other from 502 on 499; any other status (300, 304, 306, say) gives 399 with `errorString` \"HTTP "
     "status N\".\n\n*Bodies*\n\n- A body cut short gives 2: with `errorString` \"Connection closed\" "
     "when the connection closed before the end of the answer's headers (their empty line), before the "
     "end of its Content-Length (which counts a coded body's "
     "coded bytes) or of its chunks (the last, empty one), or, for a body with neither, before the end "
     "of its content coding (gzip or deflate, whose end and check zlib reads; a coded body closed right "
     "after its headers, without a byte, too), or was reset in the "
     "middle of a body; with \"body cut short: N of M bytes\" for a 204 that announced a length, "
     "whatever its coding.\n- A body framed or coded badly (a chunk size that is no hex number; a "
     "coded body that does not decode, whose coding has not ended when its length or its last chunk "
     "has (\"Data corrupted: the coded body ends before its end\", a `Content-Length: 0` or a lone last "
     "chunk too: no coding is empty, even an empty gzip body has its header and check), or that goes "
     "on after its end; a coding other than gzip and deflate, the ones asked for; a "
     "transfer coding other than chunked; chunks beside a Content-Length, refused as the headers end, "
     "nothing of the body taken: \"Data corrupted: both Transfer-Encoding and Content-Length frame the "
     "body\"), a Content-Length that is no decimal number or not one "
     "number (\"10, 12\", two that differ), and answer headers past libcurl's bounds (a line of 100 "
     "KiB, 300 KiB in all, 1xx answers included) give 399 with `errorString` \"Data corrupted: "
     "REASON\". The trailers of a chunked body are not headers of the answer.\n- A body without a "
     "length ends with its connection, as HTTP/1.1 has it, over TLS too when the server ends the "
     "connection without TLS's close (close_notify), as curl takes it: only a content coding tells "
     "such a body cut.\n- An upload's answer is dropped as it comes, at most 128 MiB of it (more gives "
     "299 \"body too large: more than 134217728 bytes\").\n\n*The task's own numbers*\n\n- -1: the "
     "file could not be opened (\"not a regular file\" among the reasons), or a running download of "
     "another task, or of another run, writes it (only `error`, no `finished`; see `download`).\n- -2: "
     "the finished download could not replace its target (`errorString` \"rename file error: …\", "
     "\"Permission denied\" for another user's file there).\n- -3: the temporary file could not take "
     "the data (\"write file error: …\": \"write file error: No space left on device\" on a full disk, "
     "\"write file error: File too large\" past the file size limit, `ulimit -f`).\n\n*Requests that "
     "take headers and a method*\n\n- A download or an upload sends no header nor method of the "
     "script's (an upload names its file's type in Content-Type). An image source map ({uri, method, "
     "headers, body}: `method` a text, taken in upper case, GET where there is none; `headers` a map "
     "of names to texts) and a window's style sheet map (`setStyleSheet`, `createWindow`) do, and "
     "their loads fail with the numbers above.\n- Each header name and the method must be a token of "
     "HTTP (letters, digits and ``!#$%&'*+-.^_`|~``), and a header value must hold no CR, LF or NUL: "
     "anything else is refused before anything is sent, and the load fails with 302 and `errorString` "
     "\"invalid header name \"NAME\"\", \"invalid value of header \"NAME\": it holds CR, LF or NUL\" "
     "or \"invalid method \"METHOD\": a token is required\". A web socket's `options.headers` follow "
     "the same rule (SCRIPTING.md).\n- The framing of a request is the runtime's own: a `Content-Length` "
     "or `Transfer-Encoding` among the script's headers (an image source's, a style sheet's, a web "
     "socket's) is dropped, not sent; a body goes out with a Content-Length of its own, a request "
     "without a body with neither.\n- A URL that holds a control character (U+0000 to U+001F, U+007F) "
     "is refused before anything is sent: Qt's tolerant reading of URLs would drop it or read past it "
     "and fetch another URL than the one given (\"http://127.0.0.1\\u0000INJ: 1:8080/p\" from "
     "127.0.0.1:8080). So it is for a download's or an upload's `url`, an image source's or a style "
     "sheet's `uri`, a `file_server` (`updateUrlVars`) the whiteboard uploads to and loads from, and "
     "the Location of a redirect: 301 with `errorString` \"invalid URL: REASON\", "
     "REASON Qt's, each control character in it written as `\\uXXXX` (\"invalid URL: Invalid hostname "
     "(character '\\u0000' not permitted)\"); a Location with a NUL libcurl refuses itself (399, "
     "\"Data corrupted: Nul byte in header\"). A web socket's URL is read strictly and refused the same "
     "way (SCRIPTING.md). Other characters are read as before (a blank in a path is sent as %20)."},
    {"RNFileManager", "device:extract_events",
     "every body holds `event` and `taskId` (number).\n\n- `progress`: `extracted`, `total` (numbers of "
     "items); coalesced: the first at once, then at most one every 100 ms, and the last count (`extracted` "
     "equal to `total` after a whole run) before `finished`.\n- `finished`: `result` (boolean); on failure "
     "`errorString`: \"mkpath error: REASON\" (a folder that cannot be made: \"File exists\" where the "
     "output folder is a file, \"Not a directory\" where a file has the name of a folder above it or of a "
     "folder of the archive, \"No space left on device\"), "
     "\"cd error\", \"stopped\" (`stopExtract`), \"File name too long\" (items skipped for their path, "
     "the others extracted: see `extract`), \"duplicate item: PATH\", \"extract item error: CAUSE\" (the "
     "codec library's reason, or the system's for a write that failed: \"No space left on device\" on a "
     "full disk, \"File too large\" past `ulimit -f`; \"cannot start a thread: REASON\" when the system "
     "refused the archive library's decoding thread, or REASON alone for a thread the codec could not "
     "start: the run ends there, what earlier items wrote stays), \"cannot start a thread: REASON\" (the "
     "system refused the thread that runs the extractions, a process limit say: `ulimit -u`, TasksMax; "
     "REASON \"Resource temporarily unavailable\"; with the warning \"extract ID: cannot start a thread: "
     "REASON\" (W/filemgr); nothing is written, and the next extraction asks for the thread again), an "
     "output file's error text, or the damage the codec library found in the archive. What was extracted "
     "stays.\n- `error`: the archive could not be opened: `error` -1, `errorString` (the file's error "
     "text: \"not a regular file\" when the path leads to a named pipe, a device, a folder or anything "
     "else but a regular file, refused at once without reading; the damage found, \"Not supported "
     "archive\", \"Need password\", \"Not initialize\" or \"Unknown error\"; \"cannot start a thread: "
     "REASON\" for a compressed tarball, .tgz or .tar.bz2, which is unpacked as it opens on a thread of "
     "its own, with the warning \"archive open error: PATH REASON\" (W/qt)); no `finished` follows.\n\n"
     "The archive library logs through Qt's logging: its warnings come as `W/qt:` lines, not under "
     "`filemgr`. Its warning \"extract item error:\" names the output path of the item that failed, then "
     "the cause."},

    {"RNAppUtils", "module",
     "The constant `ARGUMENTS` is the program's own command line as the application keeps it (under "
     "wexa-host: the host's path alone), not the script's arguments: those are `wexa.args`."},
    {"RNAppUtils", "method:encrypt",
     "`data` (text), `key` (text: a pass phrase; its UTF-8 bytes up to the first NUL). The callback gets "
     "`data` encrypted with AES-256-GCM under a key made from `key` by PBKDF2-HMAC-SHA256 (10000 rounds, a "
     "random salt), as Base64 text (salt, nonce, cipher text, tag): every call gives another text."},
    {"RNAppUtils", "method:decrypt",
     "`data` (text: what `encrypt` answered), `key` (text, as for `encrypt`). The callback gets the plain "
     "text (up to its first NUL). A wrong key or an altered text answers \"\", as an empty plain text "
     "does: to tell them apart, encrypt texts that are never empty (a fixed prefix, say)."},
    {"RNAppUtils", "method:requestVars",
     "takes and answers nothing: from now on the application variables go out on `RNAppUtilsUpdateVars`, "
     "at once those held (when there are any)."},
    {"RNAppUtils", "device:RNAppUtilsUpdateVars",
     "the body is a map of application variables (name: value), after `requestVars`: all of them once, "
     "then the keys of each later merge. They come from the runtime's profile, and from `ZUDMqtt` after a "
     "login: `session` (text), `userid` (text)."},

    {"ZUDMqtt", "method:updateMessage",
     "`type`, `target` (texts: the conversation), `msgid` (number: the stored message), `data` (map, every "
     "key optional: `title`, `content`, `extra` (texts), each replacing the stored one; other keys are "
     "ignored). The callback gets no value."},

    {"RNProcessManager", "method:startProcess",
     "starts `program` with `arguments` as a child of the application and reports on `procStarted`, "
     "`procError` and `procFinished`. `procId` (number: the script's own name for the process, in its "
     "events), `program` (text: a path, or a name looked up in PATH), `arguments` (list of texts, handed "
     "to the program as they are; no shell reads them). The callback gets the child's process id as text "
     "once the start was asked for, also for a program that does not exist (the id of the child that "
     "failed to run it): the id says nothing of success. The events do: `procStarted` when the program "
     "runs, `procError` with `error` 0 when it could not be started.\n\n*Input and output*\n\n- Its "
     "standard input is a pipe that nothing writes and nobody closes: a program that reads its standard "
     "input waits there until the end of the run stops it (start such a program as `sh -c \"PROGRAM < "
     "/dev/null\"` to give it an empty input).\n- Its standard output and error are read and dropped: to "
     "keep them, have a shell send them to a file (`sh -c \"PROGRAM > FILE 2>&1\"`).\n- Beyond its standard "
     "three it gets only the descriptors the host was given (`3> FILE` in the shell that starts the host), "
     "none of the host's own: its files, its sockets, a running transfer's connection.\n\n*Failures*\n\n- A "
     "start the system refuses here (for want of descriptors or of processes, whichever call ran out: "
     "Qt's pipes, its fork) also logs a warning `W/procmgr: start error: PROGRAM: REASON`, REASON being "
     "Qt's text of the system's reason, for example \"Too many open files\" or \"Resource error (fork "
     "failure): Resource temporarily unavailable\".\n- A program that does not exist or cannot be run "
     "logs nothing, and only `procError` tells.\n\n*Signals*\n\n- The program starts as a program started "
     "from a shell does: with no signal blocked and SIGPIPE and SIGXFSZ at their default actions (the "
     "host blocks the signals that end a run and ignores those two; a blocked or ignored signal would "
     "stay so through the program's exec).\n- A signal the host was itself started with ignored (SIGHUP "
     "under `nohup`) stays ignored.\n\n*What it leaves, and its end*\n\n- The program runs in a process "
     "group of its own (its process id), and the application is the subreaper of what descends from it: "
     "what the program leaves when it ends becomes the application's child, not init's, and is reaped by "
     "it as soon as it ends, whatever its group or session (a daemon that left the session, a detached "
     "program, once they end), while the run goes on; the application holds nothing per process for "
     "that.\n- Its `procFinished` comes whatever SIGCHLD handler a library sets later: Qt reaps the "
     "program in a SIGCHLD handler of its own, and the host's handler calls every handler it was ever set "
     "over, Qt's among them, in the order they came.\n- A library that sets SIGCHLD to SIG_IGN is the "
     "exception: while SIG_IGN is in place, the kernel itself reaps each program that ends, before Qt "
     "can, and that program's end is never reported (no `procFinished`); the end of the run then waits "
     "for it until a signal or `--timeout` forces the end (exit code 125 where the script asked for 0). "
     "The host puts its handler back over SIG_IGN within a second, for the programs that end after that.\n"
     "\n*The run's end*\n\n- The end of the run stops what descends from the application in its session "
     "and comes from the programs: the members of their groups, what they left in other groups, group "
     "leaders among them (a `timeout`, a shell's job under `set -m`), and what descends from those, also "
     "once the program itself has ended (SIGTERM, then SIGKILL 2 seconds later to what is left; the end "
     "waits that long at most).\n- What left the session on purpose (a child the program started with "
     "`setsid`, a daemon) runs on.\n- The end of a run that the host forces stops every process of the "
     "host's session that descends from it the same way."},
    {"RNProcessManager", "method:killProcess",
     "`procId` (number): kills that program at once (SIGKILL), without an event; an id not in use is "
     "ignored. Only the program itself: what it started runs on until the end of the run stops it."},
    {"RNProcessManager", "method:startDetached",
     "`program`, `arguments` as for `startProcess`. The callback gets true when the program started (it "
     "runs on alone, in a session of its own: the end of the run does not stop it, nor does a forced end), "
     "false when it could not be started. Like `startProcess`'s programs, it starts with no signal blocked "
     "and SIGPIPE and SIGXFSZ at their default actions. When the system refuses the start (the report "
     "pipe, the fork, or the second fork that makes the program's process), the log has a warning "
     "`W/procmgr: start error: PROGRAM: CALL: REASON`, CALL being `pipe` or `fork` and REASON the system's "
     "reason (for example \"Too many open files\", \"Resource temporarily unavailable\"); a program that "
     "does not exist or cannot be run logs nothing, and only the answer false tells. It shares the host's standard input, output and error (and the descriptors the host was "
     "given, none of the host's own, as for `startProcess`): what it writes there comes among the host's "
     "own lines."},
    {"RNProcessManager", "method:startElevated", "as `startDetached` (no elevation on this system)."},
    {"RNProcessManager", "emit:procStarted", "`procId` (number)."},
    {"RNProcessManager", "emit:procError",
     "`procId` (number), `error` (number, QProcess::ProcessError: 0 failed to start, 1 crashed, 2 timed "
     "out, 3 write error, 4 read error, 5 unknown)."},
    {"RNProcessManager", "emit:procFinished",
     "`procId` (number), `exitCode` (number), `exitStatus` (number, QProcess::ExitStatus: 0 normal exit, 1 "
     "crash exit)."},

    {"RNLocalServerManager", "device:server_events",
     "`new_connection`: `event`, `serverId` (number), `socketId` (number: the id of the new socket in "
     "`RNLocalSocketManager`)."},
    {"RNLocalSocketManager", "device:socket_events",
     "every body holds `event` and `socketId` (number).\n\n"
     "- `connected`, `disconnected`: no other keys.\n"
     "- `data`: `data` (ArrayBuffer: one packet's payload).\n"
     "- `error`: `error` (number, QLocalSocket::LocalSocketError: 0 connection refused, 1 peer closed, 2 "
     "server not found, 3 access denied, 4 resource error (also: too much unsent data), 5 time-out, 6 "
     "packet too large (the connection is closed), 7 connection error, 10 unsupported operation, 19 "
     "operation error, -1 unknown). The log's warning \"socket error: %d: %d\" carries the socket id, then "
     "this number."},

    {"ZUDMqtt", "module",
     "The message store (each client's SQLite file) logs through Qt's logging: its warnings come as "
     "`W/qt:` lines; the clients' own come as `W/mqttcli:`.\n\n"
     "A client files messages only while its store is open: the shared client's (reference 1), from its "
     "login on (the command {cmd: \"login\", session, userid} it gets on \"/\"; the store is "
     "`users/USERID/msg.db` in the data folder); the clients of `createClient` file nothing. On a client "
     "without an open store the store's calls (`getMessages`, `clearMessages` and the others) change nothing "
     "and answer 0 or an empty list; each callback is still called. A client "
     "gets only what it is subscribed to, and the shared client subscribes to nothing by itself: subscribe "
     "it to \"/\" (the login command) and \"/im/#\" (the conversations) once it is connected, as "
     "`examples/chat.js` does; without them no `logined` event comes and nothing is filed, and nothing "
     "says so. After each login the shared client publishes `{\"cmd\":\"fetch\",\"uid\":\"UID\"}` on \"/\" "
     "(QoS 0, not retained), UID being the `uid` of the last message filed in its store (\"\" when none), "
     "JSON-escaped: the server's cue to send what came after it. A client subscribed to \"/\" hears it "
     "back, as a `message` event on \"/\" with `msgid` 0.\n\n"
     "It files a "
     "message that comes with QoS 1 or 2 on a topic `/im/TYPE/TARGET` (TYPE and TARGET name the "
     "conversation, letter case and `_` included: `/im/user/42` and `/im/USER/42`, `/im/a_b/c` and "
     "`/im/a/b_c` are four conversations, each with its own messages; they are made of ASCII letters, digits "
     "and `_`: with any other character the message is not filed (`create table error:`); a topic below "
     "it, `/im/TYPE/TARGET/…`, or with more before `/im` (`x/im/TYPE/TARGET`) "
     "files into the same messages but is listed by `getConversations` as a conversation of its own, which "
     "`clearUnread` and `removeConversation` do not reach, though the messages `removeConversation` and "
     "`clearMessages` delete are theirs too) whose payload is a JSON map (compressed with gzip "
     "after a leading `z`, or plain) holding:\n\n"
     "- `uid` (text, 1 to 100 characters; a number is refused): the message's own name, unique in its "
     "conversation: a second message with the same `uid` is refused;\n"
     "- `type` (text, 1 to 100 characters; a number is refused): the kind of message (\"text\", say);\n"
     "- `ts` (a whole number, not 0; a text such as \"1000\", a boolean or a number with a fraction is "
     "refused): when it was sent, as the sender counts time;\n"
     "- `snduid` (a whole number within the 32-bit integers; a text such as \"7\", a boolean or a number "
     "with a fraction such as 7.5 is refused): the sender;\n"
     "- `title`, `content`, `extra` (texts, each optional; \"\" when left out).\n\n"
     "Other keys are not kept. `{uid: \"m1\", type: \"text\", ts: Date.now(), snduid: 42, content: "
     "\"hello\"}`, published as JSON with QoS 1 on `/im/user/42`, is filed in the conversation of type "
     "\"user\" and target \"42\" (`getMessages(1, \"user\", \"42\", 0, 10, fn)` reads it back). On "
     "`/im/sys/group` each sender keeps only its latest message. A message with QoS 1 or 2 reaches the "
     "scripts only once filed: one that is not (no store open, another topic, a payload without one of "
     "the four keys or with a value of another kind or out of bounds, a `uid` already filed) sends no "
     "`message` event; a payload at fault is named by the store's warning (\"no message timestamp\", "
     "\"invalid message uid:\", \"insert table error: … UNIQUE constraint failed …\"). A message with QoS "
     "0 is never filed, and always sent on (`msgid` 0).\n\n"
     "A message with QoS 1 or 2 is acknowledged to the broker only once the store holds it (its `message` "
     "event goes out then too), or holds one with its `uid` already, or when it is not to be filed (as "
     "above). Two programs of the user on one store (a second start) each file what they hear: a message "
     "both hear is filed once, by the first of them, and reported by that one alone (the other finds its "
     "`uid` filed: `insert table error: … UNIQUE constraint failed …`). A write takes the store's write lock "
     "as it begins and waits for the other program's write 5 s at most, its script thread held meanwhile. "
     "Past that (the store's warning `begin transaction error: … database is locked`, then the client's "
     "`W/mqttcli: message store busy: message on TOPIC kept for a later try, not acknowledged`), or on a full "
     "disk, the message is neither acknowledged nor reported: the client keeps it, and those that come after "
     "it, and files them in order once the store takes them, trying after half a second, then twice as late "
     "each time up to 8 s, waiting 0.1 s at most at each try; then they are reported and acknowledged. One "
     "still kept when its client is deleted or its program ends stays unacknowledged: a broker that keeps "
     "the session (`clean` false) sends it again, and the next login's fetch asks for what came after the "
     "last message filed. `removeConversation` and `clearMessages` are one write each, waiting likewise: past "
     "the wait they change nothing (`begin transaction error:`).\n\n"
     "A store that an earlier version wrote kept the messages of conversations whose names differ only in "
     "letter case or in where `_` falls (`/im/a_b/c` and `/im/a/b_c`) in one table, and nothing there tells "
     "whose each message is. Its first open gives each conversation its own: each of those keeps every "
     "message they shared, with the same `msgid`s (its list is what it was), a later message with one of "
     "their `uid`s is refused in either, and what comes after goes to its own conversation alone. Every "
     "other conversation keeps its messages as they were. A second program that logs in to the same store "
     "while the first does this waits for it, its script thread held meanwhile (10 s at most), and gets the "
     "store as the first left it. When that cannot be done (the store's warning "
     "names the step, as `copy table error:`, or `begin transaction error: … database is locked` after "
     "those 10 s, and the client's `open mqtt database error:` follows), the "
     "file stays as it was and the store is not opened: nothing is filed nor read until a later login opens "
     "it."},
    {"ZUDMqtt", "method:clearMessages",
     "`type`, `target` (texts: the conversation). Deletes every message filed under that type and target "
     "(those of `/im/TYPE/TARGET/…` and `x/im/TYPE/TARGET` too) and sets the unread count of "
     "`/im/TYPE/TARGET` to 0. The conversation stays listed, its last message as it was; the next message "
     "filed there gets `msgid` 1. A delete that fails (`delete table error: \"TABLE\"`, also for a "
     "conversation that never had a message) still clears the unread count. The callback gets no value."},
    {"ZUDMqtt", "method:clearPassword",
     "does nothing, for any `clientRef`: the credentials are in the options given to `createClient` or "
     "`sharedConnect`, and stay there."},
    {"ZUDMqtt", "method:clearUnread",
     "`type`, `target` (texts): sets the unread count of the conversation of `/im/TYPE/TARGET` to 0 (not of "
     "the other topics filed with it); its messages stay. The callback gets no value."},
    {"ZUDMqtt", "method:getUnreadCount",
     "`types` (list: the conversation kinds, each entry by its text form). The callback gets the sum of "
     "the unread counts of the listed conversations of those kinds (a removed one counts nothing): a "
     "number, 0 for an empty list."},
    {"ZUDMqtt", "method:puback",
     "`mid` (number) is not used: the client acknowledges each QoS 1 or 2 message itself, once its store "
     "holds it (or holds its `uid` already), or at once when it is not to be filed (no store open, another "
     "topic, a payload the store refuses); one the store cannot take now stays unacknowledged until it does "
     "(see the module's notes). A `clientRef` that names no client logs "
     "`W/mqtt: puback invalid client: REF`."},
    {"ZUDMqtt", "method:removeConversation",
     "`type`, `target` (texts). The conversation of `/im/TYPE/TARGET` leaves `getConversations` and "
     "`getUnreadCount` with its messages: every message filed under that type and target is deleted, as "
     "`clearMessages` deletes them (those of the other topics filed with it too), and its unread count is "
     "0. A new message there begins it again with that message alone (unread 1, `msgid` 1; its `uid` may "
     "be one of those removed). A conversation the store does not have changes nothing; when its messages "
     "cannot be deleted (`delete table error:`) it stays listed as it was. The callback gets no value."},
    {"ZUDMqtt", "method:removeMessage",
     "`type`, `target` (texts: the conversation), `msgid` (number, as `getMessages` gives it): deletes that "
     "message; the conversation's last message and unread count stay as they were, and a `msgid` that "
     "names no message changes nothing. When it was the newest, the next message filed there gets its "
     "`msgid` again. The callback gets no value."},
    {"ZUDMqtt", "method:getMessages",
     "`type`, `target` (texts: the conversation), `offset`, `count` (numbers). The callback gets a list of "
     "at most `count` maps, the last filed first, skipping `offset`: `msgid` (number: the row number "
     "`updateMessage` and `removeMessage` take), `uid`, `type`, `title`, `content`, `extra` (texts, as the "
     "payload gave them), `senduserid` (number: the payload's `snduid`), `senttime` (number: its `ts`)."},
    {"ZUDMqtt", "method:getConversations",
     "`types` (list of texts: the conversation kinds, TYPE of `/im/TYPE/TARGET`). The callback gets one "
     "map per conversation of those kinds, the latest `ts` first: `type`, `target` (texts), `title` "
     "(always \"\"), `lastuid` (number: the last sender's `snduid`), `msgtype`, `lastttl`, `lastmsg` "
     "(texts: the last message's `type`, `title`, `content`), `senttime` (number: its `ts`), `unread` "
     "(number)."},
    {"ZUDMqtt", "method:createClient",
     "`options` is a map over the client's defaults: `host` (text), `port` (number), `tls` (boolean), "
     "`keepalive` (number, seconds), `clientId` (text), `clean` (boolean: a clean session), `auth` "
     "(boolean) with `user` and `pass` (texts), `will` (boolean) with `willtopic`, `willMsg` (texts), "
     "`willQos` (number), `willRetainFlag` (boolean). Resolves to the new client's reference (a number); "
     "the client reports on `mqtt_events`."},
    {"ZUDMqtt", "method:sharedConnect",
     "`options` as for `createClient`, for the shared client (reference 1), which connects at once; "
     "`password` is not used."},
    {"ZUDMqtt", "method:getSharedState",
     "the callback gets 0 (not connected), 2 (connected) or 4 (logged in)."},
    {"ZUDMqtt", "device:mqtt_events",
     "every body holds `event`, `clientRef` (number) and `message`.\n\n"
     "- `connect`: `message` \"connected\".\n"
     "- `logined`: `message` \"Logined\".\n"
     "- `closed`: `message` \"closed\".\n"
     "- `error`: `message` {error: number, desc: text}.\n"
     "- `message`: `message` {topic (text, as the sender wrote it: a leading U+FEFF is kept), msgid (number, 0 for QoS 0), data (ArrayBuffer), qos, retain, mid, "
     "uid}."},

    {nullptr, nullptr, nullptr},
};

} // namespace

// The table consists of literals and null pointers, so it is ready before any code runs and lives
// until the process ends: callers may keep the pointer or the texts it leads to, and must not free
// them. The texts hold characters beyond ASCII, such as the dash in "0–100", so a reader has to
// decode them in this source's encoding instead of byte by byte. Defining the function by its
// qualified name makes the compiler check it against the header's declaration; a changed signature
// fails here and does not quietly become a second function.
const WEXAHostReference::Note *WEXAHostReference::notes()
{
    // The array turns into a pointer to its first entry and its length is lost, so a caller steps
    // from the RCTQAbstractButtonManager entry onward while the entry's module is not null. The
    // test must come before the item or the text is read, since both are null in the closing
    // entry. The array's name is local to this source, which makes this return its way out to
    // other code.
    return Notes;
}
