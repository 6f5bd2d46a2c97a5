/*
 * Every message box goes through show(). It fills in the missing buttons and default, then passes
 * the Message to the installed interceptor or to a modal box on screen. The interceptor lives in
 * one function-local static, shared by show() and setInterceptor() for the whole process.
 * showOnScreen() turns the button flags into English OK and Cancel buttons and turns the click
 * back into a flag.
 */
#include "platform/core/MessageService.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <utility>

namespace platform {

namespace {

// Being a function-local static, the slot exists on first use even when that happens during static
// initialisation.
MessageService::Interceptor &interceptorSlot()
{
    static MessageService::Interceptor slot;
    return slot;
}

QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Information: break;
    }
    return QMessageBox::Information;
}

// A message box that places itself in the middle of its screen once its
// final size is known, instead of over its parent.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        // Centring waits for the show event because only then is the frame's final size known; the
        // parent's screen is used, else the primary one.
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
};

} // namespace

int MessageService::show(QWidget *parent, const QString &caption, const QString &text,
                         MsgIcon icon, int buttons, int defaultButton)
{
    // A box with no buttons would have nothing to press, so it gets OK alone.
    if (buttons == NoButton)
        buttons = OK;
    Message message{parent, caption, text, icon, buttons, defaultButton,
                    (buttons & Cancel) ? Cancel : OK};
    // A default that names a missing button falls back: buttons Cancel with default OK gives
    // default Cancel.
    if ((message.defaultButton & buttons) == 0)
        message.defaultButton = (buttons & OK) ? OK : Cancel;
    // The interceptor sees the Message after these fixes, so tests get the same values the screen
    // would use.
    if (const Interceptor &intercept = interceptorSlot())
        return intercept(message);
    return showOnScreen(message);
}

MessageService::Interceptor MessageService::setInterceptor(Interceptor interceptor)
{
    return std::exchange(interceptorSlot(), std::move(interceptor));
}

int MessageService::showOnScreen(const Message &message)
{
    CentredMessageBox box(message.parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(boxIcon(message.icon));
    box.setWindowTitle(message.caption);
    // A Windows line break shows as one line break.
    box.setText(QString(message.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setTextFormat(Qt::PlainText);

    // The buttons carry their English texts whatever translation is loaded.
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    if (message.buttons & OK)
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    if (message.buttons & Cancel)
        cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(message.defaultButton == Cancel ? cancel : ok);
    box.setEscapeButton(message.escapeButton == Cancel ? cancel : ok);

    box.exec();
    const auto *clicked = box.clickedButton();
    if (clicked && clicked == cancel)
        return Cancel;
    if (clicked && clicked == ok)
        return OK;
    // Closing the box without a button, by Escape or the close box, counts as the escape button.
    return message.escapeButton;
}

} // namespace platform
