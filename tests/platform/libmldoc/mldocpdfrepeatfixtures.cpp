// PDF fixtures that repeat one kind of object many times, in a page or in
// the page tree, and odd roots of the page tree.
#include "mldocfixtures.h"
#include "mldocpdfwriter_p.h"

#include <cstring>

using namespace MlDocFixtures::Pdf;

namespace {

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

QByteArray lengthDict(const QByteArray &entries, const QByteArray &data)
{
    return "<< " + entries + (entries.isEmpty() ? "" : " ") + "/Length " + number(data.size()) + " >>";
}

// An image of one grey pixel drawn one point large at the page's origin:
// the page's scan of its images weighs it before poppler draws it.
const QByteArray TinyInlineImage = "q BI /W 1 /H 1 /BPC 8 /CS /G ID\n\x80\nEI Q\n";

// count names "<prefix>0" ... each naming target, as a dictionary.
QByteArray names(const char *prefix, int count, const QByteArray &target)
{
    QByteArray out = "<<";
    out.reserve(count * (int(strlen(prefix)) + target.size() + 8) + 4);
    for (int i = 0; i < count; ++i)
        out += " /" + QByteArray(prefix) + number(i) + " " + target;
    return out + " >>";
}

// count times text, with "#" replaced by 0 ... count - 1.
QByteArray repeat(const QByteArray &text, int count)
{
    QByteArray out;
    out.reserve(count * (text.size() + 6));
    for (int i = 0; i < count; ++i)
        out += QByteArray(text).replace("#", number(i));
    return out;
}

// A JPEG 2000 codestream of 16 x 16 (one grey component, one tile, no
// wavelet levels) whose one packet is empty.
QByteArray jpxHeader()
{
    QByteArray out("\xff\x4f\xff\x51\x00\x29\x00\x00", 8);
    for (quint32 v : {16u, 16u, 0u, 0u, 16u, 16u, 0u, 0u})
        out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    out.append("\x00\x01\x07\x01\x01", 5);
    out.append("\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 14);
    out.append("\xff\x5c\x00\x04\x40\x40", 6);
    out.append("\xff\x90\x00\x0a\x00\x00\x00\x00\x00\x0f\x00\x01\xff\x93\x00\xff\xd9", 17);
    return out;
}

// data deflated as a zlib stream (Qt's compression without its length).
QByteArray deflated(const QByteArray &data)
{
    return qCompress(data, 9).mid(4);
}

} // namespace

namespace MlDocFixtures {

bool writeRootPagePdf(const QString &path)
{
    // Objects: 1 catalog, 2 the page the catalog's /Pages names, 3 its
    // content.
    PdfWriter pdf(4);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Page /MediaBox [0 0 300 200] /Resources << >> /Contents 3 0 R >>");
    const QByteArray fill = "0.1 0.4 0.8 rg 10 10 280 180 re f";
    pdf.object(3, lengthDict("", fill), fill);
    return writeFile(path, pdf.finish());
}

bool writeRepeatedPagePdf(const QString &path, int times, qint64 rotate, RotationOn on)
{
    // Objects: 1 catalog, 2 page tree, 3 the page, 4 its content, 5 a node
    // that holds the page.
    PdfWriter pdf(6);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const QByteArray rotation = " /Rotate " + number(rotate);
    const bool listedNode = on == RotationOn::ListedNode;
    pdf.object(2, "<< /Type /Pages /Count " + number(times) + (on == RotationOn::Node ? rotation : QByteArray()) +
                      " /Kids [" + repeat(listedNode ? "5 0 R " : "3 0 R ", times) + "] >>");
    pdf.object(3, "<< /Type /Page /Parent " + QByteArray(listedNode ? "5" : "2") + " 0 R /MediaBox [0 0 300 200]" +
                      (on == RotationOn::Page ? rotation : QByteArray()) + " /Resources << >> /Contents 4 0 R >>");
    const QByteArray fill = "0.1 0.4 0.8 rg 10 10 280 180 re f";
    pdf.object(4, lengthDict("", fill), fill);
    pdf.object(5, "<< /Type /Pages /Parent 2 0 R /Count 1 /Kids [3 0 R]" + (listedNode ? rotation : QByteArray()) +
                      " >>");
    return writeFile(path, pdf.finish());
}

bool writeRepeatedObjectsPdf(const QString &path, Repeated kind, int count)
{
    // Objects: 1 catalog, 2 page tree, 3 the page, 4 its content, 5 an
    // image of one pixel, 6 a form that draws it, 7 and 8 what the kind
    // names (a dictionary of names, a font, a shading ...), 9 a tiling
    // pattern, a soft mask's group or a glyph, then objects of the kind's
    // own from 10 on.
    const bool nested = kind == Repeated::FormsNested;
    const bool annotations = kind == Repeated::Annotations;
    const int first = 10;
    const bool ownObjects = nested || annotations || kind == Repeated::FormsSharingResources
        || kind == Repeated::Type3Glyphs;
    const int objects = first + (ownObjects ? count : 0);
    PdfWriter pdf(objects);
    const QByteArray pixel = "\x40";
    pdf.object(5, lengthDict("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8",
                             pixel),
               pixel);
    const QByteArray drawPixel = "q 2 0 0 2 0 0 cm /P Do Q";
    pdf.object(6, lengthDict("/Type /XObject /Subtype /Form /BBox [0 0 4 4] /Resources << /XObject << /P 5 0 R >> >>",
                             drawPixel),
               drawPixel);
    const QByteArray box = "0 0 2 2 re f";
    QByteArray catalog, resources, content, annots, node;
    switch (kind) {
    case Repeated::ImageByIndirectNames:
    case Repeated::InheritedResources:
        pdf.object(7, names("I", count, "5 0 R"));
        resources = "<< /XObject 7 0 R >>";
        content = repeat("/I# Do\n", count);
        if (kind == Repeated::InheritedResources) {
            node = " /Resources " + resources;
            resources.clear();
        }
        break;
    case Repeated::ImageByDirectNames:
        resources = "<< /XObject " + names("I", count, "5 0 R") + " >>";
        content = repeat("/I# Do\n", count);
        break;
    case Repeated::ImageDrawn:
        resources = "<< /XObject << /I 5 0 R >> >>";
        content = repeat("/I Do\n", count);
        break;
    case Repeated::FormDrawn:
        resources = "<< /XObject << /F 6 0 R >> >>";
        content = repeat("/F Do\n", count);
        break;
    case Repeated::FormsNested: {
        // Form first + i draws form first + i + 1; the last draws the image.
        for (int i = 0; i < count; ++i) {
            const int id = first + i;
            const QByteArray draw = i + 1 < count ? "/F Do" : "/P Do";
            const QByteArray next = i + 1 < count ? "/F " + ref(id + 1) : "/P 5 0 R";
            pdf.object(id, lengthDict("/Type /XObject /Subtype /Form /BBox [0 0 4 4] /Resources << /XObject << " + next +
                                          " >> >>",
                                      draw),
                       draw);
        }
        resources = "<< /XObject << /F " + ref(first) + " >> >>";
        content = "/F Do\n";
        break;
    }
    case Repeated::FormsSharingResources: {
        // Every form names every other through the page's own resources.
        QByteArray all = "<<";
        for (int i = 0; i < count; ++i) {
            const int id = first + i;
            pdf.object(id, lengthDict("/Type /XObject /Subtype /Form /BBox [0 0 4 4] /Resources 8 0 R", box), box);
            all += " /F" + number(i) + " " + ref(id);
        }
        pdf.object(7, all + " >>");
        // 9: the optional content that hides them.
        pdf.object(8, "<< /XObject 7 0 R /Properties << /Off 9 0 R >> >>");
        pdf.object(9, "<< /Type /OCG /Name (hidden) >>");
        catalog = " /OCProperties << /OCGs [9 0 R] /D << /OFF [9 0 R] >> >>";
        resources = "8 0 R";
        content = "/OC /Off BDC\n" + repeat("/F# Do\n", count) + "EMC\n";
        break;
    }
    case Repeated::Type3Direct:
    case Repeated::Type3Indirect: {
        // count glyphs, all drawn by one glyph procedure.
        const QByteArray glyph = "1000 0 d0 0 0 2 2 re f";
        pdf.object(9, lengthDict("", glyph), glyph);
        const QByteArray font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 "
                                "0 0] /FirstChar 97 /LastChar 97 /Widths [1000] /Encoding << /Differences [97 /g0] >> "
                                "/CharProcs " +
                                names("g", count, "9 0 R") + " >>";
        if (kind == Repeated::Type3Direct) {
            resources = "<< /Font << /T " + font + " >> >>";
        } else {
            pdf.object(7, font);
            resources = "<< /Font << /T 7 0 R >> >>";
        }
        content = repeat("BT /T 2 Tf 0 0 Td (a) Tj ET\n", count);
        break;
    }
    case Repeated::Type3Glyphs: {
        // count glyphs, each drawn by a deflated procedure of its own.
        const QByteArray glyph = deflated("1000 0 d0 0 0 2 2 re f");
        QByteArray procs = "<<";
        for (int i = 0; i < count; ++i) {
            pdf.object(first + i, lengthDict("/Filter /FlateDecode", glyph), glyph);
            procs += " /g" + number(i) + " " + ref(first + i);
        }
        pdf.object(7, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                      "/FirstChar 97 /LastChar 97 /Widths [1000] /Encoding << /Differences [97 /g0] >> /CharProcs " +
                          procs + " >> >>");
        resources = "<< /Font << /T 7 0 R >> >>";
        content = "BT /T 2 Tf 0 0 Td (a) Tj ET\n";
        break;
    }
    case Repeated::Patterns: {
        const QByteArray cell = "0 0 1 1 re f";
        pdf.object(9, lengthDict("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 2 "
                                 "/YStep 2 /Resources << >>",
                                 cell),
                   cell);
        pdf.object(7, names("T", count, "9 0 R"));
        resources = "<< /Pattern 7 0 R >>";
        content = "/Pattern cs\n" + repeat("/T# scn 0 0 2 2 re f\n", count);
        break;
    }
    case Repeated::Shadings:
        pdf.object(8, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 2 0] /Function << /FunctionType 2 "
                      "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
        pdf.object(7, names("S", count, "8 0 R"));
        resources = "<< /Shading 7 0 R >>";
        content = repeat("q 0 0 2 2 re W n /S# sh Q\n", count);
        break;
    case Repeated::InlineImages:
        resources = "<< >>";
        content = repeat(TinyInlineImage, count);
        break;
    case Repeated::SoftMasks:
        pdf.object(9, lengthDict("/Type /XObject /Subtype /Form /BBox [0 0 4 4] /Group << /S /Transparency /CS "
                                 "/DeviceGray >>",
                                 box),
                   box);
        pdf.object(8, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 9 0 R >> >>");
        pdf.object(7, names("G", count, "8 0 R"));
        resources = "<< /ExtGState 7 0 R >>";
        content = repeat("q /G# gs 0 0 2 2 re f Q\n", count);
        break;
    case Repeated::Annotations:
        // count annotations, each shown through the form of one pixel.
        for (int i = 0; i < count; ++i) {
            pdf.object(first + i, "<< /Type /Annot /Subtype /Square /Rect [0 0 4 4] /F 4 /AP << /N 6 0 R >> >>");
            annots += ref(first + i) + " ";
        }
        resources = "<< >>";
        break;
    }
    const QByteArray page = kind == Repeated::InlineImages ? content : TinyInlineImage + content;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R" + catalog + " >>");
    pdf.object(2, "<< /Type /Pages /Count 1 /Kids [3 0 R]" + node + " >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]" +
                      (resources.isEmpty() ? QByteArray() : " /Resources " + resources) +
                      (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " /Contents 4 0 R >>");
    pdf.object(4, lengthDict("", page), page);
    return writeFile(path, pdf.finish());
}

bool writeSlowScanPdf(const QString &path, int images, int imageMegabytes)
{
    // Objects: 1 catalog, 2 page tree, 3 and 4 the first page and its
    // content, 5 and 6 the second page and its content, then the images.
    // Each image's coded data, a JPEG 2000 codestream followed by zeros,
    // is deflated twice: a few hundred bytes that read as many megabytes.
    const int first = 7;
    PdfWriter pdf(first + images);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>");
    const QByteArray data = deflated(deflated(jpxHeader() + QByteArray(imageMegabytes << 20, '\0')));
    QByteArray xObjects = "<<";
    for (int i = 0; i < images; ++i) {
        pdf.object(first + i, lengthDict("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace "
                                         "/DeviceGray /BitsPerComponent 8 /Filter [/FlateDecode /FlateDecode "
                                         "/JPXDecode]",
                                         data),
                   data);
        xObjects += " /I" + number(i) + " " + ref(first + i);
    }
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject " + xObjects +
                      " >> >> /Contents 4 0 R >>");
    const QByteArray draw = repeat("q 16 0 0 16 0 0 cm /I# Do Q\n", images);
    pdf.object(4, lengthDict("", draw), draw);
    pdf.object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 6 0 R >>");
    const QByteArray fill = "0.1 0.4 0.8 rg 10 10 180 180 re f";
    pdf.object(6, lengthDict("", fill), fill);
    return writeFile(path, pdf.finish());
}

} // namespace MlDocFixtures
