#pragma once

// The search-result report form: the report that prints the records of the
// main window's data set that pass its filter, under a page header with the
// search conditions, the date and time and the page number. The form itself
// is never shown; only its report is previewed and printed.

#include <QObject>

#include <memory>

namespace platform {
class DataSetReportSource;
class Report;
class ReportBand;
class ReportElement;
} // namespace platform

class TSearchResForm : public QObject {
    Q_OBJECT

public:
    // Builds the report from its layout over the main window's Table1 (when
    // the main window exists).
    explicit TSearchResForm(QObject *parent = nullptr);
    ~TSearchResForm() override;

    // The form's components, under the names of its layout.
    platform::Report *QuickRep1 = nullptr;
    platform::ReportBand *PageHeaderBand1 = nullptr;
    platform::ReportBand *PageFooterBand1 = nullptr;
    platform::ReportBand *DetailBand1 = nullptr;
    platform::ReportElement *QRLabel1 = nullptr;
    platform::ReportElement *QRLabel2 = nullptr;
    platform::ReportElement *QRDBText1 = nullptr;
    platform::ReportElement *QRDBText2 = nullptr;
    platform::ReportElement *QRDBText3 = nullptr;
    platform::ReportElement *QRDBText4 = nullptr;
    platform::ReportElement *QRDBText5 = nullptr;
    platform::ReportElement *QRDBText6 = nullptr;
    platform::ReportElement *QRDBText7 = nullptr;
    platform::ReportElement *QRSysData2 = nullptr;
    platform::ReportElement *FamiliFilter_QRLabel = nullptr;
    platform::ReportElement *InitsiFilter_QRLabel = nullptr;
    platform::ReportElement *StreetFilter_QRLabel = nullptr;
    platform::ReportElement *RoomFilter_QRLabel = nullptr;
    platform::ReportElement *HomeFilter_QRLabel = nullptr;
    platform::ReportElement *TeleFilter_QRLabel = nullptr;
    platform::ReportElement *PrimFilter_QRLabel = nullptr;
    platform::ReportElement *QRSysData1 = nullptr;
    platform::ReportElement *QRLabel3 = nullptr;
    platform::ReportElement *QRLabel4 = nullptr;
    platform::ReportElement *QRLabel5 = nullptr;
    platform::ReportElement *QRLabel7 = nullptr;
    platform::ReportElement *QRLabel8 = nullptr;
    platform::ReportElement *QRLabel9 = nullptr;
    platform::ReportElement *QRLabel10 = nullptr;
    platform::ReportElement *QRLabel6 = nullptr;

private:
    void buildLayout();

    std::unique_ptr<platform::DataSetReportSource> m_table1;
};

// The one report form, created by the program block after the main window.
extern TSearchResForm *SearchResForm;
