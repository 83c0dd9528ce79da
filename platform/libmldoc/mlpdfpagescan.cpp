// libmldocpdf: the images of a page that poppler decodes before it asks the
// output device to draw them.
#include "mlpdfdecodecost_p.h"
#include "mlpdfrender_p.h"

#include <Dict.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Parser.h>
#include <Stream.h>

#include <QtCore/QByteArray>

#include <cstring>
#include <set>
#include <vector>

namespace {

// How much of an inline image's data is read for its coding's headers.
const int InlineHeadBytes = 1 << 20;

class PageScan
{
public:
    PageScan(XRef *xref, qint64 limit) : m_xref(xref), m_limit(limit) { }

    void page(Page *page)
    {
        Object *resources = page->getResourceDictObject();
        m_resources.push_back(resources && resources->isDict() ? resources->copy() : Object(objNull));
        Object contents = page->getContents();
        if (contents.isStream() || contents.isArray())
            content(&contents);
        Object annots = page->getAnnotsObject();
        for (int i = 0; annots.isArray() && i < annots.arrayGetLength() && !over(); ++i) {
            Object annot = annots.arrayGet(i);
            Object appearance = annot.isDict() ? annot.dictLookup("AP") : Object(objNull);
            if (!appearance.isDict())
                continue;
            Object normal = appearance.dictLookup("N");
            if (normal.isStream()) {
                form(appearance.getDict()->lookupNF("N"), normal);
            } else if (normal.isDict()) {
                for (int s = 0; s < normal.dictGetLength() && !over(); ++s) {
                    Object state = normal.dictGetVal(s);
                    if (state.isStream())
                        form(normal.dictGetValNF(s), state);
                }
            }
        }
        m_resources.pop_back();
    }

    qint64 largest = 0;

private:
    bool over() const { return largest > m_limit; }

    void weigh(qint64 bytes) { largest = qMax(largest, bytes); }

    // name in the resources' category, innermost first, with the reference
    // it is named by.
    Object lookup(const char *category, const char *name, Object *ref)
    {
        for (auto it = m_resources.rbegin(); it != m_resources.rend(); ++it) {
            if (!it->isDict())
                continue;
            Object entries = it->dictLookup(category);
            if (!entries.isDict())
                continue;
            Object found = entries.dictLookup(name);
            if (!found.isNull()) {
                *ref = entries.getDict()->lookupNF(name).copy();
                return found;
            }
        }
        return Object(objNull);
    }

    // A content stream drawn once per reference (forms, patterns, glyphs),
    // with its own resources or the ones around it.
    void form(const Object &ref, Object &stream)
    {
        if (ref.isRef() && !m_seen.insert(ref.getRefNum()).second)
            return;
        if (m_resources.size() > 64)
            return;
        Object resources = stream.streamGetDict()->lookup("Resources");
        m_resources.push_back(resources.isDict() ? std::move(resources) : Object(objNull));
        content(&stream);
        m_resources.pop_back();
    }

    void content(Object *contents)
    {
        Parser parser(m_xref, contents, false);
        std::vector<Object> operands;
        for (Object obj = parser.getObj(); !obj.isEOF() && !obj.isError() && !over(); obj = parser.getObj()) {
            if (!obj.isCmd()) {
                if (operands.size() < 8)
                    operands.push_back(std::move(obj));
                continue;
            }
            const char *cmd = obj.getCmd();
            const Object *last = operands.empty() ? nullptr : &operands.back();
            if (!strcmp(cmd, "BI")) {
                inlineImage(&parser);
            } else if (last && last->isName()) {
                if (!strcmp(cmd, "Do"))
                    xObject(last->getName());
                else if (!strcmp(cmd, "gs"))
                    graphicsState(last->getName());
                else if (!strcmp(cmd, "scn") || !strcmp(cmd, "SCN"))
                    pattern(last->getName());
            }
            if (!strcmp(cmd, "Tf") && operands.size() >= 2 && operands[operands.size() - 2].isName())
                font(operands[operands.size() - 2].getName());
            operands.clear();
        }
    }

    void xObject(const char *name)
    {
        Object ref;
        Object obj = lookup("XObject", name, &ref);
        if (!obj.isStream())
            return;
        Object subtype = obj.streamGetDict()->lookup("Subtype");
        if (subtype.isName("Form"))
            form(ref, obj);
        else if (subtype.isName("Image"))
            weigh(MlPdfDecodeCost::decoderBytes(obj.getStream(), true, m_limit));
    }

    void graphicsState(const char *name)
    {
        Object ref;
        Object state = lookup("ExtGState", name, &ref);
        Object mask = state.isDict() ? state.dictLookup("SMask") : Object(objNull);
        if (!mask.isDict())
            return;
        Object group = mask.dictLookup("G");
        if (group.isStream())
            form(mask.getDict()->lookupNF("G"), group);
    }

    void pattern(const char *name)
    {
        Object ref;
        Object pattern = lookup("Pattern", name, &ref);
        if (pattern.isStream())
            form(ref, pattern);
    }

    void font(const char *name)
    {
        Object ref;
        Object font = lookup("Font", name, &ref);
        if (!font.isDict() || !font.dictLookup("Subtype").isName("Type3"))
            return;
        if (ref.isRef() && !m_seen.insert(ref.getRefNum()).second)
            return;
        Object glyphs = font.dictLookup("CharProcs");
        Object resources = font.dictLookup("Resources");
        m_resources.push_back(resources.isDict() ? std::move(resources) : Object(objNull));
        for (int i = 0; glyphs.isDict() && i < glyphs.dictGetLength() && !over(); ++i) {
            Object glyph = glyphs.dictGetVal(i);
            if (glyph.isStream())
                form(glyphs.dictGetValNF(i), glyph);
        }
        m_resources.pop_back();
    }

    // The dictionary up to ID, as poppler reads it, and the data up to EI
    // (white space, "EI", white space or the end), weighed as poppler
    // would decode them.
    void inlineImage(Parser *parser)
    {
        Object dict(new Dict(m_xref));
        Object obj = parser->getObj();
        while (!obj.isCmd("ID") && !obj.isEOF()) {
            if (obj.isName()) {
                const std::string key = obj.getName();
                Object value = parser->getObj();
                if (value.isEOF() || value.isError())
                    break;
                dict.dictAdd(key.c_str(), std::move(value));
            }
            obj = parser->getObj();
        }
        if (!obj.isCmd("ID"))
            return;
        Stream *in = parser->getStream();
        // The coded headers lie at the data's start: the rest is only
        // looked through for its end.
        QByteArray data;
        char last[3] = {'x', 'x', 'x'};
        for (int c = in->getChar(); c != EOF; c = in->getChar()) {
            if (data.size() < InlineHeadBytes)
                data.append(char(c));
            last[0] = last[1];
            last[1] = last[2];
            last[2] = char(c);
            if (last[1] == 'E' && last[2] == 'I' && isWhite(last[0])) {
                const int next = in->lookChar();
                if (next == EOF || isWhite(char(next)))
                    break;
            }
        }
        Dict *imageDict = dict.getDict();
        Stream *image = new MemStream(data.constData(), 0, data.size(), std::move(dict));
        image = image->addFilters(imageDict);
        weigh(MlPdfDecodeCost::decoderBytes(image, true, m_limit));
        delete image;
    }

    static bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }

    XRef *const m_xref;
    const qint64 m_limit;
    std::vector<Object> m_resources;
    std::set<int> m_seen;
};

} // namespace

qint64 mlPdfPageDecoderBytes(PDFDoc *doc, Page *page, qint64 limit)
{
    PageScan scan(doc->getXRef(), limit);
    scan.page(page);
    return scan.largest;
}
