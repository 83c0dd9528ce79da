/*
 * Keeps a set of form widgets laid out over the area and in step with the property maps passed in.
 * The uid and oid of a map give the key under which its view is stored, and a view is created,
 * updated or destroyed through the private class. One scale, from viewScale(), places all forms;
 * it is applied again when the area is resized or the view size changes. The forms are child
 * widgets, so this code belongs on the GUI thread.
 */
#include "whiteboard/forms/qwbformarea.h"
#include "whiteboard/forms/qwbformview.h"
#include "whiteboard/wbtags.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>

// A scale change smaller than this does not re-send application properties.
static const float kScaleEpsilon = 0.00001f;

// create() and destroy() are the two places that change the map of forms, which keeps it matched
// to the living child widgets.
class QWBFormAreaPrivate
{
public:
    void init(QWBFormArea *a) { area = a; }
    QWBFormView *find(const QVariantMap &map) const
    {
        // A missing id reads as 0, and an unknown key gives null.
        const int uid = map.value(QStringLiteral("uid")).toInt();
        const int oid = map.value(QStringLiteral("oid")).toInt();
        return forms.value(QWBFormInfo::formKey(uid, oid));
    }
    QWBFormView *create(const QWBFormInfo &info, float scale);
    void apply(QWBFormView *view, const QVariantMap &map, float scale);
    void destroy(qint64 key);

    QWBFormArea *area = nullptr;
    QPointer<WEXABridge> bridge;
    QSize viewSize{ -1, -1 };
    // Form views by form key; children of the area, destroyed explicitly on
    // removal (the map does not own them).
    QMap<qint64, QWBFormView *> forms;
};

QWBFormView *QWBFormAreaPrivate::create(const QWBFormInfo &info, float scale)
{
    auto *view = new QWBFormView(info, area);
    view->enableTouchHandler(false);
    view->startApplication(bridge, info.type, QVariant(info.appProps()));
    view->setGeometry(info.pixelRect(scale));
    // Shown only after it has its geometry, so it does not flash at a default position. A hidden
    // form has its application started all the same.
    view->setVisible(info.hide == 0);
    forms.insert(info.key(), view);
    return view;
}

void QWBFormAreaPrivate::apply(QWBFormView *view, const QVariantMap &map, float scale)
{
    view->info.update(map, false);
    // Stored before appProps() is read, because updateFormSize() later takes info.scale as the
    // scale the application was last sent.
    view->info.scale = scale;
    view->setVisible(view->info.hide == 0);
    view->setGeometry(view->info.pixelRect(scale));
    view->setAppProperties(view->info.appProps());
}

void QWBFormAreaPrivate::destroy(qint64 key)
{
    // Taken out of the map first, so a lookup made while closeViews() runs no longer finds a view
    // that is about to be deleted.
    QWBFormView *view = forms.take(key);
    if (!view)
        return;
    view->closeViews();
    delete view;
}

QWBFormArea::QWBFormArea(QWidget *parent)
    : QWidget(parent), WEXAObject("QWBFormArea"), d(new QWBFormAreaPrivate)
{
    d->init(this);
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
}

QWBFormArea::~QWBFormArea()
{
    // The scripts' views of each form close before the widgets go with the
    // area's other children.
    for (QWBFormView *view : qAsConst(d->forms))
        view->closeViews();
    // The private data goes before the QWidget destructor deletes the form views, so their
    // teardown must not call back into the area.
    delete d;
}

WEXABridge *QWBFormArea::bridge() const
{
    return d->bridge;
}

void QWBFormArea::setBridge(WEXABridge *bridge)
{
    // Reaches only forms created from now on; startApplication() is not repeated for existing
    // ones. The QPointer turns null if the bridge is destroyed.
    d->bridge = bridge;
}

QSize QWBFormArea::viewSize() const
{
    return d->viewSize;
}

void QWBFormArea::setViewSize(const QSize &size)
{
    d->viewSize = size;
    updateFormSize();
}

float QWBFormArea::viewScale() const
{
    // Width decides whenever it is usable: an area of 1600x600 with a view size of 800x600 gives
    // 2.0, although the heights alone would give 1.0. With the view size still at -1 the scale is
    // 1.
    if (width() > 0 && d->viewSize.width() > 0)
        return float(width()) / float(d->viewSize.width());
    if (height() > 0 && d->viewSize.height() > 0)
        return float(height()) / float(d->viewSize.height());
    return 1.0f;
}

void QWBFormArea::updateFormSize()
{
    const float s = viewScale();
    for (QWBFormView *view : qAsConst(d->forms)) {
        view->setGeometry(view->info.pixelRect(s));
        // The comparison is with the scale last sent, not the last one computed, so many tiny
        // changes add up until they pass the threshold. A resize that leaves the scale alone moves
        // no properties.
        if (qAbs(s - view->info.scale) > kScaleEpsilon) {
            view->info.scale = s;
            view->setAppProperties(view->info.appProps());
        }
    }
}

void QWBFormArea::addForm(const QVariantMap &map)
{
    const float s = viewScale();
    const QWBFormInfo info(s, map);
    // A repeated key leaves the existing form untouched; changes go through updateForm().
    if (d->forms.contains(info.key())) {
        wexa_warning(VoTag::WBFormArea, "form already exists: %d, %d", info.uid, info.oid);
        return;
    }
    d->create(info, s);
}

void QWBFormArea::updateForm(const QVariantMap &map)
{
    if (QWBFormView *view = d->find(map))
        d->apply(view, map, viewScale());
}

void QWBFormArea::raiseForm(const QVariantMap &map)
{
    if (QWBFormView *view = d->find(map))
        view->raise();
}

void QWBFormArea::removeForm(const QVariantMap &map)
{
    if (QWBFormView *view = d->find(map))
        d->destroy(view->info.key());
}

void QWBFormArea::setForms(const QVariantList &list)
{
    const float s = viewScale();
    QList<QWBFormInfo> records;
    QSet<qint64> keys;
    for (const QVariant &element : list) {
        QWBFormInfo info(s, element.toMap());
        // The first record of a key wins: [A, B, A] yields A and B.
        if (keys.contains(info.key())) {
            wexa_warning(VoTag::WBFormArea, "form already exists: %d, %d", info.uid, info.oid);
            continue;
        }
        keys.insert(info.key());
        records.append(info);
    }
    // A copy of the keys, since destroy() removes entries from the map during the loop.
    const QList<qint64> live = d->forms.keys();
    for (qint64 key : live) {
        if (!keys.contains(key))
            d->destroy(key);
    }
    // Counted after the removals and before any creation, so it is the number of old views that
    // stay. Those are updated in place and their applications are not restarted.
    const int kept = d->forms.size();
    for (const QWBFormInfo &info : qAsConst(records)) {
        if (QWBFormView *view = d->forms.value(info.key()))
            d->apply(view, info.props, s);
        else
            d->create(info, s);
    }
    // New views stack in creation order already; kept ones must be put in
    // list order, the last listed on top.
    if (kept > 0 && !records.isEmpty()) {
        // With B below A on screen and the list [A, B, C], C is created on top, but only raising
        // A, B and C in turn puts B above A.
        for (const QWBFormInfo &info : qAsConst(records)) {
            if (QWBFormView *view = d->forms.value(info.key()))
                view->raise();
        }
    }
}

QRect QWBFormArea::measureForm(const QVariantMap &map) const
{
    QWBFormView *view = d->find(map);
    if (!view)
        return QRect();
    // The geometry is relative to the area; adding pos() gives coordinates in the area's parent.
    // An unknown form gives a null rectangle.
    return view->geometry().translated(pos());
}

QWidget *QWBFormArea::formView(qint64 key) const
{
    return d->forms.value(key);
}

int QWBFormArea::formCount() const
{
    return d->forms.size();
}

void QWBFormArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Qt has already applied the new size when this event arrives, so viewScale() sees it.
    updateFormSize();
}
