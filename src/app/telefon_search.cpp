// The search: the seven search fields narrow Table1, and the status line
// tells how many records were found.
#include "telefon.h"

#include "DirectoryFields.h"
#include "ui_telefon.h"

#include "engine/DataSet.h"
#include "engine/FilterExpression.h"
#include "platform/controls/Edit.h"

#include <QLabel>

#include <vector>

namespace {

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
    // Each field that holds text: its record field begins with the text.
    std::vector<engine::FilterCondition> conditions;
    for (const int i : directory::filterOrder) {
        const QString text = searchField(i)->text();
        if (!text.isEmpty())
            conditions.push_back({.fieldName = directory::fields[std::size_t(i)].recordField,
                                  .text = text.toStdString(),
                                  .prefix = true});
    }

    // Switching filtering on also ends a pending edit and makes the first
    // passing record current, at every search.
    Table1.setFiltered(true);
    std::string filter = engine::FilterExpression::print(conditions);
    if (filter != Table1.filter())
        Table1.setFilter(std::move(filter));

    ui->Label2->setText(foundRecordsLine(Table1.recordCount()));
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
