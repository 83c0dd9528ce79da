#include "controls/rctqtextedit.h"

#include <wexabridge.h>

#include <QtGui/QTextDocument>

RCTQTextEdit::RCTQTextEdit(WEXABridge *bridge)
    : QTextEdit(nullptr)
    , VoControlView("RCTQTextEdit", this, 0x100)
    , m_bridge(bridge)
{
    // A scroll view: the runtime finds its viewport here.
    WEXAView::viewport = QTextEdit::viewport();
    connect(this, qOverload<>(&QTextEdit::textChanged), this, &RCTQTextEdit::onTextChanged);
    connect(this, qOverload<>(&QTextEdit::cursorPositionChanged), this,
            [this] { Q_EMIT cursorPositionChanged(textCursor().position()); });
}

RCTQTextEdit::~RCTQTextEdit() = default;

void RCTQTextEdit::setPlainTextJS(const QString &text)
{
    m_content.applyQuietly(this, this, [&] {
        if (toPlainText() != text)
            setPlainText(text);
    });
}

void RCTQTextEdit::setHtmlJS(const QString &html)
{
    // Compared with the edit's own HTML document, which seldom equals the
    // script's markup: only the exact text that `html` answered is a no-op.
    m_content.applyQuietly(this, this, [&] {
        if (toHtml() != html)
            setHtml(html);
    });
}

int RCTQTextEdit::getDocumentMargin() const { return int(document()->documentMargin()); }

void RCTQTextEdit::setDocumentMargin(int margin) { document()->setDocumentMargin(margin); }

void RCTQTextEdit::onTextChanged() { Q_EMIT textChanged(toPlainText()); }
