/*
 * Runs modal message boxes and lets scripts close them early. show() enters its box in m_open and
 * blocks in exec(); closeAll(), called from inside that loop, takes boxes out of m_open and then
 * hides them. Membership in m_open is thus the signal between the two: a box no longer listed when
 * its show() resumes was closed from outside and answers Cancel.
 */
#include "core/popups/rctqmessagebox.h"

#include "core/kit/voguikit.h"
#include "core/windows/rctqwinmanager.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

RCTQMessageBox::RCTQMessageBox()
    : WEXAModule("RCTQMessageBox")
{
}

RCTQMessageBox::~RCTQMessageBox()
{
    // A box counted here has a show() call still on the stack; that call finds its guarded self
    // null and answers Cancel.
    const int pending = openBoxes().size();
    if (pending)
        wexa_warning(VoTag::MsgBox, "pending message box: %d", pending);
}

QList<QMessageBox *> RCTQMessageBox::openBoxes() const
{
    QList<QMessageBox *> boxes;
    // A box destroyed with its parent leaves a null entry until some show() call resumes and
    // sweeps it out.
    for (const QPointer<QMessageBox> &box : m_open) {
        if (box)
            boxes.append(box.data());
    }
    return boxes;
}

QWidget *RCTQMessageBox::parentWindow(const QVariant &parentId) const
{
    // A value that does not convert to a number gives 0 as well, and so means no parent.
    const int id = parentId.toInt();
    if (id == 0)
        return nullptr;
    auto *windows = bridge() ? qobject_cast<RCTQWinManager *>(bridge()->findModule(&RCTQWinManager::staticMetaObject))
                             : nullptr;
    RCTQWinBase *window = windows ? windows->findWindow(id) : nullptr;
    if (!window) {
        wexa_warning(VoTag::MsgBox, "invalid parent window: %d", id);
        return nullptr;
    }
    return window->window();
}

void RCTQMessageBox::show(const QVariant &parentId, const QVariant &icon, const QVariant &title,
                          const QVariant &text, const QVariant &buttons, const QVariant &defaultButton,
                          const QVariant &callback)
{
    QWidget *parent = parentWindow(parentId);
    const QString titleText = title.toString();
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Icon(icon.toInt()), titleText, text.toString(),
                                                QMessageBox::StandardButtons(buttons.toInt()), parent,
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    box->setWindowTitle(titleText);
    // Has to follow the constructor's button set: a default that is not among the box's buttons
    // has no effect.
    box->setDefaultButton(QMessageBox::StandardButton(defaultButton.toInt()));
    // Listed before exec(), so that a closeAll() from within the loop finds the box.
    m_open.append(box);

    // The module, the bridge and the box may all go while the loop runs.
    QPointer<RCTQMessageBox> self(this);
    QPointer<WEXABridge> bridge(this->bridge());
    box->exec();

    int answer = QMessageBox::Cancel;
    // self comes first because m_open is a member. removeOne() fails when closeAll() has already
    // taken the box, which leaves Cancel. A click on Yes answers 16384 (0x4000); without a clicked
    // button standardButton() gives 0.
    if (self && box && m_open.removeOne(box))
        answer = box->standardButton(box->clickedButton());
    if (self)
        m_open.removeAll(QPointer<QMessageBox>()); // boxes destroyed with their parent
    delete box.data();
    if (bridge)
        bridge->enqueueCallback(callback, QVariantList{answer});
}

void RCTQMessageBox::closeAll(const QVariant &parentId, const QVariant &callback)
{
    QWidget *parent = parentWindow(parentId);
    QList<QPointer<QMessageBox>> closing;
    // Boxes leave the list before any is hidden. Hiding first would let them still count as
    // listed, and their show() calls would not answer Cancel.
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (!*it || !parent || (*it)->parentWidget() == parent) {
            closing.append(*it);
            it = m_open.erase(it);
        } else {
            ++it;
        }
    }
    // Hiding a box ends its modal run; its show() resumes after this call.
    for (const QPointer<QMessageBox> &box : closing) {
        if (box)
            box->hide();
    }
    if (bridge())
        bridge()->enqueueCallback(callback, QVariantList());
}
