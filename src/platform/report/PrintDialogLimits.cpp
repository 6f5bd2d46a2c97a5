#include "platform/report/PrintDialogLimits.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTabWidget>

namespace platform {

namespace {

// The controls of the system's dialogs (named as the toolkit names them)
// whose choices the report can't keep.
constexpr const char *kHidden[] = {
    "pagesRadioButton", "pagesLineEdit",    // a free list of pages
    "pageSetLabel",     "pageSetCombo",     // odd or even pages
    "printCurrentPage", "printSelection",   // other ranges
    "collate",          "reverse",          // order of the sheets
    "reversePortrait",  "reverseLandscape", // orientations upside down
    "pagesPerSheetButtonGroup",
};

// A tab is kept when it holds one of these; the others (colour and duplex,
// job options, the printer's advanced options) go.
constexpr const char *kTabsKept[] = {"copies", "pageSetup"};

// The group box around a named control, or nullptr.
QWidget *groupOf(const QWidget *window, const char *name)
{
    const QWidget *control = window->findChild<QWidget *>(QLatin1String(name));
    return control ? qobject_cast<QGroupBox *>(control->parentWidget()) : nullptr;
}

} // namespace

PrintDialogLimits::PrintDialogLimits(QPrintDialog &dialog) : QObject(&dialog), m_dialog(dialog)
{
    // The dialog opens others of its own (the printer's properties), so the
    // whole application's show events are watched while the dialog lives.
    qApp->installEventFilter(this);
}

void PrintDialogLimits::apply(QPrintDialog &dialog)
{
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize);
    auto *limits = new PrintDialogLimits(dialog);
    limits->trim(&dialog);
}

bool PrintDialogLimits::belongsToTheDialog(const QWidget *widget) const
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget == &m_dialog)
            return true;
    }
    return false;
}

// The dialog puts some controls back each time it is shown, before its
// windows receive their show event.
bool PrintDialogLimits::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && belongsToTheDialog(widget))
            trim(widget);
    }
    return QObject::eventFilter(watched, event);
}

void PrintDialogLimits::trim(QWidget *window) const
{
    for (const char *name : kHidden) {
        for (QWidget *control : window->findChildren<QWidget *>(QLatin1String(name)))
            control->hide();
    }
    if (QWidget *margins = groupOf(window, "topMargin"))
        margins->hide();
    if (QWidget *paper = groupOf(window, "pageSizeCombo"))
        paper->setEnabled(false); // the report's paper is always A4

    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            bool kept = false;
            for (const char *name : kTabsKept)
                kept = kept || tabs->widget(i)->objectName() == QLatin1String(name)
                       || tabs->widget(i)->findChild<QWidget *>(QLatin1String(name));
            tabs->setTabVisible(i, kept);
        }
    }

    if (window == &m_dialog) {
        // The standard text of an OK button, in the language the toolkit speaks.
        const QDialogButtonBox standard(QDialogButtonBox::Ok);
        const QString okText = standard.button(QDialogButtonBox::Ok)->text();
        for (QDialogButtonBox *buttons : window->findChildren<QDialogButtonBox *>()) {
            if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                ok->setText(okText);
        }
    }
}

} // namespace platform
