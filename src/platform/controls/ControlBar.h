#pragma once

#include <QFrame>

namespace platform {

// A bar that holds bands: each child control is drawn inside a raised band
// frame with a grip at its left.
class ControlBar : public QFrame {
    Q_OBJECT

public:
    explicit ControlBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace platform
