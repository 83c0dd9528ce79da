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
// has one. Rich text is shown only when Qt lays it out in little time: tables
// of a few hundred cells nested a few deep, lists nested a few levels, a few
// images; a description beyond these is shown as its text without the
// markup. An image declared larger than MaxRichImageSize is shown at that
// size, its sides in proportion. Nothing the description names is loaded, an
// image shows Qt's mark of a missing one: a downloaded document has no
// business reading local files. Thread: the GUI thread.
class PvDescriptionDocument : public QTextDocument
{
    Q_OBJECT
public:
    static constexpr int MaxCharacters = 16 * 1024;
    static constexpr int MaxLines = 500;
    static constexpr int MaxLineLength = 4000;
    // What may be shown as rich text: Qt's HTML reader needs time growing
    // with the number of elements (some 15 us each), with the square of
    // their nesting and with the square of the items of one list. The
    // bounds lie far past real release notes (a changelog of 200 items
    // is some 600 elements), and within 100 ms of reading and layout.
    static constexpr int MaxRichLength = 64 * 1024;
    static constexpr int MaxRichElements = 3000;
    static constexpr int MaxRichNesting = 32;
    static constexpr int MaxRichListItems = 1000;
    static constexpr int MaxRichSpan = 64;
    // What Qt reads and lays out in little time: tables in tables, and
    // their rows times columns, thrice for each table around them (some
    // 40 us a cell).
    static constexpr int MaxRichFrameNesting = 4;
    static constexpr int MaxRichCells = 1000;
    static constexpr int MaxRichListNesting = 8;
    static constexpr int MaxRichImages = 100;
    // The largest side an image is shown at.
    static constexpr int MaxRichImageSize = 1024;

    explicit PvDescriptionDocument(QObject *parent = nullptr);

    // Shows version and description in edit, in a new document of this
    // kind owned by edit; one that edit showed before is deleted.
    static void show(QTextEdit *edit, const QString &version, const QString &description);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

#endif // PVUPDATEDESCRIPTION_H
