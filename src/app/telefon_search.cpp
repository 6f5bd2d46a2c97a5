// The search: the seven search fields narrow Table1, and the status line
// tells how many records were found.
#include "telefon.h"

#include "engine/DataSet.h"
#include "platform/controls/Edit.h"

#include <QLabel>

namespace {

// The search fields with the record fields they search, in the order in which
// their conditions stand in the filter: the flat before the house.
struct SearchCondition {
    platform::Edit *TZvonbukForm::*field;
    const char *recordField;
};

constexpr SearchCondition searchConditions[] = {
    {&TZvonbukForm::Edit1_Famili, "Nsa_famili"},
    {&TZvonbukForm::Edit2_Initsi, "Nsa_initsi"},
    {&TZvonbukForm::Edit3_Street, "Nsa_street"},
    {&TZvonbukForm::Edit5_Room, "Nsa_room"},
    {&TZvonbukForm::Edit4_Home, "Nsa_home"},
    {&TZvonbukForm::Edit6_Tele, "Nsa_tele"},
    {&TZvonbukForm::Edit7_Prim, "Nsa_prim"},
};

const QString conditionJoiner = QStringLiteral(" And ");

// One condition: the record field begins with the text. Apostrophes are
// doubled so that whatever was typed stays inside the quoted constant; the
// final asterisk makes the comparison a prefix one.
QString condition(const char *recordField, QString text)
{
    return QLatin1String(recordField) + QStringLiteral(" = '") + text.replace(u'\'', QStringLiteral("''"))
        + QStringLiteral("*'");
}

// "Найдено 0 записей", "Найдена 21 запись", "Найдено 22 записи", ...
QString foundRecordsLine(int count)
{
    const QString digits = QString::number(count);
    const QChar last = digits.back();
    QString ending;
    if (digits.size() >= 2 && digits.at(digits.size() - 2) == u'1')
        ending = QStringLiteral("о %s записей");
    else if (last == u'1')
        ending = QStringLiteral("а %s запись");
    else if (last >= u'2' && last <= u'4')
        ending = QStringLiteral("о %s записи");
    else
        ending = QStringLiteral("о %s записей");
    return QStringLiteral("Найден") + ending.replace(QStringLiteral("%s"), digits);
}

} // namespace

// Builds the filter from all seven search fields, applies it and writes the
// number of records found into the status line. A failure of the data set
// passes out unchanged and leaves the status line as it was.
void TZvonbukForm::DoSearch()
{
    QString expression;
    for (const SearchCondition &c : searchConditions) {
        const QString text = (this->*c.field)->text();
        if (text.isEmpty())
            continue;
        if (!expression.isEmpty())
            expression += conditionJoiner;
        expression += condition(c.recordField, text);
    }

    // Switching filtering on also ends a pending edit and makes the first
    // passing record current, at every search.
    Table1->setFiltered(true);
    std::string filter = expression.toStdString();
    if (filter != Table1->filter())
        Table1->setFilter(std::move(filter));

    Label2->setText(foundRecordsLine(Table1->recordCount()));
}

// A field left after its text was changed searches once; the flag is
// cleared first, so a search that fails is not repeated on leaving the field
// again unchanged.
void TZvonbukForm::Edit1_FamiliExit(platform::Edit *sender)
{
    if (!sender->isModified())
        return;
    sender->setModified(false);
    DoSearch();
}

// The caption label never takes the focus: a click searches with the texts as
// they stand and leaves the fields' modified flags alone.
void TZvonbukForm::Label1Click()
{
    DoSearch();
}
