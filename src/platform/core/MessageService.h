#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace platform {

enum class MsgIcon { Error, Warning, Question, Information };

// One message box as the program asked for it.
struct Message {
    QWidget *parent = nullptr;
    QString caption;
    QString text;
    MsgIcon icon = MsgIcon::Information;
    int buttons = 0;       // MessageService::OK, MessageService::Cancel or both
    int defaultButton = 0; // the button that Enter presses
    int escapeButton = 0;  // the button that Escape and the close box press
};

// Every message box of the program goes through here, so that tests can
// read and answer them without a screen.
class MessageService {
public:
    enum Button : int { NoButton = 0, OK = 0x1, Cancel = 0x2 };

    using Interceptor = std::function<int(const Message &)>;

    // Shows a modal box centred on the screen and returns the button pressed.
    // The escape button is Cancel when the box has one, otherwise OK.
    static int show(QWidget *parent, const QString &caption, const QString &text, MsgIcon icon,
                    int buttons = OK, int defaultButton = OK);

    // While an interceptor is installed, it answers every box in place of the
    // screen. Returns the one it replaces; an empty function removes it.
    static Interceptor setInterceptor(Interceptor interceptor);

private:
    static int showOnScreen(const Message &message);
};

} // namespace platform
