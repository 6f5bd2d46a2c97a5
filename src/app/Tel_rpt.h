#pragma once

// The search-result report form: the report that prints the records of the
// directory data set that pass its filter, under a page header with the
// search conditions, the date and time and the page number. The form itself
// is never shown; only its report is previewed and printed. Its components
// keep the names of its layout as their objectNames.

#include "ReportPreview.h"

#include <QObject>

#include <memory>

namespace engine { class DataSet; }
namespace platform {
class DataSetReportSource;
class Report;
} // namespace platform

class TSearchResForm : public QObject, public ReportPreview {
    Q_OBJECT

public:
    // Builds the report from its layout over `directory`, which it reads and
    // never owns; the data set must outlive the form.
    explicit TSearchResForm(engine::DataSet &directory, QObject *parent = nullptr);
    ~TSearchResForm() override;

    // Writes the conditions (in the order of the directory's fields) into
    // their labels and previews the report.
    void preview(const QStringList &conditions) override;

private:
    void buildLayout();

    // Declared in this order so that the report, which reads the source,
    // goes first. The report is also the form's child, for its name.
    std::unique_ptr<platform::DataSetReportSource> m_table1;
    std::unique_ptr<platform::Report> QuickRep1;
};
