#pragma once

// One run of a report: walks the records of its data source and lays out
// pages into a document, a slice at a time so that the caller can let
// events be handled between slices.
//
// A page begins with the page header at the top margin; detail bands follow
// while one more fits above the page footer; the page footer closes the page
// at the foot of the sheet. With no record (or no open data source) the run
// gives one page with the detail band printed once with empty data.

#include "platform/report/ReportDocument.h"

#include <QDateTime>
#include <QList>

#include <chrono>

namespace platform {

class Report;
class ReportBand;
class ReportDataSource;

// The date and time as a report prints them: the system's short date and
// long time (without a time zone), the time left out at exactly midnight.
QString reportDateTimeText(const QDateTime &moment);

class ReportRun {
public:
    // `document` must hold the layout of `report` (Report::layoutSnapshot()).
    ReportRun(const Report &report, ReportDocument &document);

    // Generates until `budget` has passed, or the first page is complete;
    // returns whether the run is complete. Exceptions of the data source
    // leave the run where it was.
    bool step(std::chrono::milliseconds budget);

    bool isComplete() const { return m_state == State::Complete; }
    // Ends a run stopped on the way: the data source settles on the record
    // reached. Nothing for a run complete or not started.
    void stop();
    // The share of records done, 0 to 100.
    int progress() const;
    // Whether the data source changed under the run so that it started again
    // (with no pages) during the last step.
    bool restartedInLastStep() const { return m_restarted; }

private:
    enum class State { NotStarted, Running, Complete };

    void start();
    void beginPage();
    void endPage(bool last);
    void printBand(int index, double top, bool blankData);
    // Lets the document refer to the records of the walk for the detail
    // band's texts, when the source offers them and every element of the
    // band prints a field.
    void referToRecords();

    const Report &m_report;
    ReportDocument &m_document;
    ReportDataSource *m_source;
    QList<ReportBand *> m_bands;
    int m_header = -1;
    int m_detail = -1;
    int m_footer = -1;
    bool m_detailByReference = false;

    State m_state = State::NotStarted;
    bool m_restarted = false;
    bool m_pageOpen = false;
    int m_page = 0;
    double m_position = 0;
    long long m_done = 0;
    long long m_total = 0;
};

} // namespace platform
