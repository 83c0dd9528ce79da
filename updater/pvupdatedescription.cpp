#include "pvupdatedescription.h"

#include <QtCore/QVarLengthArray>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QTextEdit>

namespace {

const QChar Ellipsis(0x2026);

// Whether an element never holds others: void ones, and those the next of
// their kind closes, which a description may well leave open.
bool nestsNothing(const QStringRef &name)
{
    static const char *const names[] = {"br", "hr", "img", "input", "meta", "link", "col", "area", "base",
                                        "wbr", "param", "source", "track", "embed", "p", "li", "dt", "dd",
                                        "tr", "td", "th", "option"};
    for (const char *known : names) {
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Whether Qt's HTML reader builds html within the limits: at most
// maxElements elements, nested at most maxNesting deep. As in that reader,
// a close tag ends the innermost open element of its name with those inside
// it, and one that matches no open element is ignored.
bool withinShape(const QString &html, int maxElements, int maxNesting)
{
    QVarLengthArray<QStringRef, 64> open;
    int elements = 0;
    const int n = html.size();
    for (int i = html.indexOf(QLatin1Char('<')); i >= 0 && i + 1 < n; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        const bool closing = html.at(i + 1) == QLatin1Char('/');
        const int start = closing ? i + 2 : i + 1;
        if (start >= n || !html.at(start).isLetter())
            continue; // a comment, a declaration or a lone "<"
        int end = start;
        while (end < n && html.at(end).isLetterOrNumber())
            ++end;
        const QStringRef name = html.midRef(start, end - start);
        if (closing) {
            for (int k = open.size() - 1; k >= 0; --k) {
                if (open.at(k).compare(name, Qt::CaseInsensitive) == 0) {
                    open.resize(k);
                    break;
                }
            }
            continue;
        }
        const int close = html.indexOf(QLatin1Char('>'), end);
        if (close < 0)
            break;
        if (++elements > maxElements)
            return false;
        if (html.at(close - 1) == QLatin1Char('/') || nestsNothing(name))
            continue;
        open.append(name);
        if (open.size() > maxNesting)
            return false;
    }
    return true;
}

// Cuts document after maxCharacters characters or maxLines paragraphs,
// whichever comes first, and ends a cut document with "…".
void cutDocument(QTextDocument *document, int maxCharacters, int maxLines)
{
    int cut = document->characterCount() - 1 > maxCharacters ? maxCharacters : -1;
    if (document->blockCount() > maxLines) {
        const QTextBlock last = document->findBlockByNumber(maxLines - 1);
        const int end = last.position() + last.length() - 1;
        cut = cut < 0 ? end : qMin(cut, end);
    }
    if (cut < 0)
        return;
    if (cut > 0 && document->characterAt(cut - 1).isHighSurrogate())
        --cut;
    QTextCursor cursor(document);
    cursor.setPosition(cut);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(QString(Ellipsis));
}

// Where to break a line longer than maxLength: after its last space in the
// second half of the allowed length, else at that length, between two
// characters.
int breakPosition(const QString &line, int maxLength)
{
    for (int i = maxLength - 1; i >= maxLength / 2; --i) {
        if (line.at(i).isSpace())
            return i + 1;
    }
    return line.at(maxLength - 1).isHighSurrogate() ? maxLength - 1 : maxLength;
}

// Breaks every paragraph of document longer than maxLength into several.
void breakLongParagraphs(QTextDocument *document, int maxLength)
{
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        while (block.length() - 1 > maxLength) { // length() counts the separator
            cursor.setPosition(block.position() + breakPosition(block.text(), maxLength));
            cursor.insertBlock();
            block = cursor.block();
        }
    }
    cursor.endEditBlock();
}

} // namespace

PvDescriptionDocument::PvDescriptionDocument(QObject *parent)
    : QTextDocument(parent)
{
}

void PvDescriptionDocument::show(QTextEdit *edit, const QString &version, const QString &description)
{
    // Made and broken up before the box has it: the box lays out what it
    // is given at once, a paragraph of the whole text included.
    auto *document = new PvDescriptionDocument(edit);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(edit->font());
    // Qt's rich-text guess reads only the first line, which is the version:
    // the description alone decides whether the text is HTML.
    if (Qt::mightBeRichText(description) && description.size() <= MaxRichLength
        && withinShape(description, MaxRichElements, MaxRichNesting)) {
        document->setHtml(version.toHtmlEscaped() + QLatin1String("<br>") + description);
    } else {
        // Only what can be shown, and one more to tell that there is more.
        document->setPlainText((version + QLatin1Char('\n') + description.left(MaxCharacters)).left(MaxCharacters + 1));
    }
    cutDocument(document, MaxCharacters, MaxLines);
    breakLongParagraphs(document, MaxLineLength);
    // The box deletes a document of its own when it takes another one, but
    // not one of these.
    PvDescriptionDocument *previous = qobject_cast<PvDescriptionDocument *>(edit->document());
    edit->setDocument(document);
    delete previous;
}

QVariant PvDescriptionDocument::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type)
    Q_UNUSED(name)
    return QVariant();
}
