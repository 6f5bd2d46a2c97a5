/*
 * Builds a small window that stays on top, with a bar, a centred line of text and a Cancel button,
 * and places it in the middle of the primary screen. setProgress() updates the bar and the text
 * together. The button, Escape and the close box only emit cancelRequested and leave closing to
 * the owner.
 */
#include "platform/report/PrintProgressDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace platform {

PrintProgressDialog::PrintProgressDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                          | Qt::CustomizeWindowHint),
      m_bar(new QProgressBar(this)), m_text(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("PrintProgress"));
    setWindowTitle(QStringLiteral("Printing progress"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_text->setAlignment(Qt::AlignCenter);
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    // With the text still empty, 0 passes the check in setProgress(), so the label reads 0 from
    // the start.
    setProgress(0);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_text);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &PrintProgressDialog::cancelRequested);

    // The window is 300 wide and as tall as the layout needs.
    resize(300, sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void PrintProgressDialog::setProgress(int percent)
{
    // Only multiples of 5 get through, and a value already shown is skipped: after 40, both 42 and
    // another 40 change nothing.
    if (percent % 5 != 0 || (percent == m_bar->value() && !m_text->text().isEmpty()))
        return;
    m_bar->setValue(percent);
    m_text->setText(QString::number(percent) + QStringLiteral("% ") + QStringLiteral(" Completed"));
}

QString PrintProgressDialog::progressText() const
{
    return m_text->text();
}

int PrintProgressDialog::progressValue() const
{
    return m_bar->value();
}

// QDialog::reject() is not called, so the window stays open until its owner closes it.
void PrintProgressDialog::reject()
{
    // Escape or the close box cancel like the button.
    emit cancelRequested();
}

} // namespace platform
