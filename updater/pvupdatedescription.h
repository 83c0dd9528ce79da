#ifndef PVUPDATEDESCRIPTION_H
#define PVUPDATEDESCRIPTION_H

#include <QtGui/QTextDocument>

class QTextEdit;

// The text of the update dialog's description box: the offered version and
// its description, bounded so that the box lays it out at once whatever the
// document holds. Qt lays text out on the GUI thread in time growing with
// its length and number of paragraphs, and with the square of a paragraph
// that has nowhere to break. A description in HTML small and simple enough
// is shown as rich text, any other as the plain text it is; either is cut
// after MaxCharacters characters or MaxLines paragraphs with a closing "…",
// and a paragraph longer than MaxLineLength is broken, at a space where it
// has one. Nothing the description names is loaded: a downloaded document
// has no business reading local files. Thread: the GUI thread.
class PvDescriptionDocument : public QTextDocument
{
    Q_OBJECT
public:
    static constexpr int MaxCharacters = 16 * 1024;
    static constexpr int MaxLines = 500;
    static constexpr int MaxLineLength = 4000;
    // What may be shown as rich text: Qt's HTML reader needs time growing
    // with the number of elements and with the square of their nesting.
    static constexpr int MaxRichLength = 64 * 1024;
    static constexpr int MaxRichElements = 500;
    static constexpr int MaxRichNesting = 32;

    explicit PvDescriptionDocument(QObject *parent = nullptr);

    // Shows version and description in edit, in a new document of this
    // kind owned by edit; one that edit showed before is deleted.
    static void show(QTextEdit *edit, const QString &version, const QString &description);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

#endif // PVUPDATEDESCRIPTION_H
