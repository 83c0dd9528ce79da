#ifndef MLDOCPDFWRITER_P_H
#define MLDOCPDFWRITER_P_H

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtCore/QtEndian>

// What the courseware fixtures write PDF files with.
namespace MlDocFixtures {
namespace Pdf {

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A PDF file written object by object: each object's offset is noted for
// the cross-reference table that finish() appends. Object 1 is the catalog.
class PdfWriter
{
public:
    explicit PdfWriter(int objects, const QByteArray &version = "1.4")
        : m_offsets(objects, 0), m_out("%PDF-" + version + "\n%\xe2\xe3\xcf\xd3\n")
    {
    }

    // Object id: its dictionary, and the stream's data after it if any.
    void object(int id, const QByteArray &dictionary, const QByteArray &stream = QByteArray())
    {
        m_offsets[id] = m_out.size();
        m_out += QByteArray::number(id) + " 0 obj\n" + dictionary;
        if (!stream.isEmpty())
            m_out += "\nstream\n" + stream + "\nendstream";
        m_out += "\nendobj\n";
    }

    QByteArray finish()
    {
        const int objects = m_offsets.size();
        const int xref = m_out.size();
        m_out += "xref\n0 " + QByteArray::number(objects) + "\n0000000000 65535 f \n";
        for (int id = 1; id < objects; ++id)
            m_out += QByteArray::number(m_offsets[id]).rightJustified(10, '0') + " 00000 n \n";
        m_out += "trailer\n<< /Size " + QByteArray::number(objects) + " /Root 1 0 R >>\nstartxref\n" +
                 QByteArray::number(xref) + "\n%%EOF\n";
        return m_out;
    }

    // The same with a compressed cross-reference stream (the last object id)
    // that declares declaredObjects objects: poppler makes room for each.
    QByteArray finishWithStream(int declaredObjects)
    {
        const int objects = m_offsets.size();
        const int self = objects - 1;
        m_offsets[self] = m_out.size();
        // Rows of 1 + 4 + 2 bytes: type, offset, generation.
        QByteArray rows;
        for (int id = 0; id < objects; ++id) {
            char row[7] = {char(id == 0 ? 0 : 1), 0, 0, 0, 0, 0, 0};
            qToBigEndian<quint32>(quint32(id == 0 ? 0 : m_offsets[id]), row + 1);
            if (id == 0)
                row[5] = row[6] = char(0xff);
            rows += QByteArray(row, 7);
        }
        const QByteArray packed = qCompress(rows).mid(4); // a zlib stream without Qt's length
        m_out += QByteArray::number(self) + " 0 obj\n<< /Type /XRef /Size " +
                 QByteArray::number(qMax(declaredObjects, objects)) + " /Index [0 " + QByteArray::number(objects) +
                 "] /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) +
                 " >>\nstream\n" + packed + "\nendstream\nendobj\nstartxref\n" +
                 QByteArray::number(m_offsets[self]) + "\n%%EOF\n";
        return m_out;
    }

private:
    QVector<int> m_offsets;
    QByteArray m_out;
};

inline QByteArray ref(int id)
{
    return QByteArray::number(id) + " 0 R";
}

} // namespace Pdf
} // namespace MlDocFixtures

#endif // MLDOCPDFWRITER_P_H
