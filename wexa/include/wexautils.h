#ifndef WEXAUTILS_H
#define WEXAUTILS_H

#include "wexaglobal.h"
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRect>
#include <QtCore/QScopedPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/qwindowdefs.h>

class QImage;
class QWidget;
class QScreen;

// ---- globals -------------------------------------------------------------
extern "C" {
WEXA_EXPORT extern int wexa_enable_debug;
WEXA_EXPORT extern int wexa_web_debug_port;
WEXA_EXPORT extern int wexa_enable_opengl;
WEXA_EXPORT extern int wexa_enable_dev_tool;
}

// ---- converters of script values ------------------------------------------
// A script number as a window coordinate or size: rounded and clamped to
// +-QWIDGETSIZE_MAX (2^24 - 1), the range Qt's widget geometry holds. A
// position plus a size, and either scaled by any screen factor, then stay
// far inside int. NaN gives 0. Every script number that becomes geometry
// goes through it where it enters.
WEXA_EXPORT int wexa_clamp_coord(double value);
// The largest view or window size the runtime lays out: each side at most
// four times the virtual desktop's, the desktop taken as at least 1920 by
// 1080. A larger one only costs memory (backing stores and cached pictures
// grow with it). GUI thread.
WEXA_EXPORT QSize wexa_max_view_size();
// A rectangle: {x, y, width, height[, unit]} or [x, y, width, height].
// hasPosition: x and y were given; hasSize: width and height were given;
// unit: 2 device-independent pixels, else pixels.
WEXA_EXPORT QRect wexa_variant_to_rect(const QVariant &value, bool *hasPosition = nullptr,
                                       bool *hasSize = nullptr, int *unit = nullptr);
// A size: {width, height[, unit]} or [width, height].
WEXA_EXPORT QSize wexa_variant_to_size(const QVariant &value, int *unit = nullptr);
WEXA_EXPORT QVariant wexa_rect_to_variant(const QRect &rect);
WEXA_EXPORT QVariant wexa_size_to_variant(const QSize &size);
WEXA_EXPORT QVariant wexa_point_to_variant(const QPoint &point);
WEXA_EXPORT QPoint wexa_variant_to_point(const QVariant &value);
// "#RGB", "#RRGGBB", "#AARRGGBB", "rgb(r,g,b)", "rgba(r,g,b,a)", a colour
// name Qt knows, or an integer 0xAARRGGBB; anything else is invalid.
WEXA_EXPORT QColor wexa_variant_to_color(const QVariant &value);
// "rgba(r,g,b,a)" with a in 0..1, as scripts read colours.
WEXA_EXPORT QString wexa_color_to_react_string(const QColor &color);
// "#AARRGGBB": QColor::setNamedColor() reads it back to the same colour.
WEXA_EXPORT QString wexa_color_to_qt_string(const QColor &color);
// A copy converted to typeId (QVariant::convert); typeId 0 keeps the value.
WEXA_EXPORT QVariant wexa_variant_to_type(const QVariant &value, int typeId);
WEXA_EXPORT QByteArray wexa_variant_to_json_str(const QVariant &value);
WEXA_EXPORT QVariant wexa_json_to_variant(const QByteArray &json);

// ---- process set-up, memory and caches -------------------------------------
extern "C" {
WEXA_EXPORT int wexa_initialize(const char *appDirUtf8);
WEXA_EXPORT void wexa_finalize();
WEXA_EXPORT void *wexa_malloc(size_t size);
WEXA_EXPORT void wexa_free(void *p);
typedef void (*wexa_clear_cache_hook)(void *context);
WEXA_EXPORT void wexa_register_clear_cache(wexa_clear_cache_hook hook, void *context);
WEXA_EXPORT void wexa_unregister_clear_cache(wexa_clear_cache_hook hook, void *context);
// Runs every registered hook (on the calling thread) and returns their number.
WEXA_EXPORT int wexa_clear_cache();
// Work in flight whose result a window shows once it is done: a document
// loaded or a page rendered on a worker thread. Each begin is matched by
// one end, after the result has been handed to its window (its signal
// posted). A picture of the windows taken as the run ends (wexa-host
// --grab) waits for it. Thread-safe.
WEXA_EXPORT void wexa_drawing_begin();
WEXA_EXPORT void wexa_drawing_end();
// How much such work is in flight now.
WEXA_EXPORT int wexa_drawings_in_flight();
// Packs data as prefix followed by its gzip (RFC 1952) form into a buffer
// from wexa_malloc; returns its length, below 1 on failure.
WEXA_EXPORT int gzipData(const char *data, int size, const char *prefix, char **out);
// Unpacks gzip or zlib data (at most 16 MiB) into a buffer from wexa_malloc;
// returns its length, below 1 on failure.
WEXA_EXPORT int ungzipData(const char *data, int size, char **out);
}

WEXA_EXPORT QString ZUDPtr2String(const void *p);
WEXA_EXPORT void *ZUDString2Ptr(const QString &text);

// ---- folders, ids and versions --------------------------------------------
// The runtime's data folder: $WEXA_DATA_DIR, else the application's
// QStandardPaths::AppDataLocation. Created on demand.
WEXA_EXPORT QDir ZUDGetAppDataDir();
WEXA_EXPORT void ZUDSetAppDataDir(const QString &path);
// A sub-folder of the data folder, created on demand.
WEXA_EXPORT QDir ZUDDataDir(const QString &name);
// The folder of one user ("users/<id>"), created on demand.
WEXA_EXPORT QDir ZUDGetUserDir(int userId);
WEXA_EXPORT QStringList ZUDGetArguments();
WEXA_EXPORT void ZUDSetArguments(const QStringList &args);
WEXA_EXPORT QString ZUDGetClientUniqueId();
WEXA_EXPORT void ZUDSetClientUniqueId(const QString &id);
WEXA_EXPORT QString ZUDGetAppVersion();
WEXA_EXPORT void ZUDSetAppVersion(const QString &version);
WEXA_EXPORT QString ZUDGetBuildTime();
// Sign of the dotted-numeric comparison of a and b; an empty or malformed
// version sorts oldest.
WEXA_EXPORT int ZUDCompareVersion(const QString &a, const QString &b);
WEXA_EXPORT qint64 ZUDSystemTimeNanos();

// ---- files ----------------------------------------------------------------
// Opens path with flags (open(2)'s: O_RDONLY, or O_WRONLY with O_CREAT and
// O_TRUNC, and O_NOFOLLOW where a link must not be followed) only when what
// is there is a regular file, and never waits doing so. A FIFO nobody writes
// would hold the opening or the reading thread for good, and a device such
// as /dev/zero never ends; a socket or a folder is no file either: each is
// refused at once. The open itself does not wait (O_NONBLOCK), and the check
// is made on the opened descriptor, so nothing swapped in between is read.
// Returns the descriptor (close-on-exec, blocking again), or -1 with *reason
// set to "not a regular file" or the system's text of the failure.
WEXA_EXPORT int wexa_open_regular(const QString &path, int flags, QString *reason = nullptr);
// The same into file (not yet open), which owns the descriptor from then on
// and closes it. mode: ReadOnly, or WriteOnly (a missing file is made;
// Truncate empties an existing one). The file keeps no name.
WEXA_EXPORT bool wexa_open_regular_file(QFile *file, const QString &path, QIODevice::OpenMode mode,
                                        QString *reason = nullptr);
// The largest file read whole into one buffer: the largest QByteArray Qt 5
// makes (its size is an int, less its header).
constexpr qint64 WexaMaxWholeFile = 2147483622;
// Reads the open file from its position to its end into *data. A file
// larger than WexaMaxWholeFile (its size taken on the descriptor, and what
// it gives counted as it is read) fails with *reason "file too large: N
// bytes or more" (N = WexaMaxWholeFile + 1); a read error fails with the
// file's error text.
WEXA_EXPORT bool wexa_read_whole(QFile *file, QByteArray *data, QString *reason = nullptr);
// Reads the whole regular file at path into *data, as wexa_open_regular
// and wexa_read_whole would together, with as few system calls as a read
// of a small file takes (open, fstat, read, close). Answers WexaReadOk, or
// with *reason: WexaReadNotOpened (see wexa_open_regular), WexaReadTooLarge
// ("file too large: N bytes or more", see wexa_read_whole) or
// WexaReadFailed (the system's text).
enum WexaReadAnswer { WexaReadOk, WexaReadNotOpened, WexaReadTooLarge, WexaReadFailed };
WEXA_EXPORT int wexa_read_regular(const QString &path, QByteArray *data, QString *reason = nullptr);
// Lower-case hex MD5 of a regular file, null when it cannot be read (*reason
// then says why; see wexa_open_regular).
WEXA_EXPORT QByteArray hbFileMd5(const QString &path, QString *reason = nullptr);
WEXA_EXPORT QByteArray hbDataMd5(const QByteArray &data);
// Copies a file or a folder tree; links are copied as links, never followed.
// Relative paths are taken from the working folder; false when it was
// removed. The copy goes on past an entry that fails and answers false at
// the end, *reason (when given) the reason of the first that failed, as
// ZUDCopyFile gives it ("File too large", "Permission denied", "not a
// regular file"...); a folder copied into itself fails "Invalid argument".
WEXA_EXPORT bool ZUDCopyRecursively(const QString &from, const QString &to, bool overwrite,
                                    QString *reason = nullptr);
// Copies the regular file at from (a link followed) to `to` as the recursive
// copy copies a file: a temporary file beside the target replaces it in one
// step, so a failed copy keeps the old one; a folder there is never
// replaced; without overwrite anything already at `to` (a link too) is kept
// and the copy fails. Copying a file onto itself fails. Anything but a
// regular file at from is refused at once (*reason: see wexa_open_regular).
WEXA_EXPORT bool ZUDCopyFile(const QString &from, const QString &to, bool overwrite, QString *reason = nullptr);
// Renames or moves the file, link or folder at from to `to`, which must be
// free: anything there (a link too, one that leads nowhere as well) is
// kept and the rename fails "File exists", as does an entry put there
// meanwhile. Across file systems a regular file is copied with its mode,
// owner (where root moves it), group, ACL and times into a new file that
// appears at `to` whole, never through a link, and the old name is then
// removed; its set-user-ID and set-group-ID bits stay, as mv keeps them,
// given after its owner and group (a group that cannot be kept fails the
// move, "Operation not permitted"); a link is made again there; a folder
// is not moved ("Invalid cross-device link"). False with *reason, the
// system's text.
WEXA_EXPORT bool wexa_rename(const QString &from, const QString &to, QString *reason = nullptr);
// Deletes a file or a folder tree; links are removed, never followed.
WEXA_EXPORT bool ZUDDeleteRecursively(const QString &path);

// ---- writing a file at a path a script gives --------------------------------
class WEXASaveFilePrivate;
// The one way a file is written at a path that a script (or the user) gives:
// the new content goes to a new file made beside the name (O_EXCL, never
// through a link, mode 0600 until whole), relative to the descriptor of the
// folder, and replaces the name in one step (renameat) at commit(). No file
// that is already there is ever opened for writing, so a link or a second
// name planted at the path never leads the data elsewhere. The folder part
// of the path is the caller's choice and is followed as the system follows
// it; the folder is opened once, and every later step is taken relative to
// it.
//
// What stands at the name when the file is replaced decides (at open(),
// again at commit()), by the one rule of the writers (wexareplacerule.h):
// - nothing: the new file is put there, never over an entry made there
//   meanwhile; it is made as any program's new file is (mode 0666, less
//   the umask or as the folder's default ACL says);
// - a regular file of the running user's own: replaced by a new file that
//   takes of what the old one carries beside its bytes what an edit in
//   place would keep, and nothing else (not its set-ID bits nor its other
//   extended attributes): its permission bits (as QSaveFile keeps them), its
//   group, its owner (where root replaces it) and its ACL, or none; a group
//   the user may not give (one the user is no member of) refuses the
//   replacement at commit() with "Operation not permitted". One that its
//   owner may not write is refused at open() with "Permission denied", as
//   QSaveFile refuses it;
// - another user's file or entry (whatever its mode or its names): never
//   written nor replaced, "Permission denied"; a folder: "Is a directory";
//   a device, FIFO or socket that is not written into (see the options):
//   "not a regular file";
// - a link: see the options; another user's link (neither the user's nor
//   the folder owner's) is neither followed nor replaced: "Permission
//   denied".
// A folder that takes no new entries refuses the write ("Permission
// denied"): nothing is ever written in place. A write that fails or is
// dropped leaves the old file as it was and removes its new file, and so
// does a forced end of the process: the new file's name is recorded for
// wexa_remove_temp_files() (wexatempfiles.h) until commit() or cancel().
// Where the name is free at open(), the new file has no name at all until commit() links it there (O_TMPFILE, where
// the file system and /proc allow): nothing to remove.
//
// A new file with a name (a download's .pvd, or one made for a name that
// held an entry at open()) is the user's alone (0600) until commit(); if
// it then takes a free name, it gets the mode a plain open with 0666 gives
// there at that moment: 0666 less the umask, or as the folder's default
// ACL says.
//
// Used on one thread at a time; the object owns the folder's descriptor
// and the new file until commit() or its destruction.
class WEXA_EXPORT WEXASaveFile
{
public:
    enum Option {
        // The writers that wrote where a link points (writeFile, the
        // pictures): a link at the last name is followed (up to 40 links)
        // only when it is the running user's or the folder owner's, the
        // kernel's rule for links in sticky folders; anyone else's link
        // refuses the write ("Permission denied"). A link found there only
        // at commit() is replaced as a name. Without it, a link at the name
        // that the rule lets be is replaced as a name, never followed
        // (copies, downloads); the system's rule for sticky folders then
        // decides whether it can be.
        // A device (/dev/null), the user's own FIFO, or a link of /proc
        // that the kernel resolves itself (/dev/stdout) is no place for a
        // new file: the data is written into what it leads to, as Node
        // writes there (opened for writing, never made nor emptied); a
        // FIFO nobody reads fails at once ("No such device or address").
        // A name of one of this process's own descriptors (/dev/stdout,
        // /dev/fd/N, /proc/self/fd/N) is written through that descriptor,
        // at the offset the process writes at (its standard output sent
        // to a log by ">"); another process's descriptor of a regular
        // file is written after what the file holds.
        FollowOwnLinks = 0x1,
        // Nothing that is at the name is replaced: open() and commit() fail
        // with "File exists".
        NoReplace = 0x2,
        // Before the new file replaces an entry at the name, commit() waits
        // until its data is on the disk (fdatasync): after a crash the name
        // holds the old or the new content whole. A new name is not waited
        // for: a crash may lose the file or leave it empty, as it may any
        // program's new file. Without it the system writes the data back in
        // its own time (a copy of many files).
        SyncToDisk = 0x4,
        // Without FollowOwnLinks (copies): a device, the user's own FIFO
        // and a link that leads to an entry of /proc (/dev/stdout) are
        // written into as FollowOwnLinks writes into them; any other link
        // that the rule lets be is replaced as a name.
        WriteIntoStreams = 0x8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    WEXASaveFile();
    // Not committed: the new file is removed (see setAutoRemove).
    ~WEXASaveFile();

    // The new file is named after the name with suffix (a download's
    // ".pvd") instead of a hidden temporary name (".NAME.XXXXXX"). The
    // writer holds it (a lock of its descriptor's, which any end of the
    // process lets go) until commit() or cancel(), and commit() puts only
    // that file in place. An entry already there is removed first only when
    // it is a regular file of the user's own with no other name that no
    // writer holds (left by an earlier write); a held one fails open() with
    // "in use by another running download" (in this process or another);
    // anything else there is never written nor removed: a link, a second
    // name of a file or another user's entry give "Permission denied", a
    // FIFO, device, socket or folder "not a regular file". Before open().
    void setTemporarySuffix(const QByteArray &suffix);
    // Whether a new file that was not committed is removed when the object
    // goes (default true). Before or after open().
    void setAutoRemove(bool remove);
    // The mode (07777 at most) the file gets at commit() instead of the
    // kept or the new file's one: a copy takes its source's permission
    // bits, a rename across file systems its set-ID bits too (given after
    // the owner and the group).
    void setMode(uint mode);

    // Opens the folder of path (relative: from the working folder) and
    // makes the new file there. False with *reason (the system's text, or
    // "not a regular file") when the name may not be written.
    bool open(const QString &path, Options options = Options(), QString *reason = nullptr);
    // The same with the folder given as a descriptor, which the caller
    // keeps open until commit() or cancel() (a link that FollowOwnLinks
    // follows leads to a folder opened here), and name one entry of it.
    bool openAt(int folderFd, const QByteArray &name, Options options = Options(), QString *reason = nullptr);
    // The new file, open write-only and unbuffered; null before open().
    QFile *file() const;
    // Writes size bytes of data to the new file: false with *reason, the
    // system's text ("No space left on device"), when they could not all
    // be written; commit() then fails with it too. QFile's write() takes
    // a part written before the failure as success without an error.
    bool write(const char *data, qint64 size, QString *reason = nullptr);
    bool write(const QByteArray &data, QString *reason = nullptr)
    {
        return write(data.constData(), data.size(), reason);
    }
    // The new file's name (empty while it has none) and the name it
    // replaces, in the folder.
    QByteArray temporaryName() const;
    QByteArray name() const;

    // Puts the new file at the name in one step. False with
    // *reason when the name may not be replaced now (see above) or the
    // rename fails; the new file then stays until the object goes.
    bool commit(QString *reason = nullptr);
    // Drops the new file: closed and removed (when it is still the one
    // made). Nothing at the name changes. False when it could not be
    // removed.
    bool cancel();

private:
    Q_DISABLE_COPY(WEXASaveFile)
    friend bool wexa_save_image(const QImage &, const QString &, const char *, int, QString *);
    QScopedPointer<WEXASaveFilePrivate> d;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(WEXASaveFile::Options)

// Saves image at path through WEXASaveFile (links as FollowOwnLinks) with
// QImageWriter: format as Qt's image formats name it, the path's suffix
// when empty; quality -1 the format's default, else 0 to 100. False with
// *reason when the file may not be written or the picture not encoded; the
// old file is then as it was.
WEXA_EXPORT bool wexa_save_image(const QImage &image, const QString &path, const char *format = nullptr,
                                 int quality = -1, QString *reason = nullptr);
// Local files among urls whose names match one of the wildcard filters.
WEXA_EXPORT QStringList ZUDDropUrlToFileName(const QList<QUrl> &urls, const QStringList &filters);

// ---- encryption (AES-256-GCM, key from PBKDF2-HMAC-SHA256) ----------------
// Output: salt(16) | nonce(12) | cipher text | tag(16). A wrong key or an
// altered text decrypts to an empty result.
WEXA_EXPORT QByteArray hbAesEncryptBin(const QByteArray &data, const char *key);
WEXA_EXPORT QByteArray hbAesDecryptBin(const QByteArray &data, const char *key, bool flag);
// Base64 around the binary forms; decrypted text ends at its first zero byte.
WEXA_EXPORT QString hbAesEncryptStr(const QString &text, const char *key);
WEXA_EXPORT QString hbAesDecryptStr(const QString &text, const char *key, bool flag);

// ---- screens and windows ---------------------------------------------------
WEXA_EXPORT QScreen *ZUDGetWidgetScreen(QWidget *widget);
// Test hook: makes ZUDGetWidgetScreen answer null.
WEXA_EXPORT void ZUDSetNoScreenForTest(bool on);
WEXA_EXPORT double ZUDGetScaleFactorForDpi(int dpi);
WEXA_EXPORT double ZUDDeviceScaleFactor(QScreen *screen);
WEXA_EXPORT void ZUDSetForegroundWindow(WId id);
WEXA_EXPORT bool ZUDCheckOpenGLShader();
WEXA_EXPORT void ZUDMacSetWidgetTopMost(QWidget *widget);
WEXA_EXPORT void ZUDShowProcessWindow(long long pid, bool show);
WEXA_EXPORT void ZUDMacShowDock(bool show);

#endif // WEXAUTILS_H
