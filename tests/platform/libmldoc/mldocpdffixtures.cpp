// PDF fixtures of odd page trees and of images whose coding declares sizes
// far beyond their data.
#include "mldocfixtures.h"
#include "mldocpdfwriter_p.h"

#include <QtCore/QVector>

using namespace MlDocFixtures::Pdf;

namespace {

struct TreeNode
{
    bool page = false;
    int parent = 0;
    QVector<int> kids;
    int pages = 0;
};

// Reads one node's kids from tree at *at (just past its "["); nodes[0] is
// unused, ids count from 2 (1 is the catalog).
int readNode(const QByteArray &tree, int *at, int parent, QVector<TreeNode> *nodes)
{
    const int id = nodes->size();
    nodes->append(TreeNode());
    (*nodes)[id].parent = parent;
    while (*at < tree.size() && tree[*at] != ']') {
        const char c = tree[(*at)++];
        if (c == '[') {
            const int kid = readNode(tree, at, id, nodes);
            (*nodes)[id].kids.append(kid);
            (*nodes)[id].pages += nodes->at(kid).pages;
        } else if (c == 'p') {
            const int kid = nodes->size();
            TreeNode page;
            page.page = true;
            page.parent = id;
            nodes->append(page);
            (*nodes)[id].kids.append(kid);
            (*nodes)[id].pages += 1;
        } else if (c == '^') {
            (*nodes)[id].kids.append(2);
        } else if (c == '~') {
            (*nodes)[id].kids.append(id);
        }
    }
    ++*at; // "]"
    return id;
}

QByteArray stream(const QByteArray &dictionary, const QByteArray &data)
{
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>";
}

void put16(QByteArray *out, quint32 value)
{
    out->append(char(value >> 8)).append(char(value));
}

void put32(QByteArray *out, quint32 value)
{
    put16(out, value >> 16);
    put16(out, value & 0xffff);
}

// An embedded JBIG2 stream: a page information segment of width x height,
// then the end of the page.
QByteArray jbig2Page(quint32 width, quint32 height)
{
    QByteArray out;
    put32(&out, 0); // segment 0
    out.append(char(48)).append(char(0)).append(char(1)); // page information, no referred, page 1
    put32(&out, 19);
    put32(&out, width);
    put32(&out, height);
    put32(&out, 0);
    put32(&out, 0);
    out.append(char(0));
    put16(&out, 0);
    put32(&out, 1);
    out.append(char(49)).append(char(0)).append(char(1)); // end of page
    put32(&out, 0);
    return out;
}

// A JPEG 2000 codestream of width x height, one 8-bit component in one
// tile, no wavelet levels, whose one packet is empty.
QByteArray jpxCodestream(quint32 width, quint32 height)
{
    QByteArray out("\xff\x4f\xff\x51", 4);
    put16(&out, 41);
    put16(&out, 0);
    for (quint32 v : {width, height, 0u, 0u, width, height, 0u, 0u})
        put32(&out, v);
    put16(&out, 1);
    out.append("\x07\x01\x01", 3);
    out.append("\xff\x52", 2); // COD
    put16(&out, 12);
    out.append("\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 10);
    out.append("\xff\x5c", 2); // QCD
    put16(&out, 4);
    out.append("\x40\x40", 2);
    out.append("\xff\x90", 2); // SOT, then SOD and the empty packet
    put16(&out, 10);
    put16(&out, 0);
    put32(&out, 12 + 2 + 1);
    out.append("\x00\x01\xff\x93\x00\xff\xd9", 7);
    return out;
}

// The same codestream in a JP2 file: signature, file type, header (image
// header, grey colour) and the codestream's box.
QByteArray jp2File(quint32 width, quint32 height)
{
    QByteArray out("\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
    out.append("\x00\x00\x00\x14" "ftypjp2 \x00\x00\x00\x00jp2 ", 20);
    put32(&out, 8 + 22 + 15);
    out.append("jp2h");
    put32(&out, 22);
    out.append("ihdr");
    put32(&out, height);
    put32(&out, width);
    put16(&out, 1);
    out.append("\x07\x07\x00\x00", 4);
    put32(&out, 15);
    out.append("colr\x01\x00\x00", 7);
    put32(&out, 17);
    const QByteArray codestream = jpxCodestream(width, height);
    put32(&out, 8 + codestream.size());
    out.append("jp2c").append(codestream);
    return out;
}

// A grey JPEG of width x height whose one scan (all of a baseline image, the
// DC of a progressive one) is cut short.
QByteArray jpeg(quint32 width, quint32 height, bool progressive)
{
    QByteArray out("\xff\xd8\xff\xdb", 4);
    put16(&out, 67);
    out.append(char(0)).append(QByteArray(64, 1));
    // One code of one bit for DC and AC table 0: every value 0.
    out.append("\xff\xc4", 2);
    put16(&out, 2 + 2 * 18);
    for (char table : {char(0x00), char(0x10)})
        out.append(table).append(char(1)).append(QByteArray(15, 0)).append(char(0));
    out.append(progressive ? "\xff\xc2" : "\xff\xc0", 2);
    put16(&out, 11);
    out.append(char(8));
    put16(&out, height);
    put16(&out, width);
    out.append("\x01\x01\x11\x00", 4);
    out.append("\xff\xda", 2);
    put16(&out, 8);
    out.append("\x01\x01\x00", 3);
    out.append(progressive ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x3f\x00", 3));
    out.append(QByteArray(16, 0)).append("\xff\xd9", 2);
    return out;
}

} // namespace

namespace MlDocFixtures {

bool writePageTreePdf(const QString &path, const QByteArray &tree, int declaredPages)
{
    QVector<TreeNode> nodes(2);
    int at = tree.indexOf('[') + 1;
    if (at <= 0)
        return false;
    readNode(tree, &at, 0, &nodes);
    PdfWriter pdf(nodes.size());
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    int pageNumber = 0;
    for (int id = 2; id < nodes.size(); ++id) {
        const TreeNode &node = nodes.at(id);
        const QByteArray parent = node.parent ? " /Parent " + ref(node.parent) : QByteArray();
        if (node.page) {
            pdf.object(id, "<< /Type /Page" + parent + " /MediaBox [0 0 " + QByteArray::number(100 + pageNumber++) +
                               " 80] /Resources << >> >>");
            continue;
        }
        QByteArray kids;
        for (int kid : node.kids)
            kids += ref(kid) + " ";
        const int count = id == 2 ? declaredPages : node.pages;
        pdf.object(id, "<< /Type /Pages" + parent + " /Count " + QByteArray::number(count) + " /Kids [" + kids + "] >>");
    }
    return writeFile(path, pdf.finish());
}

bool writeImagePdf(const QString &path, ImageCoding coding, int width, int height, ImagePlacement placement)
{
    const QByteArray w = QByteArray::number(width), h = QByteArray::number(height);
    QByteArray dict, data;
    QByteArray place = "200 0 0 200 0 0 cm";
    switch (coding) {
    case ImageCoding::Jbig2:
        dict = "/Width 1 /Height 1 /ImageMask true /Filter /JBIG2Decode";
        data = jbig2Page(quint32(width), quint32(height));
        break;
    case ImageCoding::Jpx:
    case ImageCoding::Jp2:
        dict = "/Width " + w + " /Height " + h + " /Filter /JPXDecode";
        data = coding == ImageCoding::Jpx ? jpxCodestream(quint32(width), quint32(height))
                                          : jp2File(quint32(width), quint32(height));
        break;
    case ImageCoding::Dct:
    case ImageCoding::DctProgressive:
        dict = "/Width " + w + " /Height " + h + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode";
        data = jpeg(quint32(width), quint32(height), coding == ImageCoding::DctProgressive);
        break;
    case ImageCoding::Ccitt:
        dict = "/Width 1 /Height 1 /ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + w +
               " /Rows 1 >>";
        data = QByteArray(16, 0);
        break;
    case ImageCoding::Flate:
        dict = "/Width " + w + " /Height " + h + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode";
        data = qCompress(QByteArray(3, 0)).mid(4); // a zlib stream without Qt's length
        break;
    case ImageCoding::Scaled:
        dict = "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8";
        data = QByteArray(12, char(0x80));
        place = w + " 0 0 " + h + " 0 0 cm";
        break;
    }
    // Objects: 1 catalog, 2 page tree, 3 and 4 the first page and its
    // content, 5 the image, 6 and 7 the second page and its content, 8 the
    // optional content group that hides.
    PdfWriter pdf(9);
    const bool hidden = placement == ImagePlacement::InlineHidden;
    pdf.object(1, QByteArray("<< /Type /Catalog /Pages 2 0 R") +
                      (hidden ? " /OCProperties << /OCGs [8 0 R] /D << /OFF [8 0 R] >> >>" : "") + " >>");
    pdf.object(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 6 0 R] >>");
    QByteArray content;
    if (placement == ImagePlacement::XObject) {
        pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im0 5 0 R "
                      ">> >> /Contents 4 0 R >>");
        content = "q " + place + " /Im0 Do Q";
    } else {
        pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Properties << /oc1 8 0 R "
                      ">> >> /Contents 4 0 R >>");
        content = "q " + place + " BI " + dict + " ID\n" + data + "\nEI Q";
        if (hidden)
            content = "/OC /oc1 BDC " + content + " EMC";
    }
    pdf.object(4, stream("", content), content);
    pdf.object(5, stream("/Type /XObject /Subtype /Image " + dict, data), data);
    pdf.object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 7 0 R >>");
    const QByteArray fill = "0.1 0.4 0.8 rg 10 10 180 180 re f";
    pdf.object(7, stream("", fill), fill);
    pdf.object(8, "<< /Type /OCG /Name (hidden) >>");
    return writeFile(path, pdf.finish());
}

} // namespace MlDocFixtures
