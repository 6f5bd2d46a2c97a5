// The pending edit: editing the current record, new records, posting,
// cancelling and deleting.

#include "engine/DataSet.h"

#include "engine/DataSetImpl.h"
#include "engine/Text.h"

namespace engine {

using Kind = DataSetEvent::Kind;

// The view is not changed until post; rows() counts the pending row while the state is Insert, and
// the buffer holds one empty value per field.
void DataSet::Impl::startNew(int row)
{
    notify(Kind::Changing);
    pendingRow = row;
    buffer.assign(static_cast<std::size_t>(fieldCount()), std::string());
    state = DataSetState::Insert;
    current = row;
    notify(Kind::StateChanged);
    notify(Kind::Reset);
    notify(Kind::CurrentChanged, row);
}

DataSetState DataSet::state() const noexcept
{
    return d->state;
}

bool DataSet::modified() const noexcept
{
    // A new record counts as modified once any value is non-empty; an untouched one is dropped by
    // post.
    if (d->state == DataSetState::Insert) {
        for (const auto &v : d->buffer) {
            if (!v.empty())
                return true;
        }
        return false;
    }
    if (d->state == DataSetState::Edit) {
        // An edited record is compared field by field with its stored values at its table
        // position.
        const std::uint32_t pos = d->view.position(d->viewRow(d->current));
        for (int f = 0; f < d->fieldCount(); ++f) {
            if (d->buffer[static_cast<std::size_t>(f)] != d->table.value(pos, f))
                return true;
        }
    }
    return false;
}

void DataSet::edit()
{
    d->checkActive();
    // Calling edit during an edit or insert does nothing.
    if (d->state != DataSetState::Browse)
        return;
    // With no record to edit, edit starts a new record at the end instead.
    if (d->view.empty()) {
        append();
        return;
    }
    const std::uint32_t pos = d->view.position(d->viewRow(d->current));
    d->buffer.clear();
    for (int f = 0; f < d->fieldCount(); ++f)
        d->buffer.emplace_back(d->table.value(pos, f));
    d->state = DataSetState::Edit;
    d->notify(Kind::StateChanged);
}

void DataSet::insert()
{
    d->checkActive();
    checkBrowseMode();
    // The new record takes the current row, pushing it and later rows down; with no current row it
    // goes at the end.
    d->startNew(d->current >= 0 ? d->current : d->rows());
    d->bof = d->eof = false;
}

void DataSet::append()
{
    d->checkActive();
    checkBrowseMode();
    d->startNew(d->rows());
    d->bof = false;
    d->eof = true;
}

void DataSet::setFieldText(int field, std::string_view text)
{
    d->checkActive();
    const FieldDef &def = this->field(field);
    // A value set while browsing starts an edit, and on an empty view that edit becomes an append.
    if (d->state == DataSetState::Browse)
        edit();
    // Text fields with a declared width keep at most that many characters: width 3 turns "abcdef"
    // into "abc".
    if (def.isText() && def.width > 0)
        text = text::leftCharacters(text, static_cast<std::size_t>(def.width));
    d->notify(Kind::Changing);
    d->buffer[static_cast<std::size_t>(field)] = text;
    d->notify(Kind::RowChanged, d->current);
}

void DataSet::Impl::takeTypedValues() const
{
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        notify(Kind::UpdateRecord);
}

void DataSet::post()
{
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    // UpdateRecord goes first so a value still being typed counts when postTaken checks
    // modified().
    d->takeTypedValues();
    postTaken();
}

void DataSet::postTaken()
{
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    // An unmodified pending record is cancelled rather than stored, so an untouched insert leaves
    // no empty record.
    if (!modified()) {
        cancel();
        return;
    }
    // The required check runs before any change, and a failure leaves the record pending; it
    // throws directly, not through fail, so the text has no data set name.
    for (int f = 0; f < d->fieldCount(); ++f) {
        const FieldDef &def = d->table.fields()[static_cast<std::size_t>(f)];
        if (def.required && d->buffer[static_cast<std::size_t>(f)].empty())
            throw DataSetError("Field '" + def.name + "' must have a value");
    }
    d->notify(Kind::Changing);
    if (d->state == DataSetState::Edit) {
        d->table.replace(d->view.position(d->viewRow(d->current)), d->buffer);
    } else {
        const auto row = static_cast<std::size_t>(d->pendingRow);
        // A pending row inside the view inserts before the record shown there; a row at the end
        // appends to the table.
        const std::size_t pos = row < d->view.size() ? d->view.position(row) : d->table.size();
        d->table.insert(pos, d->buffer);
        d->view.recordInserted(row, static_cast<std::uint32_t>(pos));
        d->pendingRow = -1;
    }
    d->changed = true;
    // The new values are not checked against the filter here; the view only becomes stale, to be
    // rebuilt by first() or setFiltered(true).
    if (d->filtered && !d->filterInForce.empty())
        d->viewStale = true;
    d->state = DataSetState::Browse;
    d->buffer.clear();
    d->notify(Kind::StateChanged);
    d->notify(Kind::RowChanged, d->current);
}

void DataSet::cancel()
{
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        d->notify(Kind::Changing);
    if (d->state == DataSetState::Edit) {
        d->state = DataSetState::Browse;
        d->buffer.clear();
        d->notify(Kind::StateChanged);
        d->notify(Kind::RowChanged, d->current);
    } else if (d->state == DataSetState::Insert) {
        const int row = d->pendingRow;
        d->state = DataSetState::Browse;
        d->buffer.clear();
        d->pendingRow = -1;
        const int rows = static_cast<int>(d->view.size());
        // The cursor returns to the pending row clamped to the last record: an append after 5
        // records returns to row 4.
        d->current = rows == 0 ? -1 : std::min(row, rows - 1);
        d->bof = d->eof = rows == 0;
        d->notify(Kind::StateChanged);
        d->notify(Kind::Reset);
        d->notify(Kind::CurrentChanged, d->current);
    }
}

void DataSet::checkBrowseMode()
{
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert) {
        d->takeTypedValues();
        // modified() is asked again after UpdateRecord, and postTaken is called rather than post
        // so UpdateRecord is not sent twice.
        if (modified())
            postTaken();
        else
            cancel();
    }
}

void DataSet::remove()
{
    d->checkActive();
    // Removing a pending new record only drops it; nothing stored is deleted.
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (d->view.empty() || d->current < 0)
        return;
    d->notify(Kind::Changing);
    // A pending edit of the deleted record is discarded; StateChanged goes out only if one
    // existed.
    const bool wasEditing = d->state == DataSetState::Edit;
    d->state = DataSetState::Browse;
    d->buffer.clear();
    const auto row = static_cast<std::size_t>(d->current);
    d->table.remove(d->view.position(row));
    d->view.recordRemoved(row);
    d->changed = true;
    const int rows = static_cast<int>(d->view.size());
    // The cursor keeps its row index, now showing the next record, or the last one when the last
    // record was deleted.
    d->current = rows == 0 ? -1 : std::min(d->current, rows - 1);
    d->bof = d->eof = rows == 0;
    if (wasEditing)
        d->notify(Kind::StateChanged);
    d->notify(Kind::Reset);
    d->notify(Kind::CurrentChanged, d->current);
}

} // namespace engine
