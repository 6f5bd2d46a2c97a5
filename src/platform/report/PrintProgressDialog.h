#pragma once

// The window shown while a report is being printed: a progress bar, the
// share done as text and a button that cancels the printing.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {

class PrintProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit PrintProgressDialog(QWidget *parent = nullptr);

    // Shows `percent` whenever it is a multiple of 5.
    void setProgress(int percent);
    QString progressText() const;
    int progressValue() const;

signals:
    void cancelRequested();

protected:
    void reject() override;

private:
    QProgressBar *m_bar;
    QLabel *m_text;
    QPushButton *m_cancel;
};

} // namespace platform
