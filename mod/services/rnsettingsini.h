#ifndef RNSETTINGSINI_H
#define RNSETTINGSINI_H

#include <QtCore/QDataStream>
#include <QtCore/QSettings>

// The INI files of RNSettings, as a QSettings format of our own: the text is
// Qt's IniFormat byte for byte (Qt 5.15 on Unix, no codec set), read and
// written here. QSettings still locks the file ("<file>.lock"), merges what
// another writer put there meanwhile, replaces it atomically (a QSaveFile)
// and keeps its in-process cache; what the format adds is a write that
// reaches the file whole or fails with the system's reason. Qt's own writer
// hands a write cut short (a full disk, a file size limit) to QSaveFile as
// done, and QSaveFile commits the cut file.
//
// Every function may be called on any thread; the failure notes are kept
// per thread (the write's reason) or per file (a malformed read).
namespace RNSettingsIni {

// The format's number, registered on the first call (case-sensitive keys,
// as Qt's IniFormat on Unix). QSettings::IniFormat when no more formats can
// be registered.
QSettings::Format format();

// The file's text for map, as Qt's INI writer writes it: the groups (the
// keys' first parts) in sorted order, [General] first, each group's keys in
// sorted order. Qt on Unix keeps no order of a file's keys either.
QByteArray encode(const QSettings::SettingsMap &map);
// The text encode() writes for value after its key's '=': what a read of
// the file would take for a value of the file.
QByteArray encodeValue(const QVariant &value);
// A value of the file that is not read (see decode()): its bytes as the
// file holds them after the key's '=', which encode() writes back as they
// are. A read answers the key's default for it.
struct KeptText
{
    QByteArray bytes;
};
inline bool isKeptText(const QVariant &value);
// A value of the file that encode() would not write back as the file
// holds it (see decode()): its bytes as the file holds them, which
// encode() writes back as they are, and the value a read answers.
struct KeptValue
{
    QByteArray bytes;
    QVariant shown;
};
inline bool isKeptValue(const QVariant &value);

// What Qt's INI reader reads from data, into *map; false when a line is
// malformed (a section without its ']', a line without '='), the keys of
// the other lines read all the same. Three things are read otherwise: a
// byte order mark at the start is no part of the first key, a value that
// streamedValue() does not carry is not read: the key holds its text as a
// KeptText, and the key and the reason are added to *notRead ("KEY:
// REASON"), and a value that encodeValue() would not give back byte for
// byte is a KeptValue: one in which a pattern's text stands for the
// pattern, and, where its text holds an '@' or (in a file without a byte
// order mark) a byte past ASCII, one written in another form than Qt's
// writer gives it (a boolean or a number in "@Variant(...)", raw UTF-8
// text, which Qt reads as Latin-1, escapes spelt otherwise).
bool decode(const QByteArray &data, QSettings::SettingsMap *map, QStringList *notRead = nullptr);

// The value of the text of "@Variant(" (version Qt_4_0) or "@DateTime("
// (Qt_5_6): QVariant's stream as Qt reads it, with no count, size or
// nesting that bytes declare taken on trust (a count beyond what the bytes
// left can hold reads as Qt reads a stream cut short: the list, the map or
// the text empty). False, with *why, for a value that is not carried: a
// type whose reader Qt lets allocate more than the bytes hold or that holds
// more than data (a picture, a font, an easing curve, a user type), a
// value a script cannot hold (a size policy, which reaches a script as an
// empty object, a date or a date and time past a script Date's range),
// lists or maps nested deeper than 100, a date and time whose time spec
// or time zone Qt cannot write back. A pattern (QRegExp, QRegularExpression) is
// never built: its text (a QString) stands in its place, and *patternText
// tells that the value holds one.
bool streamedValue(const QByteArray &bytes, QDataStream::Version version, QVariant *value, QString *why = nullptr,
                   bool *patternText = nullptr);

// The system's reason for the last failed write on this thread ("No space
// left on device"), and empties it. Empty when the write function was not
// reached or did not fail.
QString takeWriteError();
// While one lives, the format's write on its thread fails without writing
// and without a reason: a sync that must not reach the file.
class WritesRefused
{
public:
    WritesRefused();
    ~WritesRefused();

private:
    Q_DISABLE_COPY(WritesRefused)
    bool m_was;
};

// Whether the file's last read (the absolute name QSettings uses) found a
// malformed line. QSettings drops the keys of a custom format's file that
// reads as malformed, where its INI reader keeps every line it can read:
// the format reads them all and notes the fault here instead. The format's
// write leaves such a file as it is.
bool isMalformed(const QString &absoluteName);

} // namespace RNSettingsIni

Q_DECLARE_METATYPE(RNSettingsIni::KeptText)
Q_DECLARE_METATYPE(RNSettingsIni::KeptValue)

inline bool RNSettingsIni::isKeptText(const QVariant &value)
{
    return value.userType() == qMetaTypeId<KeptText>();
}

inline bool RNSettingsIni::isKeptValue(const QVariant &value)
{
    return value.userType() == qMetaTypeId<KeptValue>();
}

#endif // RNSETTINGSINI_H
