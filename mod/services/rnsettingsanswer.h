#ifndef RNSETTINGSANSWER_H
#define RNSETTINGSANSWER_H

#include <QtCore/QVariant>

// What a settings read answers for a value of the file, and whether a value
// a script writes is that answer given back: then the write stores the
// value as the file held it, in its own form, and not the script's (a size
// another program wrote and a script gave back unchanged stays "@Size(w
// h)", which that program reads, where the script's map would not). Every
// function may be called on any thread; RNSettings calls them on the
// script thread.
namespace RNSettingsAnswer {

// The value a read answers for stored, a value of the file as the INI
// format read it (or one this run wrote): in the forms scripts hold, the
// same within lists and maps:
//   QSize, QSizeF       {width, height}
//   QPoint, QPointF     {x, y}
//   QRect, QRectF       {x, y, width, height, left, right, top, bottom}
//   QDate               a date and time at midnight UTC of that day
//   QTime               a date and time of 1 April 1971 at that local time
//   QChar               a text
//   QLocale             its name, a text ("fr_CA")
//   QVariantHash        a map
//   a KeptValue         its value so given (a pattern: its text)
// (the forms the script engine gave each of them, but a locale). Anything
// else as it is.
QVariant forScript(const QVariant &stored);
// The same in place: *value becomes the value a read answers for it.
void toScriptForm(QVariant *value);

// Whether value, from a script, is what a read answered for stored
// (forScript()) after its way through the script: a number of equal value
// whatever its type, a date and time of the same moment in any time spec, a
// list of texts as a list, null as undefined, lists and maps item by item.
bool givesBack(const QVariant &value, const QVariant &stored);

// Whether a value of type (a QMetaType id) is a number.
bool isNumber(int type);

} // namespace RNSettingsAnswer

#endif // RNSETTINGSANSWER_H
