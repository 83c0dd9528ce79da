#ifndef BMBASE_H
#define BMBASE_H

// Lottie element tree: one node per layer, group, shape, paint, transform or
// modifier, read from the animation's JSON. The tree built from the JSON is a
// blueprint; a frame is a deep copy of it evaluated at that frame
// (updateProperties) and then walked by a LottieRenderer (render).
// Trees are built and evaluated on the frame thread and painted on the GUI
// thread; one tree is never used by two threads at once.
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

class LottieRenderer;

class BMBase
{
public:
    // An empty root element.
    BMBase() = default;
    // A deep copy of other and all its children; the copy has no parent.
    BMBase(const BMBase &other);
    BMBase &operator=(const BMBase &) = delete;
    virtual ~BMBase();

    // A deep copy of this element of its own class.
    virtual BMBase *clone() const { return new BMBase(*this); }

    QString name() const { return m_name; }
    bool hidden() const { return m_hidden; }
    BMBase *parent() const { return m_parent; }
    void setParent(BMBase *parent) { m_parent = parent; }
    const QList<BMBase *> &children() const { return m_children; }
    // Children are owned; they get this element as their parent.
    void appendChild(BMBase *child);
    void prependChild(BMBase *child);
    void insertChild(int index, BMBase *child);

    // Whether the element takes part in the frame.
    virtual bool active(int frame) const;
    // Evaluates the element and its children at frame.
    virtual void updateProperties(int frame);
    virtual void render(LottieRenderer &renderer) const;

protected:
    // Reads the members every element has ("nm", "hd").
    void readBase(const QJsonObject &json);
    // Evaluation at a frame of the element's own time (a layer's time runs
    // from its start time).
    virtual void update(qreal frame);

    QString m_name;
    bool m_hidden = false;
    BMBase *m_parent = nullptr;
    QList<BMBase *> m_children;

    friend class BMGroup;
};

#endif // BMBASE_H
