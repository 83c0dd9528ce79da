/*
 * Exercises modal boxes that a script opens with "show" and ends with a button, with "closeAll" or
 * by removing their window. Each open box runs its own event loop on top of the previous one, so
 * the tests queue the calls, act from steps that run inside those loops and compare only after the
 * answers are in. The ids returned by the queued calls tie each answer to its box. A box that ends
 * without a button being clicked must answer Cancel, exactly once, and leave the module's list.
 */
#include "nestedcalls.h"
#include "winfixture.h"

#include "core/popups/rctqmessagebox.h"

#include <votestlog.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

// The message box module: modal boxes run in nested event loops, driven
// here by timers, and closeAll over all boxes or those of one window.
class tst_RCTQMessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closeAllAnswersEveryBox();
    void closeAllOfOneWindow();
    void clickedButtonAnswers();
    void parentRemovedDuringShow();
    void closeAllWithNothingOpen();
    void invalidParent();
};

namespace {

// The numbers of QMessageBox's standard buttons, written out because the calls pass and answer
// plain integers.
enum { Yes = 0x4000, No = 0x10000, Cancel = 0x400000 };

// The base class is built first, so its kit is ready for the nested calls and for registering the
// module.
struct BoxFixture : WinFixture
{
    RCTQMessageBox *boxes = new RCTQMessageBox;
    NestedCalls calls{kit};
    BoxFixture() { kit.runtime()->addModule(boxes); }

    QVariant show(int parentId, int msecs)
    {
        // 4 is QMessageBox::Question, and No is the default button. There is no Cancel button, so
        // an answer of Cancel can only come from a box that was closed. The delay sets the order
        // in which several boxes open.
        return calls.callLater(boxes, "show",
                               {parentId, 4, QStringLiteral("Question"), QStringLiteral("Go on?"), Yes | No, No},
                               msecs);
    }
    bool waitOpen(int n)
    {
        return WexaTestKit::waitFor([&] { return boxes->openBoxes().size() == n; });
    }
};

} // namespace

void tst_RCTQMessageBox::closeAllAnswersEveryBox()
{
    BoxFixture f;
    const QVariant a = f.show(0, 0);
    // The delays of 0, 20 and 40 ms stack the boxes in a known order, which the order of the
    // answers below depends on.
    const QVariant b = f.show(0, 20);
    const QVariant c = f.show(0, 40);
    // The steps below only collect values. QCOMPARE leaves just the enclosing function when it
    // fails, so inside a lambda it would not end the test.
    QString title;
    bool defaultNo = false;
    int icon = 0;
    QVariant closed;
    f.calls.when([&] { return f.boxes->openBoxes().size() == 3; }, [&] {
        QMessageBox *box = f.boxes->openBoxes().first();
        title = box->windowTitle();
        defaultNo = box->defaultButton() == box->button(QMessageBox::No);
        icon = box->icon();
        closed = f.calls.callLater(f.boxes, "closeAll", {0});
    });
    QVERIFY(f.calls.waitAnswers({a, b, c}));
    QCOMPARE(title, QStringLiteral("Question"));
    QVERIFY(defaultNo);
    QCOMPARE(icon, int(QMessageBox::Question));
    QCOMPARE(f.calls.answer(closed), QVariantList());
    for (const QVariant &id : {a, b, c}) {
        // Each box answers on its own, although a single call closed them all.
        QCOMPARE(f.calls.answer(id), QVariantList{Cancel});
        QCOMPARE(f.calls.answerCount(id), 1);
    }
    // closeAll answers first; then the most recently opened box resumes first.
    QCOMPARE(f.calls.answeredIds(), (QVariantList{closed, c, b, a}));
    QVERIFY(f.boxes->openBoxes().isEmpty());
}

void tst_RCTQMessageBox::closeAllOfOneWindow()
{
    BoxFixture f;
    f.window(1);
    f.window(2);
    const QVariant first = f.show(1, 0);
    const QVariant second = f.show(2, 20);
    QWidget *firstParent = nullptr;
    QVariant closed;
    // Starting values that fail the checks below, so a step that never ran cannot pass unnoticed.
    int left = -1;
    QWidget *leftParent = nullptr;
    bool leftVisible = false;
    bool secondAnswered = true;
    f.calls.when([&] { return f.boxes->openBoxes().size() == 2; }, [&] {
        firstParent = f.boxes->openBoxes().first()->parentWidget();
        closed = f.calls.callLater(f.boxes, "closeAll", {1});
        // Looks at the remaining box only after closeAll has answered; before that, the list could
        // still hold both.
        f.calls.when([&] { return f.calls.answered(closed); }, [&] {
            // The box of window 2 stays open and listed.
            const QList<QMessageBox *> open = f.boxes->openBoxes();
            left = open.size();
            leftParent = open.value(0) ? open.first()->parentWidget() : nullptr;
            leftVisible = open.value(0) && open.first()->isVisible();
            secondAnswered = f.calls.answered(second);
            // The second box runs inside the loop of the first, so the first show cannot answer
            // until this box ends as well. Without the click the wait below would time out.
            if (open.value(0))
                open.first()->button(QMessageBox::No)->click();
        });
    });
    QVERIFY(f.calls.waitAnswers({first, second}));
    QCOMPARE(firstParent, f.widget(1));
    QCOMPARE(left, 1);
    QCOMPARE(leftParent, f.widget(2));
    QVERIFY(leftVisible);
    QVERIFY(!secondAnswered);
    QCOMPARE(f.calls.answer(second), QVariantList{No});
    QCOMPARE(f.calls.answer(first), QVariantList{Cancel});
}

void tst_RCTQMessageBox::clickedButtonAnswers()
{
    BoxFixture f;
    const QVariant id = f.show(0, 0);
    f.calls.when([&] { return f.boxes->openBoxes().size() == 1; },
                 [&] { f.boxes->openBoxes().first()->button(QMessageBox::Yes)->click(); });
    QVERIFY(f.calls.waitAnswers({id}));
    QCOMPARE(f.calls.answer(id), QVariantList{Yes});
    QVERIFY(f.boxes->openBoxes().isEmpty());
}

void tst_RCTQMessageBox::parentRemovedDuringShow()
{
    // The script removes the box's window while the box is open: the box
    // goes with its parent, and show answers as for a closed box.
    BoxFixture f;
    f.window(7);
    const QVariant id = f.show(7, 0);
    // Becomes null when the box is destroyed, so its deletion can be checked without touching a
    // dead object.
    QPointer<QMessageBox> box;
    f.calls.when([&] { return f.boxes->openBoxes().size() == 1; }, [&] {
        box = f.boxes->openBoxes().first();
        f.op("removeWindow", {7});
    });
    QVERIFY(f.calls.waitAnswers({id}));
    QVERIFY(!box);
    QVERIFY(!f.widget(7));
    QCOMPARE(f.calls.answer(id), QVariantList{Cancel});
    QCOMPARE(f.calls.answerCount(id), 1);

    // Nothing dangles in the list: closeAll over all boxes finds none.
    const WexaAnswer closed = f.kit.callAndWait(f.boxes, "closeAll", {0});
    QVERIFY(closed.answered);
    QVERIFY(f.boxes->openBoxes().isEmpty());
}

void tst_RCTQMessageBox::closeAllWithNothingOpen()
{
    BoxFixture f;
    const WexaAnswer a = f.kit.callAndWait(f.boxes, "closeAll", {0});
    QVERIFY(a.answered);
    // An empty list of boxes still gets an answer, so a script waiting for it is not left hanging.
    QCOMPARE(a.args, QVariantList());
}

void tst_RCTQMessageBox::invalidParent()
{
    VoTestLog log;
    BoxFixture f;
    // No window has the id 42. The box opens all the same, without a parent, and only a warning
    // tells of the bad id.
    const QVariant id = f.show(42, 0);
    bool orphan = false;
    QVariant closed;
    f.calls.when([&] { return f.boxes->openBoxes().size() == 1; }, [&] {
        orphan = !f.boxes->openBoxes().first()->parentWidget();
        // closeAll with an unknown window closes every box.
        closed = f.calls.callLater(f.boxes, "closeAll", {43});
    });
    QVERIFY(f.calls.waitAnswers({id}));
    QVERIFY(orphan);
    // One warning per call, each naming its own id: 42 from show and 43 from closeAll.
    QCOMPARE(log.count(2, QStringLiteral("msgbox"), QStringLiteral("invalid parent window: 42")), 1);
    QCOMPARE(log.count(2, QStringLiteral("msgbox"), QStringLiteral("invalid parent window: 43")), 1);
    QCOMPARE(f.calls.answer(closed), QVariantList());
    QCOMPARE(f.calls.answer(id), QVariantList{Cancel});
}

QTEST_MAIN(tst_RCTQMessageBox)
#include "tst_rctqmessagebox.moc"
