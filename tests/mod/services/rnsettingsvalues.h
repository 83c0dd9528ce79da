// Values of settings files as bytes, for the tests that compare what the
// module's INI format reads and writes with Qt's own.

#ifndef RNSETTINGSVALUES_H
#define RNSETTINGSVALUES_H

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QSettings>
#include <QtCore/QVariant>

namespace RNSettingsValues {

// A value as QDataStream streams it at version: equal values, NaN and
// invalid ones too, give equal bytes.
inline QByteArray streamed(const QVariant &value, QDataStream::Version version = QDataStream::Qt_DefaultCompiledVersion)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << value;
    return bytes;
}

// Every key of a settings file and its value, as one text to compare.
inline QByteArray describe(const QSettings::SettingsMap &map)
{
    QByteArray out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out += it.key().toUtf8().toPercentEncoding() + " = " + streamed(it.value()).toHex() + '\n';
    return out;
}

// bytes as an INI value's text: every byte escaped ("\xNN"), so that no
// escape runs on into the next.
inline QByteArray escaped(const QByteArray &bytes)
{
    QByteArray text;
    for (const char c : bytes)
        text += "\\x" + QByteArray::number(uchar(c), 16);
    return text;
}

} // namespace RNSettingsValues

#endif // RNSETTINGSVALUES_H
