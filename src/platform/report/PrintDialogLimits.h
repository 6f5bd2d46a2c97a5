#pragma once

// Trims the system's print dialog down to what a report's printer settings
// keep: the printer, the number of copies, the orientation, and all pages or
// one range of them. Every other choice the dialog offers (a free list of
// pages, odd or even pages, collation, reverse order, colour, duplex, paper
// size, margins, pages per sheet, job options) would be silently ignored, so
// it is hidden; the paper size stays in sight but fixed. The accept button
// reads as a standard OK button: the dialog stores settings and prints nothing.

#include <QObject>

class QPrintDialog;
class QWidget;

namespace platform {

class PrintDialogLimits : public QObject {
    Q_OBJECT

public:
    // Applies to `dialog`, and to the dialogs it opens, whenever they are
    // shown, for as long as `dialog` lives.
    static void apply(QPrintDialog &dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PrintDialogLimits(QPrintDialog &dialog);
    bool belongsToTheDialog(const QWidget *widget) const;
    void trim(QWidget *window) const;

    QPrintDialog &m_dialog;
};

} // namespace platform
