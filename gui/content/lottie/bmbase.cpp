/*
 * Gives Lottie elements their shared tree handling: owned children, deep copies, and default walks
 * that hand evaluation and painting down in list order.
 */
#include "content/lottie/bmbase.h"

BMBase::BMBase(const BMBase &other)
    : m_name(other.m_name)
    , m_hidden(other.m_hidden)
{
    m_children.reserve(other.m_children.size());
    for (const BMBase *child : other.m_children) {
        // clone() keeps the child's own class; copying it as a plain BMBase would lose its
        // properties.
        BMBase *copy = child->clone();
        copy->m_parent = this;
        m_children.append(copy);
    }
}

BMBase::~BMBase() { qDeleteAll(m_children); }

void BMBase::appendChild(BMBase *child)
{
    child->m_parent = this;
    m_children.append(child);
}

void BMBase::prependChild(BMBase *child)
{
    child->m_parent = this;
    m_children.prepend(child);
}

void BMBase::insertChild(int index, BMBase *child)
{
    child->m_parent = this;
    // An index outside the list is clamped, so -1 prepends and a too large one appends.
    m_children.insert(qBound(0, index, m_children.size()), child);
}

bool BMBase::active(int) const { return !m_hidden; }

void BMBase::updateProperties(int frame) { update(frame); }

void BMBase::update(qreal frame)
{
    // Hidden children are evaluated too; only render() skips them.
    for (BMBase *child : qAsConst(m_children))
        child->update(frame);
}

void BMBase::render(LottieRenderer &renderer) const
{
    for (const BMBase *child : m_children) {
        if (!child->hidden())
            child->render(renderer);
    }
}

void BMBase::readBase(const QJsonObject &json)
{
    m_name = json.value(QLatin1String("nm")).toString();
    m_hidden = json.value(QLatin1String("hd")).toBool();
}
