// The search fields' keys and instant search.
#include "telefon.h"

#include "DirectoryFields.h"
#include "ui_telefon.h"

#include "engine/DataSet.h"
#include "platform/controls/Edit.h"
#include "platform/controls/VirtualKeys.h"
#include "platform/grid/DBGrid.h"

#include <QAction>

namespace {

namespace vk = platform::vk;

// Tab orders of the last and the first search field: the ends of the ring.
constexpr int lastFieldOrder = directory::fieldCount - 1;
constexpr int firstFieldOrder = 0;

// The characters the key-press handler acts on.
constexpr char16_t charBackspace = 8;
constexpr char16_t charEnter = 13;
constexpr char16_t charEscape = 27;

// The window's next-control search: from `from`, walk the window's tab
// sequence in one direction, wrapping round, and focus the first control that
// is a tab stop and can take the focus (it and its parents visible and
// enabled). When there is none, the focus stays where it is.
void focusNextControl(QWidget *from, bool forward)
{
    QWidget *const window = from->window();
    for (QWidget *w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w == window || w->window() != window || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

} // namespace

void TZvonbukForm::Edit1_FamiliKeyDown(platform::Edit *sender, quint16 &key, Qt::KeyboardModifiers)
{
    const bool viewMode = ui->mmView_Mode_View->isChecked();
    switch (key) {
    case vk::Left:
        if (sender->wholeTextSelected())
            SelectPrevEdit(sender);
        break;
    case vk::Right:
        if (sender->wholeTextSelected())
            SelectNextEdit(sender);
        break;
    case vk::Up:
        // The flags decide, not the record's position: on the first record
        // reached by moving up one more Up is taken, finds nothing and sets
        // the beginning-of-data flag.
        if (!Table1.bof() && viewMode) {
            Table1.prior();
            key = 0;
        }
        break;
    case vk::Down:
        if (!Table1.eof() && viewMode) {
            Table1.next();
            key = 0;
        }
        break;
    case vk::F2:
        // Toggles between the whole text selected and the caret at its end.
        if (sender->wholeTextSelected()) {
            if (sender->hasSelectedText())
                sender->setCursorPosition(sender->selectionStart() + sender->selectionLength());
        } else {
            sender->selectAll();
        }
        break;
    default:
        break;
    }
}

void TZvonbukForm::Edit1_FamiliKeyPress(platform::Edit *sender, QChar &key)
{
    switch (key.unicode()) {
    case charBackspace:
        if (sender->text().isEmpty()) {
            SelectPrevEdit(sender);
            key = QChar();
        }
        break;
    case charEnter:
        SelectNextEdit(sender);
        key = QChar();
        break;
    case charEscape:
        close();
        key = QChar();
        break;
    default:
        break;
    }
}

// Instant search: the release of any key but Up and Down moves the current
// record to the first record of the search result whose field begins with the
// field's text; a field left empty searches at once.
void TZvonbukForm::Edit1_FamiliKeyUp(platform::Edit *sender, quint16 &key, Qt::KeyboardModifiers)
{
    if (!ui->mmOptions_InstantSearch->isChecked())
        return;
    const int field = fieldOf(sender);
    if (key == vk::Up || key == vk::Down || field < 0)
        return;

    // The record field is named "Nsa" and the search field's name from its
    // first "_" on ("Nsa_Famili"); the data set finds Nsa_famili by it, in
    // any letter case, and a missing field is reported under this name.
    const QString searchName = QLatin1String(directory::fields[std::size_t(field)].searchField);
    const QString fieldName = QStringLiteral("Nsa") + searchName.mid(searchName.indexOf(u'_'));
    const QString text = sender->text();
    if (Table1.locate(fieldName.toStdString(), text.toStdString()))
        ui->DBGrid1->showRowInMiddle(Table1.currentRow());
    if (text.isEmpty())
        DoSearch();
}

void TZvonbukForm::SelectNextEdit(platform::Edit *field)
{
    if (field->tabOrder() < lastFieldOrder)
        focusNextControl(field, true);
    else
        searchField(firstFieldOrder)->setFocus(Qt::TabFocusReason);
}

void TZvonbukForm::SelectPrevEdit(platform::Edit *field)
{
    if (field->tabOrder() > firstFieldOrder)
        focusNextControl(field, false);
    else
        searchField(lastFieldOrder)->setFocus(Qt::BacktabFocusReason);
}

void TZvonbukForm::mmOptions_InstantSearchClick()
{
    ui->mmOptions_InstantSearch->setChecked(!ui->mmOptions_InstantSearch->isChecked());
}
