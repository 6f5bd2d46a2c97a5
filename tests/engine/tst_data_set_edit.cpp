/*
 * Tests editing: how setFieldText, edit, insert, append, post, cancel and remove move the data set
 * between the Browse, Edit and Insert states. Any move, search or filter switch first posts a
 * pending changed record or drops an untouched new one. The tests also cover the notices that
 * observers receive through subscribe. These include the optional Changing notice, sent while the
 * rows still show old text, and UpdateRecord, which lets an observer write held text into the
 * record before the edit ends. A subscription ends when its handle is reset, replaced, moved from
 * or destroyed, and it goes inactive when its data set is destroyed.
 */
#include "DataSetFixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace enginetest;
using engine::DataSetEvent;
using engine::DataSetState;

namespace {

using DataSetEdit = DataSetFixture;

TEST_F(DataSetEdit, ChangedRecordIsPostedByAMove)
{
    open();
    ds.setFieldText(0, "СМИРНОВ"); // starts editing from browse
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_TRUE(ds.modified());
    EXPECT_EQ(ds.text(0, 0), "СМИРНОВ") << "the pending record shows its edit buffer";
    // The move posts the changed record before leaving it, so the state returns to Browse and the
    // data counts as changed since opening.
    ds.next();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.text(0, 0), "СМИРНОВ");
    EXPECT_TRUE(ds.changedSinceOpen());
    EXPECT_EQ(ds.currentRow(), 1);
}

TEST_F(DataSetEdit, UnchangedEditEndsWithoutEffect)
{
    open();
    ds.edit();
    ds.setFieldText(0, "ИВАНОВ"); // the value it had
    // Writing back the stored text leaves modified false, so the later move has nothing to post
    // and changedSinceOpen stays false.
    EXPECT_FALSE(ds.modified());
    ds.next();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_FALSE(ds.changedSinceOpen());
}

TEST_F(DataSetEdit, UntouchedNewRecordIsDroppedByAMove)
{
    open();
    ds.next();
    // insert puts an empty row before the current one. rowCount goes from 6 to 7 while recordCount
    // still counts the 6 stored records, and the new row takes index 1.
    ds.insert();
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(ds.rowCount(), 7);
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_EQ(ds.text(1, 0), "");
    EXPECT_EQ(ds.text(2, 0), "ИВАНЕНКО");
    // Leaving the untouched new row drops it. ИВАНЕНКО is back at row 1, so the step lands on
    // ПЕТРОВ at row 2.
    ds.next();
    EXPECT_EQ(ds.rowCount(), 6);
    EXPECT_EQ(currentSurname(), "ПЕТРОВ") << "back on the record it stood before, then one on";
    EXPECT_FALSE(ds.changedSinceOpen());
}

TEST_F(DataSetEdit, NewRecordJoinsWhereItWasInserted)
{
    open();
    ds.next();
    ds.insert();
    ds.setFieldText(0, "НОВИКОВ");
    // first posts the new record where it was inserted, between ИВАНОВ and ИВАНЕНКО, before
    // moving.
    ds.first();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВ", "НОВИКОВ", "ИВАНЕНКО", "ПЕТРОВ", "О'КОННОР", "ИВ*", "иванов"}));
    EXPECT_TRUE(ds.changedSinceOpen());
    EXPECT_EQ(ds.recordCount(), 7);
}

TEST_F(DataSetEdit, AppendedRecordGoesAfterTheLast)
{
    open();
    // append puts the new row after the six stored ones, at index 6, and raises eof.
    ds.append();
    EXPECT_EQ(ds.currentRow(), 6);
    EXPECT_TRUE(ds.eof());
    ds.setFieldText(0, "ЯКОВЛЕВ");
    ds.post();
    EXPECT_EQ(surnames().back(), "ЯКОВЛЕВ");
    EXPECT_EQ(ds.currentRow(), 6);
}

TEST_F(DataSetEdit, ValuesAreCutToTheFieldWidthInCharacters)
{
    open();
    ds.setFieldText(1, "А.Б.В.Г."); // width 5
    // Only the first five of the eight characters remain, because the width counts characters.
    EXPECT_EQ(ds.text(0, 1), "А.Б.В");
    // cancel restores the stored initials, and since nothing was posted the data is unchanged
    // since opening.
    ds.cancel();
    EXPECT_EQ(ds.text(0, 1), "И.П.");
    EXPECT_FALSE(ds.changedSinceOpen());
}

TEST_F(DataSetEdit, ASearchPostsThePendingRecordFirst)
{
    open();
    ds.setFieldText(0, "ИВАНОВСКИЙ");
    // Switching filtering on posts the pending edit first, even with no filter text, so the state
    // is Browse before the result is taken.
    ds.setFiltered(true);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.text(0, 0), "ИВАНОВСКИЙ");
    ds.insert();
    // The new row is still untouched when the filter is set, so it is dropped rather than posted.
    // Only the posted ИВАНОВСКИЙ joins ИВАНЕНКО in the result.
    ds.setFilter("Nsa_famili = 'ИВАН*'");
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВСКИЙ", "ИВАНЕНКО"}));
    EXPECT_TRUE(ds.changedSinceOpen());
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST_F(DataSetEdit, NewRecordStaysInTheSearchResultUntilTheNextSearch)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'ИВАН*'");
    ASSERT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВ", "ИВАНЕНКО"}));
    ds.next();
    ds.insert();
    ds.setFieldText(0, "ПЕТРОВА");
    // A record posted inside the filtered view stays shown where it was inserted, even though
    // ПЕТРОВА does not pass ИВАН*.
    ds.post();
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВ", "ПЕТРОВА", "ИВАНЕНКО"}));
    EXPECT_EQ(ds.recordCount(), 3);
    ds.setFiltered(true); // every search switches filtering on again
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВ", "ИВАНЕНКО"}))
        << "switching on again evaluates the filter in force anew";
    EXPECT_EQ(ds.recordCount(), 2);
    // Setting another text and then the old one again evaluates the filter anew, so ПЕТРОВА stays
    // out.
    ds.setFilter("Nsa_famili = 'ИВ*'");
    ds.setFilter("Nsa_famili = 'ИВАН*'");
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВ", "ИВАНЕНКО"}));
    // An empty text shows all seven records, with ПЕТРОВА at row 1 where it was inserted.
    ds.setFilter("");
    EXPECT_EQ(ds.recordCount(), 7);
    EXPECT_EQ(ds.text(1, 0), "ПЕТРОВА");
}

TEST_F(DataSetEdit, RemoveDeletesTheCurrentRecordOrDropsAPendingOne)
{
    open();
    ds.next();
    // Removing a stored record deletes it and makes the record that followed it current.
    ds.remove();
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВ", "ПЕТРОВ", "О'КОННОР", "ИВ*", "иванов"}));
    EXPECT_EQ(currentSurname(), "ПЕТРОВ");
    EXPECT_TRUE(ds.changedSinceOpen());
    ds.last();
    // Nothing follows the last record, so after removing it the record before it becomes current.
    ds.remove();
    EXPECT_EQ(currentSurname(), "ИВ*");
    ds.insert();
    ds.setFieldText(0, "ВРЕМЕННЫЙ");
    // remove on a pending new record drops it instead of deleting a stored one, so four stored
    // records remain.
    ds.remove();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 4);
}

TEST_F(DataSetEdit, RemoveInAFilteredViewKeepsTheRestInStep)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_street = 'ЛЕНИНА*'");
    // ЛЕНИНА* passes ИВАНОВ and ПЕТРОВ, and the first of them is current, so it is the one
    // deleted.
    ds.remove();
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ПЕТРОВ"}));
    ds.remove();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    ds.remove(); // nothing to delete: nothing happens
    ds.setFilter("");
    // Both removals reached the stored data: ИВАНОВ and ПЕТРОВ are gone from the full list.
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНЕНКО", "О'КОННОР", "ИВ*", "иванов"}));
}

TEST_F(DataSetEdit, MoveToRowCountsRowsAsTheyWereBeforeADroppedRecord)
{
    open();
    ds.next();
    ds.insert(); // row 1 is the new record; ИВАНЕНКО is now row 2
    ds.moveToRow(3); // the grid means ПЕТРОВ
    // Dropping the untouched row shifts ПЕТРОВ from row 3 to row 2, yet the move still lands on
    // it.
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(currentSurname(), "ПЕТРОВ");
}

TEST_F(DataSetEdit, EditOnAnEmptyDirectoryStartsANewRecord)
{
    open({});
    // With no record to edit, typing starts an insert instead of an edit.
    ds.setFieldText(0, "ПЕРВЫЙ");
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    ds.post();
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(currentSurname(), "ПЕРВЫЙ");
}

TEST_F(DataSetEdit, ObserversHearOfEveryChange)
{
    open();
    std::vector<std::pair<DataSetEvent::Kind, int>> events;
    engine::Subscription subscription = ds.subscribe([&](const DataSetEvent &e) { events.emplace_back(e.kind, e.row); });
    using K = DataSetEvent::Kind;
    ds.setFieldText(0, "Х");
    // Typing from Browse reports the state change first and then the changed row 0. Notices
    // without a row carry -1.
    EXPECT_EQ(events, (std::vector<std::pair<K, int>>{{K::StateChanged, -1}, {K::RowChanged, 0}}));
    events.clear();
    ds.next();
    // Before posting, the move sends UpdateRecord so that held text can be written in. It then
    // reports the state, the posted row 0 and the new current row 1, in that order.
    EXPECT_EQ(events, (std::vector<std::pair<K, int>>{
                          {K::UpdateRecord, -1}, {K::StateChanged, -1}, {K::RowChanged, 0}, {K::CurrentChanged, 1}}));
    events.clear();
    ds.insert();
    // insert reports a Reset rather than a single row change, then the current row 1 that the new
    // row now holds.
    EXPECT_EQ(events, (std::vector<std::pair<K, int>>{{K::StateChanged, -1}, {K::Reset, -1}, {K::CurrentChanged, 1}}));
    events.clear();
    // After reset the handle is inactive and the lambda hears nothing, so the cancel below adds no
    // events.
    subscription.reset();
    EXPECT_FALSE(subscription.active());
    ds.cancel();
    EXPECT_TRUE(events.empty());
}

// A subscription ends with its handle, goes with a move, and may outlive the
// data set it was taken from.
TEST_F(DataSetEdit, SubscriptionsEndWithTheirHandles)
{
    open();
    int told = 0;
    const auto count = [&](const DataSetEvent &) { ++told; };
    {
        const engine::Subscription scoped = ds.subscribe(count);
        ds.next();
        EXPECT_GT(told, 0);
    }
    // The scoped handle was destroyed at the closing brace, so from here on moves are not counted.
    told = 0;
    ds.next();
    EXPECT_EQ(told, 0);

    engine::Subscription first = ds.subscribe(count);
    // Moving a handle hands the subscription on: the moved-from handle goes inactive and the other
    // one keeps receiving.
    engine::Subscription second = std::move(first);
    EXPECT_FALSE(first.active());
    EXPECT_TRUE(second.active());
    ds.prior();
    EXPECT_GT(told, 0);
    // Assigning an empty handle ends the subscription it replaces.
    second = engine::Subscription();
    told = 0;
    ds.prior();
    EXPECT_EQ(told, 0);

    engine::Subscription outliving;
    {
        engine::DataSet gone("Gone");
        // The handle outlives this data set, which is destroyed at the closing brace below.
        outliving = gone.subscribe(count);
        EXPECT_TRUE(outliving.active());
    }
    // Destroying the data set deactivates handles still tied to it, and resetting one afterwards
    // is allowed.
    EXPECT_FALSE(outliving.active());
    outliving.reset(); // the data set has gone: nothing to end
}

TEST_F(DataSetEdit, ObserversAskingForItHearOfAChangeBeforeIt)
{
    // Each change of what the rows show is told first, while the rows still
    // show the old texts; an observer that did not ask is not told.
    open();
    using K = DataSetEvent::Kind;
    std::vector<std::string> seen; // the first row's surname at each notice
    int plainNotices = 0;
    // The true after the callback asks for Changing notices. The plain subscription below passes
    // nothing and must never see one.
    const engine::Subscription asking = ds.subscribe([&](const DataSetEvent &e) {
        if (e.kind == K::Changing)
            seen.emplace_back(ds.text(0, 0));
    }, true);
    const engine::Subscription plain =
        ds.subscribe([&](const DataSetEvent &e) { plainNotices += e.kind == K::Changing; });
    const std::string first(ds.text(0, 0));
    // Each entry names a change for failure messages and performs it. They run in order, so each
    // starts from the state the previous one left.
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"typing into a field", [&] { ds.setFieldText(0, "Х"); }},
        {"posting", [&] { ds.post(); }},
        {"cancelling", [&] { ds.setFieldText(0, "Ц"); ds.cancel(); }},
        {"inserting", [&] { ds.first(); ds.insert(); }},
        {"cancelling the insert", [&] { ds.cancel(); }},
        {"deleting", [&] { ds.first(); ds.remove(); }},
        {"filtering", [&] { ds.setFiltered(true); }},
        {"closing", [&] { ds.close(); }},
    };
    for (const auto &c : changes) {
        const std::string shown(ds.text(0, 0));
        const std::size_t before = seen.size();
        // The first Changing notice of each change must see the row text from just before it. This
        // proves that the notice comes before the rows change.
        c.change();
        ASSERT_GT(seen.size(), before) << c.what;
        EXPECT_EQ(seen[before], shown) << c.what;
    }
    EXPECT_EQ(seen.front(), first);
    EXPECT_EQ(plainNotices, 0);
}

// An observer that holds text typed for the surname and not yet in the
// record, as the grid's cell editor does, and hands it over when asked.
struct TypedTextCase {
    const char *name;
    std::function<void(engine::DataSet &)> endTheEdit;
};

void PrintTo(const TypedTextCase &c, std::ostream *os)
{
    *os << c.name;
}

class TypedText : public DataSetFixture, public ::testing::WithParamInterface<TypedTextCase> {};

TEST_P(TypedText, IsTakenIntoTheRecordBeforeThePendingEditEnds)
{
    open();
    std::string typed;
    // The observer writes held text only on UpdateRecord, emptying its buffer with std::exchange
    // so the text is handed over once.
    const engine::Subscription handing = ds.subscribe([&](const DataSetEvent &e) {
        if (e.kind == DataSetEvent::Kind::UpdateRecord && !typed.empty())
            ds.setFieldText(0, std::exchange(typed, std::string()));
    });
    ds.edit();
    typed = "ЯКОВЛЕВ";
    // Each parameter ends the edit its own way. Every way must ask for the held text before
    // posting, so ЯКОВЛЕВ ends up in the record.
    GetParam().endTheEdit(ds);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_TRUE(ds.changedSinceOpen());
    EXPECT_EQ(ds.text(0, 0), "ЯКОВЛЕВ");

    // Cancelling drops the edit without asking for the typed text.
    ds.edit();
    typed = "ЗАЙЦЕВ";
    // cancel sends no UpdateRecord, so the observer keeps the held text and the record keeps its
    // posted value.
    ds.cancel();
    EXPECT_EQ(typed, "ЗАЙЦЕВ");
    EXPECT_EQ(ds.text(0, 0), "ЯКОВЛЕВ");
}

// The last argument turns each case's name field into the test's name.
INSTANTIATE_TEST_SUITE_P(
    EveryWayOfEndingAnEdit, TypedText,
    ::testing::Values(TypedTextCase{"post", [](engine::DataSet &d) { d.post(); }},
                      TypedTextCase{"checkBrowseMode", [](engine::DataSet &d) { d.checkBrowseMode(); }},
                      TypedTextCase{"next", [](engine::DataSet &d) { d.next(); }},
                      TypedTextCase{"first", [](engine::DataSet &d) { d.first(); }},
                      TypedTextCase{"setFiltered", [](engine::DataSet &d) { d.setFiltered(true); }},
                      TypedTextCase{"locate", [](engine::DataSet &d) { d.locate("Nsa_famili", "П"); }},
                      TypedTextCase{"last", [](engine::DataSet &d) { d.last(); }}),
    [](const auto &info) { return std::string(info.param.name); });

class RequiredField : public DataSetFixture {
protected:
    void SetUp() override
    {
        // Writes a two-field packet whose surname field is required, then opens it with records А
        // and Б.
        writeFile(fileName, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                            "<FIELD attrname=\"Nsa_famili\" fieldtype=\"string\" WIDTH=\"20\" required=\"true\"/>"
                            "<FIELD attrname=\"Nsa_tele\" fieldtype=\"string\" WIDTH=\"9\"/>"
                            "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW Nsa_famili=\"А\"/><ROW Nsa_famili=\"Б\"/>"
                            "</ROWDATA></DATAPACKET>");
        ds.setFileName(fileName);
        ds.open();
    }
};

TEST_F(RequiredField, EmptyValueStopsThePostAndTheOperationThatAsked)
{
    ASSERT_TRUE(ds.field(0).required);
    ds.append();
    // Nsa_tele is 9 characters wide, so all seven digits are kept.
    ds.setFieldText(1, "1234567");
    // post refuses while the required surname is empty, keeping the Insert state and the typed
    // phone number.
    EXPECT_EQ(errorOf([&] { ds.post(); }), "Field 'Nsa_famili' must have a value");
    EXPECT_EQ(ds.state(), engine::DataSetState::Insert);
    EXPECT_EQ(ds.currentText(1), "1234567");
    // first tries to post before moving, so it throws the same message and the cursor stays on the
    // appended row 2.
    EXPECT_EQ(errorOf([&] { ds.first(); }), "Field 'Nsa_famili' must have a value");
    EXPECT_EQ(ds.currentRow(), 2);
    EXPECT_EQ(errorOf([&] { ds.setFiltered(true); }), "Field 'Nsa_famili' must have a value");
    EXPECT_FALSE(ds.changedSinceOpen());
    ds.setFieldText(0, "В");
    // With a surname given, the post inside first succeeds and makes three records.
    ds.first();
    EXPECT_EQ(ds.recordCount(), 3);
    // Clearing a required value of a stored record fails the same way.
    ds.setFieldText(0, "");
    EXPECT_EQ(errorOf([&] { ds.next(); }), "Field 'Nsa_famili' must have a value");
    // The failed post keeps the Edit state, so the empty value can still be corrected.
    EXPECT_EQ(ds.state(), engine::DataSetState::Edit);
}

} // namespace
