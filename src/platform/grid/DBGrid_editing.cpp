// The data grid's cell editor and its keyboard: opening and closing the
// editor, the keys of both option sets, and the record commands they give.
#include "platform/grid/DBGrid.h"

#include "engine/DataSet.h"
#include "platform/core/ExceptionGuard.h"
#include "platform/core/MessageService.h"
#include "platform/grid/DataSetModel.h"
#include "platform/grid/DataSource.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

namespace platform {

using namespace grid;

// ---- the cell editor -------------------------------------------------------

QLineEdit *DBGrid::cellEditor() const
{
    if (state() != EditingState)
        return nullptr;
    return qobject_cast<QLineEdit *>(indexWidget(currentIndex()));
}

bool DBGrid::canEditCell() const
{
    const engine::DataSet *dataSet = m_model->dataSet();
    if (!hasOption(dgEditing) || hasOption(dgRowSelect) || !dataSet || !dataSet->isActive()
        || dataSet->currentRow() < 0 || m_model->fieldOf(m_column) < 0)
        return false;
    // A current index that is not the record's (a move under way) edits
    // nothing; none at all is the record scrolled out of the window.
    const QModelIndex index = currentIndex();
    if (index.isValid() && m_model->dataSetRow(index.row()) != dataSet->currentRow())
        return false;
    // Without automatic editing only a record being edited already can change.
    return dataSet->state() != engine::DataSetState::Browse || (m_source && m_source->autoEdit());
}

bool DBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index != currentIndex() || !canEditCell())
        return false;
    return QTableView::edit(index, trigger, event);
}

bool DBGrid::openCellEditor(Caret caret)
{
    if (cellEditor())
        return true;
    if (!canEditCell())
        return false;
    bringCurrentIntoView();
    if (!edit(currentIndex(), AllEditTriggers, nullptr))
        return false;
    QLineEdit *editor = cellEditor();
    if (!editor)
        return false;
    if (caret == Caret::AtEnd)
        editor->end(false);
    else
        editor->selectAll();
    return true;
}

void DBGrid::closeCellEditor(bool keepText)
{
    QLineEdit *editor = cellEditor();
    if (!editor)
        return;
    if (keepText)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::takeEditorText()
{
    if (QLineEdit *editor = cellEditor())
        commitData(editor);
}

void DBGrid::cellTextEdited()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (dataSet && dataSet->state() == engine::DataSetState::Browse && m_source && m_source->autoEdit())
        guarded([&] { dataSet->edit(); });
}

bool DBGrid::editorKeyPress(QLineEdit *editor, QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier)
            return false;
        closeCellEditor(true);
        return true;
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier)
            return false;
        // The typed text goes; with nothing typed the record's editing goes too.
        if (editor->isModified())
            closeCellEditor(false);
        else
            cancelRecord();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (mods & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (hasOption(dgTabs)) {
            tabMove(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        } else {
            closeCellEditor(true);
            focusNextPrevChild(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
        if (mods != Qt::NoModifier)
            return false;
        closeCellEditor(true);
        keyPressEvent(event);
        return true;
    case Qt::Key_Delete:
        // Deleting asks first; the editor stays open when the answer is no.
        if (mods != Qt::ControlModifier)
            return false;
        keyPressEvent(event);
        return true;
    default:
        return false;
    }
}

// A character or Backspace typed into the grid starts the cell editor with it.
bool DBGrid::startsEditing(const QKeyEvent *event) const
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (event->key() == Qt::Key_Backspace)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.front().isPrint();
}

// ---- the keyboard -----------------------------------------------------------

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier;
    event->accept();
    switch (event->key()) {
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier) {
            deleteRecord();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (plain) {
            insertRecord();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (plain) {
            cancelRecord();
            return;
        }
        break;
    case Qt::Key_F2:
        if (plain) {
            openCellEditor(Caret::AtEnd);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) {
            if (!cellEditor())
                openCellEditor(Caret::SelectAll);
            return;
        }
        break;
    case Qt::Key_Down:
        if (plain) {
            nextRow();
            return;
        }
        break;
    case Qt::Key_Up:
        if (plain) {
            priorRow();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (plain && hasOption(dgRowSelect)) {
            event->key() == Qt::Key_Left ? priorRow() : nextRow();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (hasOption(dgTabs) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            tabMove(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
            return;
        }
        event->ignore();
        return;
    default:
        break;
    }
    if (startsEditing(event)) {
        if (openCellEditor(Caret::SelectAll))
            QCoreApplication::sendEvent(cellEditor(), event);
        event->accept();
        return;
    }
    // Other characters do nothing here (no search by typing).
    if (!event->text().isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        return;
    QTableView::keyPressEvent(event);
}

// Down: the next record; on the last one, with dgEditing, a new record is
// appended, unless the current record is itself a new one left unchanged. A
// new unchanged record elsewhere is dropped, which brings up the record
// after it. Returns whether the current record changed.
bool DBGrid::nextRow()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (!dataSet || !dataSet->isActive())
        return false;
    closeCellEditor(true);
    bool moved = false;
    guarded([&] {
        const int row = dataSet->currentRow();
        if (dataSet->state() == engine::DataSetState::Insert && !dataSet->modified()) {
            if (row < dataSet->rowCount() - 1) {
                dataSet->cancel();
                moved = true;
            }
            return;
        }
        dataSet->next();
        moved = dataSet->currentRow() != row;
        if (dataSet->eof() && hasOption(dgEditing)) {
            dataSet->append();
            moved = true;
        }
    });
    return moved;
}

// Up: the previous record; a new unchanged record at the end is dropped,
// which brings up the record before it.
bool DBGrid::priorRow()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (!dataSet || !dataSet->isActive())
        return false;
    closeCellEditor(true);
    bool moved = false;
    guarded([&] {
        const int row = dataSet->currentRow();
        if (dataSet->state() == engine::DataSetState::Insert && !dataSet->modified()
            && row == dataSet->rowCount() - 1) {
            dataSet->cancel();
            moved = true;
            return;
        }
        dataSet->prior();
        moved = dataSet->currentRow() != row;
    });
    return moved;
}

// Tab and Shift+Tab: the next or previous cell in the columns' visual order,
// and past the end of the row the first (last) cell of the next (previous)
// record.
void DBGrid::tabMove(bool forward)
{
    closeCellEditor(true);
    bringCurrentIntoView();
    const int columns = columnCount();
    const QModelIndex current = currentIndex();
    if (columns == 0 || !current.isValid())
        return;
    QHeaderView *header = horizontalHeader();
    const int visual = header->visualIndex(current.column());
    const int next = visual + (forward ? 1 : -1);
    if (next >= 0 && next < columns) {
        setCurrentColumn(header->logicalIndex(next));
        return;
    }
    if (forward ? nextRow() : priorRow())
        setCurrentColumn(header->logicalIndex(forward ? 0 : columns - 1));
}

void DBGrid::setCurrentColumn(int column)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.column() == column)
        return;
    const QModelIndex target = m_model->index(current.row(), column);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect
                                          | (hasOption(dgRowSelect) ? QItemSelectionModel::Rows
                                                                    : QItemSelectionModel::NoUpdate));
    scrollTo(target);
}

void DBGrid::insertRecord()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (!hasOption(dgEditing) || !dataSet || !dataSet->isActive())
        return;
    closeCellEditor(true);
    guarded([&] { dataSet->insert(); });
}

// Ctrl+Delete, in every option set: the current record goes, after the
// confirmation when dgConfirmDelete is on.
void DBGrid::deleteRecord()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (!dataSet || !dataSet->isActive() || dataSet->rowCount() == 0)
        return;
    if (hasOption(dgConfirmDelete)
        && MessageService::show(this, QStringLiteral("Confirm"), QStringLiteral("Delete record?"), MsgIcon::Question,
                                MessageService::OK | MessageService::Cancel, MessageService::OK)
            != MessageService::OK)
        return;
    closeCellEditor(false);
    guarded([&] { dataSet->remove(); });
}

void DBGrid::cancelRecord()
{
    closeCellEditor(false);
    engine::DataSet *dataSet = m_model->dataSet();
    if (dataSet && dataSet->isActive() && dataSet->state() != engine::DataSetState::Browse)
        guarded([&] { dataSet->cancel(); });
}

} // namespace platform
