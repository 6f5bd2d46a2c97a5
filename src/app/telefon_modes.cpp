// View mode and edit mode: a switch sets the search panel's caption, the help
// contexts, the grid's editing rights, options and column colours, and the
// marks of the two menu items, then moves the focus. Every setting that
// already has its value is left alone, so choosing the current mode again
// moves only the focus.
#include "telefon.h"

#include "DirectoryFields.h"
#include "ui_telefon.h"

#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DataSource.h"

#include <QAction>
#include <QFrame>
#include <QKeySequence>
#include <QVariant>

namespace {

const char *const HelpContextProperty = "helpContext";

void setCaption(QLabel *label, const QString &caption)
{
    if (label->text() != caption)
        label->setText(caption);
}

void setHelpContext(QWidget *panel, int context)
{
    if (panel->property(HelpContextProperty).toInt() != context)
        panel->setProperty(HelpContextProperty, context);
}

void setHelpContext(platform::Edit *field, int context)
{
    if (field->helpContext() != context)
        field->setHelpContext(context);
}

// The default item of a submenu is drawn in bold.
void setDefault(QAction *item, bool isDefault)
{
    QFont font = item->font();
    if (font.bold() == isDefault)
        return;
    font.setBold(isDefault);
    item->setFont(font);
}


void setChecked(QAction *item, bool checked)
{
    if (item->isChecked() != checked)
        item->setChecked(checked);
}

// The mode items' shortcut is taken by the window's menu wherever the focus is.
void setShortcut(QAction *item, const QKeySequence &shortcut)
{
    if (!shortcut.isEmpty() && item->shortcutContext() != Qt::ApplicationShortcut)
        item->setShortcutContext(Qt::ApplicationShortcut);
    if (item->shortcut() != shortcut)
        item->setShortcut(shortcut);
}

} // namespace

// The search panel and the seven search fields, in this order.
void TZvonbukForm::setModeHelpContexts(int context)
{
    setHelpContext(ui->Panel1, context);
    for (int i = 0; i < directory::fieldCount; ++i)
        setHelpContext(searchField(i), context);
}

// A column whose colours the mode leaves as they are is left alone.
void TZvonbukForm::setModeColumnColours(bool editMode)
{
    for (int i = 0; i < directory::fieldCount; ++i) {
        const directory::Field &field = directory::fields[std::size_t(i)];
        const directory::ColumnColours &colours = editMode ? field.edit : field.view;
        ui->DBGrid1->setColumnColors(i, colours.colour, directory::textColour(colours));
    }
}

void TZvonbukForm::mmView_Mode_ViewClick()
{
    setCaption(ui->Label1, QStringLiteral("          ПОИСК          "));
    setModeHelpContexts(1);
    DataSource1->setAutoEdit(false);
    ui->DBGrid1->setOptions(platform::grid::ViewModeOptions);
    setModeColumnColours(false);
    setDefault(ui->mmView_Mode_View, true);
    setDefault(ui->mmView_Mode_Edit, false);
    setChecked(ui->mmView_Mode_View, true);
    setChecked(ui->mmView_Mode_Edit, false);
    setShortcut(ui->mmView_Mode_Edit, QKeySequence(Qt::Key_F9));
    setShortcut(ui->mmView_Mode_View, QKeySequence());
    searchField(0)->setFocus(Qt::OtherFocusReason);
}

void TZvonbukForm::mmView_Mode_EditClick()
{
    setCaption(ui->Label1, QStringLiteral("      РЕДАКТИРОВАНИЕ     "));
    setModeHelpContexts(2);
    DataSource1->setAutoEdit(true);
    ui->DBGrid1->setOptions(platform::grid::EditModeOptions);
    setModeColumnColours(true);
    setDefault(ui->mmView_Mode_Edit, true);
    setDefault(ui->mmView_Mode_View, false);
    setChecked(ui->mmView_Mode_Edit, true);
    setChecked(ui->mmView_Mode_View, false);
    setShortcut(ui->mmView_Mode_View, QKeySequence(Qt::Key_F9));
    setShortcut(ui->mmView_Mode_Edit, QKeySequence());
    ui->DBGrid1->setFocus(Qt::OtherFocusReason);
}
