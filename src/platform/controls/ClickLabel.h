#pragma once

#include <QLabel>

namespace platform {

// A label that reports a click with the left mouse button. It never takes the
// focus, so a click leaves the focused control where it is.
class ClickLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace platform
