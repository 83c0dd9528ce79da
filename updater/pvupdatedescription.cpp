#include "pvupdatedescription.h"

#include <QtCore/QVarLengthArray>
#include <QtCore/QVector>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtWidgets/QTextEdit>

#include <cmath>
#include <limits>

namespace {

const QChar Ellipsis(0x2026);

bool isOneOf(const QStringRef &name, std::initializer_list<const char *> names)
{
    for (const char *known : names) {
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Whether an element never holds others: void ones, and those the next of
// their kind closes, which a description may well leave open.
bool nestsNothing(const QStringRef &name)
{
    return isOneOf(name, {"br", "hr", "img", "input", "meta", "link", "col", "area", "base", "wbr", "param", "source",
                          "track", "embed", "p", "li", "dt", "dd", "tr", "td", "th", "option"});
}

// Whether a tag starts at position i of html, "<name" or "</name", and if
// so its name and whether it closes. Other uses of "<" are not tags.
bool tagAt(const QString &html, int i, QStringRef *name, bool *closing)
{
    const int n = html.size();
    *closing = i + 1 < n && html.at(i + 1) == QLatin1Char('/');
    const int start = *closing ? i + 2 : i + 1;
    if (start >= n || !html.at(start).isLetter())
        return false;
    int end = start;
    while (end < n && html.at(end).isLetterOrNumber())
        ++end;
    *name = html.midRef(start, end - start);
    return true;
}

// The number given after the "span" at position at of html, as in
// colspan="3": 0 when none is; one written with an entity, which Qt's HTML
// reader reads too, counts as too large.
int spanAt(const QString &html, int at)
{
    const int n = html.size();
    int i = at + 4;
    auto skip = [&](auto &&what) {
        while (i < n && what(html.at(i)))
            ++i;
    };
    skip([](QChar c) { return c.isSpace(); });
    if (i >= n || html.at(i) != QLatin1Char('='))
        return 0;
    ++i;
    skip([](QChar c) { return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('+')
                              || c == QLatin1Char('0'); });
    if (i < n && html.at(i) == QLatin1Char('&'))
        return std::numeric_limits<int>::max();
    const int digits = i;
    skip([](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    return i - digits > 9 ? std::numeric_limits<int>::max() : html.midRef(digits, i - digits).toInt();
}

// Whether every number given after "span=" in html, as the colspan and
// rowspan of a table cell are, is at most maxSpan: Qt's HTML reader makes
// a table of as many columns as a row of cells spans. Wherever such a
// number stands, it counts.
bool spansWithin(const QString &html, int maxSpan)
{
    const QLatin1String span("span");
    for (int at = html.indexOf(span, 0, Qt::CaseInsensitive); at >= 0; at = html.indexOf(span, at + 4, Qt::CaseInsensitive)) {
        if (spanAt(html, at) > maxSpan)
            return false;
    }
    return true;
}

// What a table of rows by columns at depth among tables (1 for one in no
// other) costs to read and lay out, in cells: Qt reads a table's every row
// and column, whatever its cells hold, and lays a table in a table out
// again for every pass over the one around it, three at most.
qint64 tableCost(qint64 rows, qint64 columns, int depth)
{
    qint64 cost = rows * columns;
    for (int level = 1; level < depth; ++level)
        cost *= 3;
    return cost;
}

// Whether Qt's HTML reader builds html within the limits: at most
// maxElements elements, of them at most MaxRichListItems list items, nested
// at most maxNesting deep, with tables nested at most MaxRichFrameNesting
// deep whose cells cost at most MaxRichCells.
// As in that reader, a close tag ends the innermost open element of its
// name with those inside it, and one that matches no open element is
// ignored; a row starts with "<tr>", a cell adds its colspan to the
// columns of its row.
bool withinShape(const QString &html, int maxElements, int maxNesting)
{
    struct Open
    {
        QStringRef name;
        int rows = 0; // of a table, and the columns of its widest and its last row
        int columns = 0;
        int rowColumns = 0;
        int tableDepth = 0;
    };
    QVarLengthArray<Open, 64> open;
    int elements = 0;
    int listItems = 0;
    qint64 cells = 0;
    const int n = html.size();
    for (int i = html.indexOf(QLatin1Char('<')); i >= 0 && i + 1 < n; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        QStringRef name;
        bool closing;
        if (!tagAt(html, i, &name, &closing))
            continue; // a comment, a declaration or a lone "<"
        if (closing) {
            for (int k = open.size() - 1; k >= 0; --k) {
                if (open.at(k).name.compare(name, Qt::CaseInsensitive) == 0) {
                    open.resize(k);
                    break;
                }
            }
            continue;
        }
        const int close = html.indexOf(QLatin1Char('>'), i);
        if (close < 0)
            break;
        if (++elements > maxElements)
            return false;
        if (name.compare(QLatin1String("li"), Qt::CaseInsensitive) == 0 && ++listItems > PvDescriptionDocument::MaxRichListItems)
            return false;
        Open *table = nullptr;
        for (int k = open.size() - 1; k >= 0 && !table; --k)
            table = open[k].tableDepth > 0 ? &open[k] : nullptr;
        if (table && isOneOf(name, {"tr", "td", "th"})) {
            const qint64 before = tableCost(table->rows, table->columns, table->tableDepth);
            if (name.compare(QLatin1String("tr"), Qt::CaseInsensitive) == 0 || table->rows == 0) {
                ++table->rows;
                table->rowColumns = 0;
            }
            if (name.compare(QLatin1String("tr"), Qt::CaseInsensitive) != 0) {
                const int colspan = html.midRef(i, close - i).indexOf(QLatin1String("colspan"), 0, Qt::CaseInsensitive);
                table->rowColumns += colspan < 0 ? 1 : qBound(1, spanAt(html, i + colspan + 3), PvDescriptionDocument::MaxRichSpan);
                table->columns = qMax(table->columns, table->rowColumns);
            }
            cells += tableCost(table->rows, table->columns, table->tableDepth) - before;
            if (cells > PvDescriptionDocument::MaxRichCells)
                return false;
        }
        if (html.at(close - 1) == QLatin1Char('/') || nestsNothing(name))
            continue;
        Open element;
        element.name = name;
        if (name.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0) {
            element.tableDepth = table ? table->tableDepth + 1 : 1;
            if (element.tableDepth > PvDescriptionDocument::MaxRichFrameNesting)
                return false;
        }
        open.append(element);
        if (open.size() > maxNesting)
            return false;
    }
    return true;
}

// The character that the entity at position i of html ("&amp;", "&#38;")
// stands for, with *end set after it; a null QChar for one of no other kind.
QChar entityAt(const QString &html, int i, int *end)
{
    const int semicolon = html.midRef(i, 12).indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return QChar();
    const QStringRef name = html.midRef(i + 1, semicolon - 1);
    *end = i + semicolon + 1;
    bool ok = false;
    uint code = 0;
    if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
        code = name.mid(2).toUInt(&ok, 16);
    else if (name.startsWith(QLatin1Char('#')))
        code = name.mid(1).toUInt(&ok, 10);
    if (ok)
        return code > 0 && code <= 0xffff && !QChar::isSurrogate(code) ? QChar(ushort(code)) : QChar(QChar::ReplacementCharacter);
    static const struct { const char *name; ushort code; } named[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
    for (const auto &entity : named) {
        if (name == QLatin1String(entity.name))
            return QChar(entity.code);
    }
    return QChar();
}

// The text that html shows, without its markup, up to maxLength characters
// and then one more when there is more: a block element starts a new line,
// other runs of white space become one space, the common entities are
// replaced, and what style sheets, scripts, comments, declarations and the
// head hold is left out.
QString htmlText(const QString &html, int maxLength)
{
    QString text;
    const int n = html.size();
    for (int i = 0; i < n && text.size() <= maxLength;) {
        const QChar c = html.at(i);
        QStringRef name;
        bool closing;
        if (c == QLatin1Char('<') && html.midRef(i, 4) == QLatin1String("<!--")) {
            const int end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
        } else if (c == QLatin1Char('<')
                   && (tagAt(html, i, &name, &closing) || html.midRef(i + 1, 1) == QLatin1String("!")
                       || html.midRef(i + 1, 1) == QLatin1String("?"))) {
            const int end = html.indexOf(QLatin1Char('>'), i);
            i = end < 0 ? n : end + 1;
            if (!closing && isOneOf(name, {"head", "style", "script", "title"})) {
                const int skip = html.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive);
                i = skip < 0 ? n : skip;
            } else if (isOneOf(name, {"br", "p", "div", "li", "tr", "table", "ul", "ol", "dl", "dt", "dd", "hr", "pre",
                                      "blockquote", "h1", "h2", "h3", "h4", "h5", "h6"})) {
                while (text.endsWith(QLatin1Char(' ')))
                    text.chop(1);
                if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
                    text += QLatin1Char('\n');
            } else if (isOneOf(name, {"td", "th"}) && !text.isEmpty() && !text.endsWith(QLatin1Char('\n'))
                       && !text.endsWith(QLatin1Char(' '))) {
                text += QLatin1Char(' ');
            }
        } else if (c.isSpace()) {
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char(' ')))
                text += QLatin1Char(' ');
            ++i;
        } else {
            int end = i + 1;
            const QChar entity = c == QLatin1Char('&') ? entityAt(html, i, &end) : QChar();
            text += entity.isNull() ? c : entity;
            i = entity.isNull() ? i + 1 : end;
        }
    }
    return text.left(maxLength + 1);
}

// Whether Qt lays out frame, at depth among the document's frames, and the
// frames inside it in little time, with the cost of its tables added to
// cells (as by tableCost).
bool framesWithinLayout(const QTextFrame *frame, int depth, qint64 *cells)
{
    if (depth > PvDescriptionDocument::MaxRichFrameNesting)
        return false;
    if (const auto *table = qobject_cast<const QTextTable *>(frame)) {
        *cells += tableCost(table->rows(), table->columns(), depth);
        if (*cells > PvDescriptionDocument::MaxRichCells)
            return false;
    }
    const QList<QTextFrame *> children = frame->childFrames();
    for (const QTextFrame *child : children) {
        if (!framesWithinLayout(child, depth + 1, cells))
            return false;
    }
    return true;
}

// The side of an image as declared, or 0 when it declares none Qt can lay
// out (NaN, infinite, negative): it then takes the side of the picture.
qreal declaredSide(const QTextImageFormat &image, int property)
{
    const qreal side = image.doubleProperty(property);
    return std::isfinite(side) && side > 0 ? side : 0;
}

// Declares every image of document at most maxSide on either side, its
// sides in proportion: Qt lays an image out and draws it at the size it
// declares, whatever the picture. False when document has more than
// maxImages images.
bool fitImages(QTextDocument *document, int maxImages, qreal maxSide)
{
    struct Image
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    QVector<Image> fitted;
    int images = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            // A fragment of images in a row holds one character each.
            images += fragment.length();
            if (images > maxImages)
                return false;
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
            const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
            qreal width = declaredSide(image, QTextFormat::ImageWidth);
            qreal height = declaredSide(image, QTextFormat::ImageHeight);
            const qreal scale = qMin(qreal(1), maxSide / qMax(width, height));
            if (scale == 1 && hasWidth == (width > 0) && hasHeight == (height > 0))
                continue;
            QTextImageFormat format = image;
            // A side declared stays declared, of a pixel at least.
            width = width > 0 ? qMax(qreal(1), std::floor(width * scale)) : 0;
            height = height > 0 ? qMax(qreal(1), std::floor(height * scale)) : 0;
            if (width > 0)
                format.setWidth(width);
            else
                format.clearProperty(QTextFormat::ImageWidth);
            if (height > 0)
                format.setHeight(height);
            else
                format.clearProperty(QTextFormat::ImageHeight);
            fitted.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(document);
    for (const Image &image : qAsConst(fitted)) {
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(image.format);
    }
    return true;
}

// Whether Qt lays document out in little time: its frames as above, lists
// nested a few levels deep, and a few images, each declared at most the
// size of a page, which is the size they are laid out and drawn at.
bool withinLayout(QTextDocument *document)
{
    qint64 cells = 0;
    if (!framesWithinLayout(document->rootFrame(), 0, &cells))
        return false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.textList() && block.textList()->format().indent() > PvDescriptionDocument::MaxRichListNesting)
            return false;
    }
    return fitImages(document, PvDescriptionDocument::MaxRichImages, PvDescriptionDocument::MaxRichImageSize);
}

// Cuts document after maxCharacters characters or maxLines paragraphs,
// whichever comes first (a table, by its rows), and ends a cut document
// with "…".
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
    // Qt drops a whole table when what is removed runs from inside it to
    // past its end: a cut in a table (or in a table in it) ends the table
    // before the row the cut falls in, a cut in its first row before it.
    QTextFrame *frame = cursor.currentFrame();
    while (frame && frame->parentFrame() && frame->parentFrame() != document->rootFrame())
        frame = frame->parentFrame();
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        const int row = table->cellAt(cut).row();
        if (row > 0) {
            table->removeRows(row, table->rows() - row);
            cursor = table->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextBlock);
        } else {
            cursor.setPosition(table->firstPosition() - 1); // its start
        }
    }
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
    const bool html = Qt::mightBeRichText(description);
    if (html && description.size() <= MaxRichLength && withinShape(description, MaxRichElements, MaxRichNesting)
        && spansWithin(description, MaxRichSpan)) {
        // Read, not laid out yet: the document is checked for what would
        // take long to lay out, and else keeps only its text.
        document->setHtml(version.toHtmlEscaped() + QLatin1String("<br>") + description);
        if (!withinLayout(document)) {
            // Tables in tables leave lines of nothing.
            QString text = document->toPlainText();
            text.remove(QChar::ObjectReplacementCharacter);
            text = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
            document->setPlainText(text.left(MaxCharacters + 1));
        }
    } else {
        // Only what can be shown, and one more to tell that there is more.
        const QString text = html ? htmlText(description, MaxCharacters) : description.left(MaxCharacters);
        document->setPlainText((version + QLatin1Char('\n') + text).left(MaxCharacters + 1));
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
    Q_UNUSED(name)
    if (type != QTextDocument::ImageResource)
        return QVariant();
    // Qt reads an image that no resource is given for from the file its
    // name gives, so every image gets one: the mark Qt shows for an image
    // it cannot find.
    static const QImage missing = [] {
        QImage image(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (image.isNull()) {
            image = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        return image;
    }();
    return missing;
}
