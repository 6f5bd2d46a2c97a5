#pragma once

// A single-line edit field with the events and habits the search fields rely
// on: key-down, key-press and key-up handlers that may consume a key by
// setting it to 0, an exit handler run when the focus moves to another control
// of the same window, upper-case input, a modified flag (QLineEdit's), and the
// whole text selected when the field is entered other than by a mouse click.

#include <QLineEdit>

#include <functional>

namespace platform {

class Edit : public QLineEdit {
    Q_OBJECT

public:
    using KeyHandler = std::function<void(Edit *, quint16 &, Qt::KeyboardModifiers)>;
    using CharHandler = std::function<void(Edit *, QChar &)>;
    using NotifyHandler = std::function<void(Edit *)>;

    explicit Edit(QWidget *parent = nullptr);

    // Letters typed or pasted become upper case (the caret keeps its place).
    void setUpperCase(bool on);
    bool upperCase() const { return m_upperCase; }

    // Select the whole text when the field gets the focus other than by a click.
    void setAutoSelect(bool on) { m_autoSelect = on; }
    bool autoSelect() const { return m_autoSelect; }

    // The position of the field among its parent's tab stops (0-based).
    void setTabOrder(int order) { m_tabOrder = order; }
    int tabOrder() const { return m_tabOrder; }

    // Whether the whole text counts as selected (always so for an empty field).
    bool wholeTextSelected() const;

    void setHelpContext(int context) { m_helpContext = context; }
    int helpContext() const { return m_helpContext; }

    KeyHandler onKeyDown;
    CharHandler onKeyPress;
    KeyHandler onKeyUp;
    NotifyHandler onExit;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_upperCase = false;
    bool m_autoSelect = true;
    int m_tabOrder = 0;
    int m_helpContext = 0;
};

} // namespace platform
