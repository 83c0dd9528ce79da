/*
 * Makes the PDF, PNG and BMP files that tests open, from ordinary documents to ones whose headers
 * declare far more than the file holds. Most PDFs are assembled by hand: a function fixes its
 * object numbers first, hands each object to a PdfWriter under its number, then passes the
 * finished bytes to writeFile, whose result it returns. Objects refer to each other by number, so
 * the numbering noted at the top of a function must match its ref() calls and literal references.
 * The PdfWriter is given one more than the highest number in use. writeQtPdf and writeImage leave
 * the encoding to Qt instead.
 */
#include "mldocfixtures.h"
#include "mldocpdfwriter_p.h"

#include <QtCore/QFile>
#include <QtCore/QVector>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPageLayout>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

using namespace MlDocFixtures::Pdf;

namespace {

// Makes a PDF literal string, escaping the characters that would end or nest it: a(b becomes
// (a\(b). Titles must stay within Latin-1, as toLatin1() cannot keep other characters.
QByteArray pdfText(const QString &text)
{
    QByteArray out("(");
    for (char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

// The CRC-32 that PNG chunks carry, computed bit by bit without a table. Empty data gives 0.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (unsigned char byte : data) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length field counts the payload alone, while the checksum covers type and payload. type must
// point at four characters at least. An empty payload gives a chunk of 12 bytes, as for IEND.
QByteArray pngChunk(const char *type, const QByteArray &payload)
{
    QByteArray body = QByteArray(type, 4) + payload;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + crc;
}

} // namespace

namespace MlDocFixtures {

bool writePdf(const QString &path, const QList<QSizeF> &pagePoints, const QStringList &outlineTitles)
{
    // Objects: 1 catalog, 2 page tree, 3 outline root, then per page its page
    // and content objects, then one object per outline entry.
    const int pages = pagePoints.size();
    // With 2 pages and 3 titles the pages are objects 4 and 6, their contents 5 and 7, the outline
    // entries 8 to 10, and objects is 11.
    const int firstPage = 4;
    const int firstOutline = firstPage + 2 * pages;
    const int objects = firstOutline + outlineTitles.size();
    PdfWriter pdf(objects);

    QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (!outlineTitles.isEmpty())
        catalog += " /Outlines 3 0 R /PageMode /UseOutlines";
    pdf.object(1, catalog + " >>");
    QByteArray tree = "<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [";
    for (int i = 0; i < pages; ++i)
        tree += ref(firstPage + 2 * i) + " ";
    pdf.object(2, tree + "] >>");
    // Object 3 is written even without titles, which keeps the numbers of the pages fixed; the
    // catalog then does not refer to it.
    QByteArray outline = "<< /Type /Outlines";
    if (!outlineTitles.isEmpty()) {
        outline += " /First " + ref(firstOutline) + " /Last " + ref(objects - 1) + " /Count " +
                   QByteArray::number(outlineTitles.size());
    }
    pdf.object(3, outline + " >>");
    for (int i = 0; i < pages; ++i) {
        const QSizeF size = pagePoints.at(i);
        const QByteArray w = QByteArray::number(size.width()), h = QByteArray::number(size.height());
        pdf.object(firstPage + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                                          "] /Resources << >> /Contents " + ref(firstPage + 2 * i + 1) + " >>");
        // The red part tells neighbouring pages apart: 0.1 on page 0, about 0.44 on page 3, about
        // 0.79 on page 6, then from 0.1 again. The rectangle leaves a margin of 10 points on each
        // side.
        const QByteArray content = QByteArray::number(0.1 + 0.8 * (i % 7) / 7.0) + " 0.4 0.8 rg 10 10 " +
                                   QByteArray::number(size.width() - 20) + " " +
                                   QByteArray::number(size.height() - 20) + " re f\n";
        pdf.object(firstPage + 2 * i + 1, "<< /Length " + QByteArray::number(content.size()) + " >>", content);
    }
    for (int i = 0; i < outlineTitles.size(); ++i) {
        const int id = firstOutline + i;
        // Titles beyond the last page point at the last one: 3 titles on 2 pages give the targets
        // 4, 6 and 6. The inner qMax keeps the upper bound from falling below 0 when there are no
        // pages, in which case /Dest is left out below.
        const int target = firstPage + 2 * qBound(0, i, qMax(0, pages - 1));
        QByteArray entry = "<< /Title " + pdfText(outlineTitles.at(i)) + " /Parent 3 0 R";
        if (i > 0)
            entry += " /Prev " + ref(id - 1);
        if (i + 1 < outlineTitles.size())
            entry += " /Next " + ref(id + 1);
        if (pages > 0)
            entry += " /Dest [" + ref(target) + " /Fit]";
        pdf.object(id, entry + " >>");
    }
    return writeFile(path, pdf.finish());
}

bool writeHugeImagePdf(const QString &path, int side)
{
    // Objects: 1 catalog, 2 page tree, 3 and 4 the first page and its
    // content, 5 the image, 6 and 7 the second page and its content.
    PdfWriter pdf(8);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 6 0 R] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im0 5 0 R >> >> "
                  "/Contents 4 0 R >>");
    // An image is drawn into the unit square, so the matrix scales it to the whole page of 200 x
    // 200 points.
    const QByteArray draw = "q 200 0 0 200 0 0 cm /Im0 Do Q";
    pdf.object(4, "<< /Length " + QByteArray::number(draw.size()) + " >>", draw);
    const QByteArray n = QByteArray::number(side);
    // /Length states the 3 bytes really present, enough for one RGB pixel; only /Width and /Height
    // depend on side.
    pdf.object(5, "<< /Type /XObject /Subtype /Image /Width " + n + " /Height " + n +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 3 >>",
               QByteArray(3, '\0'));
    pdf.object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 7 0 R >>");
    const QByteArray fill = "0.2 0.4 0.8 rg 10 10 180 180 re f";
    pdf.object(7, "<< /Length " + QByteArray::number(fill.size()) + " >>", fill);
    return writeFile(path, pdf.finish());
}

bool writeEndlessPagePdf(const QString &path, int levels)
{
    // Objects: 1 catalog, 2 page tree, 3 and 4 the first page and its
    // content, 5 and 6 the second page and its content, 7 the form of the
    // shapes, 8 to 7 + levels the forms that draw the one below ten times.
    const int top = 7 + levels;
    PdfWriter pdf(top + 1);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << >> /Contents 4 0 R >>");
    const QByteArray frame = "0.1 0.4 0.8 rg 10 10 380 280 re f";
    pdf.object(4, "<< /Length " + QByteArray::number(frame.size()) + " >>", frame);
    pdf.object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /XObject << /F " +
                      ref(top) + " >> >> /Contents 6 0 R >>");
    const QByteArray draw = "/F Do";
    pdf.object(6, "<< /Length " + QByteArray::number(draw.size()) + " >>", draw);
    QByteArray shapes;
    for (int i = 0; i < 200; ++i) {
        // The strides scatter the shapes over the page instead of stacking them: shape 1 is at
        // (37, 53), shape 11 at (7, 283).
        const QByteArray x = QByteArray::number((i * 37) % 400), y = QByteArray::number((i * 53) % 300);
        shapes += QByteArray::number((i % 10) / 10.0) + " 0.6 0.7 rg " + x + " " + y + " 18 14 re f\n";
    }
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 400 300]";
    pdf.object(7, form + " /Length " + QByteArray::number(shapes.size()) + " >>", shapes);
    // The forms from 8 up can share this content because each has its own resources, in which /F
    // names the form one below.
    QByteArray tenTimes;
    for (int i = 0; i < 10; ++i)
        tenTimes += "/F Do\n";
    for (int id = 8; id <= top; ++id) {
        pdf.object(id, form + " /Resources << /XObject << /F " + ref(id - 1) + " >> >> /Length " +
                           QByteArray::number(tenTimes.size()) + " >>",
                   tenTimes);
    }
    return writeFile(path, pdf.finish());
}

bool writeDeclaredPagesPdf(const QString &path, int declaredPages, const QStringList &outlineTitles)
{
    // Objects: 1 catalog, 2 page tree, 3 and 4 the page and its content, 5
    // the outline root, then one per outline entry, then the
    // cross-reference stream.
    const int firstOutline = 6;
    // This number is kept for the cross-reference stream, so no object() call below uses it. With
    // 2 titles the entries are 6 and 7 and the stream is 8, which is why /Last refers to xref - 1.
    const int xref = firstOutline + outlineTitles.size();
    // Cross-reference streams came with PDF 1.5, so the file has to declare that version.
    PdfWriter pdf(xref + 1, "1.5");
    QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (!outlineTitles.isEmpty())
        catalog += " /Outlines 5 0 R";
    pdf.object(1, catalog + " >>");
    // /Count is the declared number while /Kids lists the single real page; the two agree only
    // when declaredPages is 1.
    pdf.object(2, "<< /Type /Pages /Count " + QByteArray::number(declaredPages) + " /Kids [3 0 R] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << >> /Contents 4 0 R >>");
    const QByteArray frame = "0.1 0.4 0.8 rg 10 10 380 280 re f";
    pdf.object(4, "<< /Length " + QByteArray::number(frame.size()) + " >>", frame);
    QByteArray outline = "<< /Type /Outlines";
    if (!outlineTitles.isEmpty())
        outline += " /First " + ref(firstOutline) + " /Last " + ref(xref - 1) + " /Count " +
                   QByteArray::number(outlineTitles.size());
    pdf.object(5, outline + " >>");
    for (int i = 0; i < outlineTitles.size(); ++i) {
        const int id = firstOutline + i;
        QByteArray entry = "<< /Title " + pdfText(outlineTitles.at(i)) + " /Parent 5 0 R /Dest [3 0 R /Fit]";
        if (i > 0)
            entry += " /Prev " + ref(id - 1);
        if (i + 1 < outlineTitles.size())
            entry += " /Next " + ref(id + 1);
        pdf.object(id, entry + " >>");
    }
    return writeFile(path, pdf.finishWithStream(declaredPages));
}

bool writeNestedSavesPdf(const QString &path, int saves)
{
    // Objects: 1 catalog, 2 page tree, 3 and 4 the first page and its
    // content, 5 and 6 the second page and its content.
    PdfWriter pdf(7);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>");
    QByteArray nested;
    // Two bytes for each save, and 64 more that leave room for the fill operators of 33 bytes.
    nested.reserve(2 * saves + 64);
    // No Q follows, so all the saved states are still open when the rectangle is filled.
    for (int i = 0; i < saves; ++i)
        nested += "q ";
    nested += "0.8 0.2 0.2 rg 10 10 380 280 re f";
    const QByteArray frame = "0.1 0.4 0.8 rg 10 10 380 280 re f";
    const QByteArray contents[] = {nested, frame};
    for (int page = 0; page < 2; ++page) {
        const int id = 3 + 2 * page;
        pdf.object(id, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << >> /Contents " +
                           ref(id + 1) + " >>");
        pdf.object(id + 1, "<< /Length " + QByteArray::number(contents[page].size()) + " >>", contents[page]);
    }
    return writeFile(path, pdf.finish());
}

QList<QSizeF> samePages(int count, const QSizeF &size)
{
    QList<QSizeF> pages;
    for (int i = 0; i < count; ++i)
        pages.append(size);
    return pages;
}

bool writeQtPdf(const QString &path, int count, const QList<int> &landscapePages)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the coordinates below are points.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("courseware tests"));
    auto layoutFor = [&](int page) {
        return QPageLayout(QPageSize(QPageSize::A4),
                           landscapePages.contains(page) ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0));
    };
    // The first page takes the layout set before the painter begins. Later pages need theirs set
    // before newPage(), since a new layout does not change a page already started.
    writer.setPageLayout(layoutFor(0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    for (int page = 0; page < count; ++page) {
        if (page > 0) {
            writer.setPageLayout(layoutFor(page));
            writer.newPage();
        }
        // Read anew for each page, because width and height swap between portrait and landscape.
        const QRect area = painter.viewport();
        painter.setPen(QPen(Qt::darkBlue, 3));
        painter.drawRect(area.adjusted(20, 20, -20, -20));
        // Enlarges a copy, so that font keeps its 14 pixels for the lines of text set further
        // down.
        painter.setFont([&] { QFont big = font; big.setPixelSize(48); return big; }());
        painter.drawText(area.adjusted(40, 40, -40, -40), Qt::AlignTop | Qt::AlignHCenter,
                         QStringLiteral("Page %1").arg(page + 1));
        painter.setFont(font);
        for (int line = 0; line < 30; ++line) {
            painter.drawText(QPointF(50, 140 + line * 20),
                             QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.")
                                 .arg(line + 1)
                                 .arg(page + 1));
        }
        // The hue moves on by 37 degrees a page and wraps at 360: page 1 has 37, page 10 has 10.
        painter.setBrush(QColor::fromHsv((page * 37) % 360, 160, 220));
        painter.drawEllipse(QPoint(area.width() / 2, area.height() - 150), 90, 60);
    }
    // Ending the painter completes the PDF, so its result is the one to report.
    return painter.end();
}

bool writeImage(const QString &path, int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    // A new QImage has undefined pixels; the fill covers all of them.
    painter.fillRect(image.rect(), gradient);
    // The painter has to let go of the image before it is saved.
    painter.end();
    return image.save(path, format);
}

bool writePngHeader(const QString &path, quint32 width, quint32 height)
{
    // Width and height take the first 8 bytes, big-endian as everywhere in PNG. The last three
    // bytes stay 0: the standard compression and filter methods, and no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    // zlib header and the start of a stored block: far too little data.
    const QByteArray idat = QByteArray::fromHex("789c010000ffff");
    // pngChunk gives each chunk a correct length and checksum, so a reader accepts the header and
    // fails only for want of pixels. The file is 8 + 25 + 19 + 12 = 64 bytes, whatever size it
    // claims.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) +
                           pngChunk("IDAT", idat) + pngChunk("IEND", QByteArray());
    return writeFile(path, png);
}

bool writeBmpHeader(const QString &path, qint32 width, qint32 height)
{
    // A file header of 14 bytes and an info header of 40. Fields not set below stay 0, which for
    // the compression field means plain uncompressed pixels.
    QByteArray bmp(54, '\0');
    char *p = bmp.data();
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(54, p + 2);
    // The pixels are said to start at byte 54, which is also the file size, so a reader finds the
    // end of the file there.
    qToLittleEndian<quint32>(54, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(width, p + 18);
    // The height is signed: in a BMP a negative one means that rows run from top to bottom.
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(24, p + 28);
    return writeFile(path, bmp);
}

bool writeCorruptPdf(const QString &path)
{
    // The first line passes a check of the signature, but the catalog refers to an object 9 that
    // the file does not hold, and there is neither a cross-reference table nor a trailer.
    return writeFile(path, QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\n"
                                      "garbage that is no PDF structure at all\n%%EOF\n"));
}

} // namespace MlDocFixtures
