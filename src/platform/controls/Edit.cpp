#include "platform/controls/Edit.h"

#include "platform/core/ExceptionGuard.h"
#include "platform/controls/VirtualKeys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QValidator>

namespace platform {

namespace {

// Turns every letter of the input into upper case in place, so the caret and
// the length stay as they are (upper-casing never changes the length of the
// Cyrillic and Latin letters a directory holds). Typed text is upper-cased
// before it reaches the field, so this catches what comes in otherwise
// (pasting, dropping); the field's rewrite of its text then clears the
// modified flag and the undo history, and the flag is set again on textEdited.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        const QString upper = input.toUpper();
        if (upper.size() == input.size())
            input = upper;
        return Acceptable;
    }
};

bool leavesTheWindowOrMenu(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason;
}

// Text that upper-casing would change but whose length it keeps; empty otherwise.
QString upperCased(const QString &text)
{
    const QString upper = text.toUpper();
    return upper != text && upper.size() == text.size() ? upper : QString();
}

} // namespace

Edit::Edit(QWidget *parent) : QLineEdit(parent)
{
    // Every change by the user marks the field modified, also one that the
    // upper-case rewrite of a pasted text would otherwise leave unmarked.
    connect(this, &QLineEdit::textEdited, this, [this] { setModified(true); });
}

void Edit::setUpperCase(bool on)
{
    if (m_upperCase == on)
        return;
    m_upperCase = on;
    setValidator(on ? new UpperCaseValidator(this) : nullptr);
    if (on)
        setText(text().toUpper());
}

bool Edit::wholeTextSelected() const
{
    return selectedText().size() == text().size();
}

void Edit::keyPressEvent(QKeyEvent *event)
{
    // A handler that fails stops the key there, as one that consumes it.
    QPointer<Edit> self(this);
    if (onKeyDown) {
        quint16 key = vk::fromQtKey(event->key());
        const bool done = guarded([&] { onKeyDown(this, key, event->modifiers()); });
        if (!self)
            return;
        if (!done || key == 0) {
            event->accept();
            return;
        }
    }
    const QString text = event->text();
    if (onKeyPress && !text.isEmpty()) {
        QChar ch = text.front();
        const bool done = guarded([&] { onKeyPress(this, ch); });
        if (!self)
            return;
        if (!done || ch.isNull()) {
            event->accept();
            return;
        }
    }
    // A typed letter goes in as upper case, keeping the field's undo history
    // and modified flag as for any other character.
    if (m_upperCase) {
        if (const QString upper = upperCased(event->text()); !upper.isEmpty()) {
            QKeyEvent upperEvent(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                                 event->nativeVirtualKey(), event->nativeModifiers(), upper,
                                 event->isAutoRepeat(), quint16(event->count()), event->device());
            QLineEdit::keyPressEvent(&upperEvent);
            event->setAccepted(upperEvent.isAccepted());
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void Edit::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_upperCase) {
        if (const QString upper = upperCased(event->commitString()); !upper.isEmpty()) {
            QInputMethodEvent upperEvent(event->preeditString(), event->attributes());
            upperEvent.setCommitString(upper, event->replacementStart(), event->replacementLength());
            QLineEdit::inputMethodEvent(&upperEvent);
            event->setAccepted(upperEvent.isAccepted());
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

void Edit::keyReleaseEvent(QKeyEvent *event)
{
    // A key comes up in the control that has the focus by then: a press that
    // moved the focus to another control of the window hands it the release.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != this && focus->window() == window()) {
        QCoreApplication::sendEvent(focus, event);
        return;
    }
    // A held key repeats its key-down only; it comes up once.
    if (onKeyUp && !event->isAutoRepeat()) {
        quint16 key = vk::fromQtKey(event->key());
        QPointer<Edit> self(this);
        guarded([&] { onKeyUp(this, key, event->modifiers()); });
        if (!self)
            return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void Edit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (m_autoSelect && reason != Qt::MouseFocusReason && !leavesTheWindowOrMenu(reason))
        selectAll();
}

void Edit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!onExit || leavesTheWindowOrMenu(event->reason()))
        return;
    // The field is left only for another control of its own window; a
    // message box or another window taking the focus is no exit.
    const QWidget *next = QApplication::focusWidget();
    if (next && next != this && next->window() == window())
        guarded([&] { onExit(this); });
}

} // namespace platform
