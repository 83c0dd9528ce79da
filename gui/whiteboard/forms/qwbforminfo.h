#ifndef QWBFORMINFO_H
#define QWBFORMINFO_H

#include <QtCore/QRect>
#include <QtCore/QVariantMap>

// The record of one floating form over the board: the script application
// it runs, its identity, size limits, visibility and geometry in view units
// (the scripts' design size of the board), the view scale last applied,
// and every property the scripts gave for it. A plain value; GUI thread.
class QWBFormInfo
{
public:
    explicit QWBFormInfo(float scale);
    QWBFormInfo(float scale, const QVariantMap &map);

    // Merges a script map into the record. Without force, a whole-number
    // x, y, w or h equal to the stored value truncated toward zero leaves
    // the stored fraction alone: a script echoing back what it was told
    // after a user drag does not move the form.
    void update(const QVariantMap &map, bool force);
    // What the form's script application receives: the scripts' keys
    // without geometry and limits, and the current scale.
    QVariantMap appProps() const;

    // uid * 1000000 + oid, as board items are named.
    qint64 key() const { return formKey(uid, oid); }
    static qint64 formKey(int uid, int oid) { return qint64(uid) * 1000000 + qint64(oid); }
    // The form's pixels at scale s, each product truncated toward zero.
    QRect pixelRect(float s) const;

    QVariantMap props;
    QString type;
    int uid = 0;
    int oid = 0;
    int minw = 0;
    int minh = 0;
    int maxw = 0;
    int maxh = 0;
    int hide = 0;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float scale = 1;
};

#endif // QWBFORMINFO_H
