/*
 * Implements the data set's life cycle, field lookup, filtering and cursor moves on the shared
 * Impl state, and defines the Impl helpers they share. open() loads the data packet into a
 * RecordTable, shows every record, then applies the filter text when filtering is on. close()
 * drops a pending edit, saves when something was posted or deleted, and releases everything.
 * Filter changes compile the text before touching any state, then end a pending edit and rebuild
 * the view through showFiltered. Cursor moves end a pending edit through checkBrowseMode before
 * changing current, bof and eof.
 */
#include "engine/DataSet.h"

#include "engine/DataFile.h"
#include "engine/DataSetImpl.h"
#include "engine/FilterExpression.h"
#include "engine/Text.h"

namespace engine {

using Kind = DataSetEvent::Kind;

// ---- helpers ---------------------------------------------------------------

int DataSet::Impl::findField(std::string_view fieldName) const noexcept
{
    // Linear scan without regard to case; the first match wins, so of two names differing only in
    // case the lower index is returned.
    for (int f = 0; f < fieldCount(); ++f) {
        if (text::equalsIgnoreCase(table.fields()[static_cast<std::size_t>(f)].name, fieldName))
            return f;
    }
    return -1;
}

std::vector<FilterCondition> DataSet::Impl::compile(const std::string &expression) const
{
    std::vector<FilterCondition> result;
    // Parse failures are rethrown through fail so the text carries the data set's name.
    try {
        result = FilterExpression::parse(expression).conditions();
    } catch (const DataSetError &e) {
        fail(e.what());
    }
    // Every field is resolved here, so an unknown field throws before the caller has changed the
    // view or the filter state.
    for (FilterCondition &c : result) {
        c.field = findField(c.fieldName);
        if (c.field < 0)
            fail("Field '" + c.fieldName + "' not found");
    }
    return result;
}

void DataSet::Impl::showFiltered(const std::vector<FilterCondition> &conditions)
{
    // Changing goes out before the view is rebuilt, so before-change observers can still copy the
    // old rows.
    notify(Kind::Changing);
    if (conditions.empty()) {
        // No conditions means every record in table order; spare is handed along so its memory can
        // serve the next search.
        view.showAll(table.order(), spare);
    } else {
        // The search fills spare with the matches, and the view then shows them in table order.
        table.search(conditions, spare);
        view.show(spare, table.order());
    }
    viewStale = false;
    notify(Kind::Reset);
    moveToFirst();
}

void DataSet::Impl::moveToFirst()
{
    // An empty view leaves no current row and sets both bof and eof; otherwise row 0 is current
    // with only bof set.
    current = view.empty() ? -1 : 0;
    bof = true;
    eof = view.empty();
    notify(Kind::CurrentChanged, current);
}

void DataSet::Impl::refreshAndMoveToFirst()
{
    // The view is rebuilt only when a record was posted since a non-empty filter was applied;
    // otherwise only the cursor moves.
    if (viewStale)
        showFiltered(compile(filterInForce));
    else
        moveToFirst();
}

void DataSet::Impl::moveTo(int row)
{
    current = row;
    // Both flags are cleared; callers that reach an end set the flag they need afterwards.
    bof = eof = false;
    notify(Kind::CurrentChanged, current);
}

void DataSet::Impl::release()
{
    // filtered and filterText survive release, so a later open() applies the same filter again.
    table = RecordTable();
    view.clear();
    spare = Selection();
    active = false;
    changed = false;
    filterInForce.clear();
    viewStale = false;
    state = DataSetState::Inactive;
    buffer.clear();
    pendingRow = -1;
    current = -1;
    bof = eof = true;
}

// ---- life ------------------------------------------------------------------

DataSet::DataSet(std::string name) : d(std::make_unique<Impl>())
{
    d->name = std::move(name);
}

DataSet::~DataSet()
{
    // Observers may be gone already: tell nobody, and end every subscription.
    d->observers = std::make_shared<ObserverList>();
    try {
        close();
    } catch (...) {
        // A destructor cannot report; close() explicitly to see a failed save.
    }
}

const std::string &DataSet::name() const noexcept
{
    return d->name;
}

void DataSet::setFileName(std::string fileName)
{
    d->fileName = std::move(fileName);
}

const std::string &DataSet::fileName() const noexcept
{
    return d->fileName;
}

void DataSet::setFileOps(std::shared_ptr<FileOps> ops)
{
    d->fileOps = std::move(ops);
}

void DataSet::open()
{
    if (d->active)
        return;
    std::optional<DataPacket> packet = DataFile::load(d->fileName, d->ops());
    // fail throws, so the dereference below only runs with a packet.
    if (!packet)
        d->fail("Missing data provider or data packet");
    d->table = RecordTable(std::move(*packet));
    // Showing every record first keeps the view consistent with the table even if the filter below
    // fails.
    d->view.showAll(d->table.order());
    d->active = true;
    d->changed = false;
    d->state = DataSetState::Browse;
    // A malformed filter text or unknown field releases everything and rethrows, so a failed open
    // leaves the data set closed.
    try {
        if (d->filtered) {
            d->showFiltered(d->compile(d->filterText));
            d->filterInForce = d->filterText;
        }
    } catch (...) {
        d->release();
        throw;
    }
    d->notify(Kind::StateChanged);
    d->notify(Kind::Reset);
    d->moveToFirst();
}

void DataSet::close()
{
    if (!d->active)
        return;
    d->notify(Kind::Changing);
    // A pending edit is cancelled, not posted: closing never stores unposted values.
    if (d->state != DataSetState::Browse)
        cancel();
    // If the save throws, release is never reached, so the data set stays open with its records.
    if (d->changed && !d->fileName.empty())
        DataFile::save(d->fileName, d->table, d->ops(), [this] { d->table.detachFromFile(); });
    d->release();
    d->notify(Kind::StateChanged);
    d->notify(Kind::Reset);
    d->notify(Kind::CurrentChanged, -1);
}

bool DataSet::isActive() const noexcept
{
    return d->active;
}

bool DataSet::changedSinceOpen() const noexcept
{
    return d->changed;
}

// ---- fields ----------------------------------------------------------------

int DataSet::fieldCount() const noexcept
{
    return d->fieldCount();
}

const FieldDef &DataSet::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        d->fail("Field index out of range");
    return d->table.fields()[static_cast<std::size_t>(index)];
}

int DataSet::findField(std::string_view name) const noexcept
{
    return d->findField(name);
}

int DataSet::fieldIndex(std::string_view name) const
{
    const int f = findField(name);
    if (f < 0)
        d->fail("Field '" + std::string(name) + "' not found");
    return f;
}

// ---- filter ----------------------------------------------------------------

void DataSet::setFilter(std::string expression)
{
    // While closed, with filtering off, or with the text already in force, the text is only stored
    // for a later open or switch-on.
    if (!d->active || !d->filtered || expression == d->filterInForce) {
        d->filterText = std::move(expression);
        return;
    }
    // Compiling before checkBrowseMode means a bad text throws with the pending edit and the
    // filter in force untouched.
    const auto conditions = d->compile(expression);
    checkBrowseMode();
    d->filterText = std::move(expression);
    d->filterInForce = d->filterText;
    d->showFiltered(conditions);
}

const std::string &DataSet::filter() const noexcept
{
    return d->filterText;
}

void DataSet::setFiltered(bool on)
{
    if (!d->active) {
        d->filtered = on;
        return;
    }
    if (on && !d->filtered) {
        const auto conditions = d->compile(d->filterText);
        checkBrowseMode();
        d->filtered = true;
        d->filterInForce = d->filterText;
        d->showFiltered(conditions);
        return;
    }
    // Switching off when already off does nothing, not even a move to the first record.
    if (!on && !d->filtered)
        return;
    checkBrowseMode();
    if (!on) {
        d->filtered = false;
        d->filterInForce.clear();
        d->showFiltered({});
        return;
    }
    // Already on: rebuild only if stale, then move to the first record.
    d->refreshAndMoveToFirst();
}

bool DataSet::filtered() const noexcept
{
    return d->filtered;
}

// ---- the search result and the cursor --------------------------------------

int DataSet::recordCount() const
{
    d->checkActive();
    // Counts the search result only; unlike rowCount, a pending inserted record is not included.
    return static_cast<int>(d->view.size());
}

int DataSet::rowCount() const noexcept
{
    return d->active ? d->rows() : 0;
}

int DataSet::currentRow() const noexcept
{
    return d->current;
}

std::string_view DataSet::text(int row, int field) const noexcept
{
    if (!d->active || field < 0 || field >= d->fieldCount() || row < 0 || row >= d->rows())
        return {};
    // During an edit or insert the current row shows the edit buffer rather than the stored
    // values.
    if (d->state != DataSetState::Browse && row == d->current)
        return d->buffer[static_cast<std::size_t>(field)];
    // viewRow skips the pending row: with a new record pending at row 2, row 5 reads view row 4.
    return d->table.value(d->view.id(d->viewRow(row)), field);
}

std::string_view DataSet::currentText(int field) const noexcept
{
    return text(d->current, field);
}

void DataSet::first()
{
    d->checkActive();
    checkBrowseMode();
    d->refreshAndMoveToFirst();
}

void DataSet::last()
{
    d->checkActive();
    checkBrowseMode();
    // An empty view gives current -1 with both bof and eof set.
    d->current = static_cast<int>(d->view.size()) - 1;
    d->bof = d->view.empty();
    d->eof = true;
    d->notify(Kind::CurrentChanged, d->current);
}

void DataSet::next()
{
    d->checkActive();
    checkBrowseMode();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    // At the last row the current record stays and only eof is set.
    if (d->current + 1 < d->rows()) {
        d->moveTo(d->current + 1);
    } else {
        d->bof = false;
        d->eof = true;
    }
}

void DataSet::prior()
{
    d->checkActive();
    checkBrowseMode();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    if (d->current > 0) {
        d->moveTo(d->current - 1);
    } else {
        d->bof = true;
        d->eof = false;
    }
}

void DataSet::moveToRow(int row)
{
    d->checkActive();
    if (row == d->current || row < 0 || row >= d->rows())
        return;
    // Ending an untouched insert drops its row, so rows after it move up: pending at 3 with 10
    // rows, a click on row 7 becomes row 6 of 9.
    if (d->state == DataSetState::Insert) {
        const int pending = d->pendingRow;
        const int before = d->rows();
        checkBrowseMode();
        if (d->rows() < before && row > pending)
            --row; // the untouched new record was dropped
    } else {
        checkBrowseMode();
    }
    // Clamps a target that no longer exists after the pending edit ended.
    if (row >= d->rows())
        row = d->rows() - 1;
    if (row >= 0)
        d->moveTo(row);
}

bool DataSet::bof() const noexcept
{
    return d->bof;
}

bool DataSet::eof() const noexcept
{
    return d->eof;
}

bool DataSet::locate(std::string_view fieldName, std::string_view prefix)
{
    d->checkActive();
    checkBrowseMode();
    const int f = fieldIndex(fieldName);
    // A negative result means no record in the view matches, and the cursor stays where it is.
    const long long row = d->table.findFirst(d->view, f, prefix);
    if (row < 0)
        return false;
    d->moveTo(static_cast<int>(row));
    return true;
}

// ---- observers -------------------------------------------------------------

Subscription DataSet::subscribe(Observer observer, bool beforeChanges)
{
    const int id = d->observers->add(std::move(observer), beforeChanges);
    // The handle shares the observer list, so it may outlive the data set; the destructor swaps in
    // a new list, ending every old handle.
    return Subscription(d->observers, id);
}

} // namespace engine
