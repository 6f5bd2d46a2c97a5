// View mode and edit mode: a switch sets the search panel's caption, the help
// contexts, the grid's editing rights, options and column colours, and the
// marks of the two menu items, then moves the focus. Every setting that
// already has its value is left alone, so choosing the current mode again
// moves only the focus.
#include "telefon.h"

#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DataSource.h"

#include <QAction>
#include <QFrame>
#include <QKeySequence>
#include <QVariant>

namespace {

const QColor clBlack(0, 0, 0);
const QColor clGreen(0, 128, 0);
const QColor clPurple(128, 0, 128);
const QColor clBlue(0, 0, 255);
const QColor clYellow(255, 255, 0);
const QColor clAqua(0, 255, 255);
const QColor clWhite(255, 255, 255);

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

// The search panel and the seven search fields, in this order.
void setModeHelpContexts(const TZvonbukForm &form, int context)
{
    setHelpContext(form.Panel1, context);
    for (int i = 0; i < 7; ++i)
        setHelpContext(form.searchField(i), context);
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

void TZvonbukForm::mmView_Mode_ViewClick()
{
    setCaption(Label1, QStringLiteral("          ПОИСК          "));
    setModeHelpContexts(*this, 1);
    DataSource1->setAutoEdit(false);
    DBGrid1->setOptions(platform::grid::ViewModeOptions);
    DBGrid1->setColumnColors(0, clPurple, clYellow);
    DBGrid1->setColumnColors(1, clPurple, clYellow);
    DBGrid1->setColumnColors(5, clGreen, clWhite);
    DBGrid1->setColumnColors(6, clBlue, clAqua);
    setDefault(mmView_Mode_View, true);
    setDefault(mmView_Mode_Edit, false);
    setChecked(mmView_Mode_View, true);
    setChecked(mmView_Mode_Edit, false);
    setShortcut(mmView_Mode_Edit, QKeySequence(Qt::Key_F9));
    setShortcut(mmView_Mode_View, QKeySequence());
    Edit1_Famili->setFocus(Qt::OtherFocusReason);
}

void TZvonbukForm::mmView_Mode_EditClick()
{
    setCaption(Label1, QStringLiteral("      РЕДАКТИРОВАНИЕ     "));
    setModeHelpContexts(*this, 2);
    DataSource1->setAutoEdit(true);
    DBGrid1->setOptions(platform::grid::EditModeOptions);
    for (const int column : {0, 1, 5, 6})
        DBGrid1->setColumnColors(column, clAqua, clBlack);
    setDefault(mmView_Mode_Edit, true);
    setDefault(mmView_Mode_View, false);
    setChecked(mmView_Mode_Edit, true);
    setChecked(mmView_Mode_View, false);
    setShortcut(mmView_Mode_View, QKeySequence(Qt::Key_F9));
    setShortcut(mmView_Mode_Edit, QKeySequence());
    DBGrid1->setFocus(Qt::OtherFocusReason);
}
