#ifndef RCTQTEXTEDIT_H
#define RCTQTEXTEDIT_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtGui/QTextOption>
#include <QtWidgets/QTextEdit>

class WEXABridge;

// A script's multi-line text edit. Its content is a controlled value in two
// forms, plain text and HTML, applied with the edit's signals blocked; every
// other change of the document (typing, pasting, undo) is reported with the
// whole plain text through textChanged(text). The cursor position is
// reported through cursorPositionChanged(pos), which QTextEdit's own signal
// of that name does not carry.
// Made by RCTQTextEditManager and owned by the runtime; GUI thread.
class RCTQTextEdit : public QTextEdit, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
    Q_PROPERTY(int documentMargin READ getDocumentMargin WRITE setDocumentMargin)
    // QTextEdit has the accessors but no property of this name, and
    // QTextOption's enum has no meta-object: its mirror below lets scripts
    // give the mode by name ("WrapAnywhere").
    Q_PROPERTY(WrapMode wordWrapMode READ getWordWrapMode WRITE setWordWrapModeJS)
public:
    enum WrapMode {
        NoWrap = QTextOption::NoWrap,
        WordWrap = QTextOption::WordWrap,
        ManualWrap = QTextOption::ManualWrap,
        WrapAnywhere = QTextOption::WrapAnywhere,
        WrapAtWordBoundaryOrAnywhere = QTextOption::WrapAtWordBoundaryOrAnywhere,
    };
    Q_ENUM(WrapMode)

    explicit RCTQTextEdit(WEXABridge *bridge);
    ~RCTQTextEdit() override;

    QString plainTextJS() const { return toPlainText(); }
    void setPlainTextJS(const QString &text);
    QString htmlJS() const { return toHtml(); }
    void setHtmlJS(const QString &html);
    WrapMode getWordWrapMode() const { return WrapMode(wordWrapMode()); }
    void setWordWrapModeJS(WrapMode mode) { setWordWrapMode(QTextOption::WrapMode(mode)); }
    int getDocumentMargin() const;
    void setDocumentMargin(int margin);
    int getMostRecentEventCount() const { return m_content.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_content.setMostRecentEventCount(count); }

Q_SIGNALS:
    void textChanged(const QString &text);
    void cursorPositionChanged(int pos);

private Q_SLOTS:
    void onTextChanged();

private:
    QPointer<WEXABridge> m_bridge;
    VoControlledValue m_content;
};

#endif // RCTQTEXTEDIT_H
