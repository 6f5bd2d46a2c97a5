#include "Tel_rpt.h"

#include "telefon.h"

#include "platform/report/DataSetReportSource.h"
#include "platform/report/Report.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportElement.h"

TSearchResForm *SearchResForm = nullptr;

namespace {

using platform::BandKind;
using platform::ReportElement;
using platform::pixelsToTenths;

// The report's layout as designed: pixels at 96 dots per inch.
enum Band { Header, Footer, Detail };
enum Face { TimesNewRoman10, TimesNewRoman12, CourierNew12 };
enum Style { Bold = 1, Italic = 2, Underline = 4 };

struct ElementRow {
    ReportElement *TSearchResForm::*field;
    const char *name;
    Band band;
    ReportElement::Kind kind;
    int left, top, width, height;
    const char *content; // caption, data field, or the text before the system data
    Face face;
    int style;
    Qt::Alignment alignment;
    bool autoSize;
};

constexpr auto Label = ReportElement::Kind::Label;
constexpr auto Data = ReportElement::Kind::DataText;
constexpr auto System = ReportElement::Kind::SystemData;
constexpr Qt::Alignment Left = Qt::AlignLeft;
constexpr Qt::Alignment Centre = Qt::AlignHCenter;

// In drawing order within each band.
const ElementRow kElements[] = {
    {&TSearchResForm::QRLabel1, "QRLabel1", Header, Label, 230, 6, 185, 20, "Звонбук", TimesNewRoman12, Bold, Left, true},
    {&TSearchResForm::QRLabel2, "QRLabel2", Header, Label, 6, 32, 151, 19, "Условия поиска:", CourierNew12, Bold, Left, true},
    {&TSearchResForm::QRSysData2, "QRSysData2", Header, System, 634, 6, 75, 16, "Лист ", TimesNewRoman10, Bold, Left, true},
    {&TSearchResForm::FamiliFilter_QRLabel, "FamiliFilter_QRLabel", Header, Label, 6, 58, 67, 16, "FamiliFilter", TimesNewRoman10, Bold, Left, true},
    {&TSearchResForm::InitsiFilter_QRLabel, "InitsiFilter_QRLabel", Header, Label, 134, 58, 20, 16, "Init", TimesNewRoman10, Bold, Left, true},
    {&TSearchResForm::StreetFilter_QRLabel, "StreetFilter_QRLabel", Header, Label, 173, 58, 65, 17, "StreetFilter", TimesNewRoman10, Bold | Italic, Left, true},
    {&TSearchResForm::RoomFilter_QRLabel, "RoomFilter_QRLabel", Header, Label, 416, 58, 34, 17, "Room", TimesNewRoman10, Bold | Italic, Left, true},
    {&TSearchResForm::HomeFilter_QRLabel, "HomeFilter_QRLabel", Header, Label, 358, 58, 34, 17, "Home", TimesNewRoman10, Bold | Italic, Left, true},
    {&TSearchResForm::TeleFilter_QRLabel, "TeleFilter_QRLabel", Header, Label, 474, 58, 56, 16, "TeleFilter", TimesNewRoman10, Bold, Left, true},
    {&TSearchResForm::PrimFilter_QRLabel, "PrimFilter_QRLabel", Header, Label, 538, 58, 60, 16, "PrimFilter", TimesNewRoman10, Bold, Left, true},
    {&TSearchResForm::QRSysData1, "QRSysData1", Header, System, 493, 6, 66, 16, "", TimesNewRoman10, Bold, Left, true},
    {&TSearchResForm::QRLabel3, "QRLabel3", Header, Label, 6, 90, 181, 19, "Результаты поиска:", CourierNew12, Bold, Left, true},
    {&TSearchResForm::QRLabel4, "QRLabel4", Header, Label, 9, 109, 56, 16, "Фамилия", TimesNewRoman10, Bold | Underline, Left, true},
    {&TSearchResForm::QRLabel5, "QRLabel5", Header, Label, 134, 109, 26, 16, "И.О.", TimesNewRoman10, Bold | Underline, Left, true},
    {&TSearchResForm::QRLabel7, "QRLabel7", Header, Label, 365, 109, 25, 16, "Дом", TimesNewRoman10, Bold | Underline, Left, true},
    {&TSearchResForm::QRLabel8, "QRLabel8", Header, Label, 410, 109, 54, 16, "Квартира", TimesNewRoman10, Bold | Underline, Left, true},
    {&TSearchResForm::QRLabel9, "QRLabel9", Header, Label, 474, 109, 50, 16, "Телефон", TimesNewRoman10, Bold | Underline, Left, true},
    {&TSearchResForm::QRLabel10, "QRLabel10", Header, Label, 538, 109, 50, 17, "Примеч.", TimesNewRoman10, Bold | Italic, Left, true},
    {&TSearchResForm::QRLabel6, "QRLabel6", Header, Label, 230, 109, 38, 16, "Улица", TimesNewRoman10, Bold | Underline, Left, true},
    {&TSearchResForm::QRDBText1, "QRDBText1", Detail, Data, 6, 3, 61, 16, "Nsa_famili", TimesNewRoman10, Bold, Left, true},
    {&TSearchResForm::QRDBText2, "QRDBText2", Detail, Data, 134, 3, 26, 16, "Nsa_initsi", TimesNewRoman10, Bold, Centre, false},
    {&TSearchResForm::QRDBText3, "QRDBText3", Detail, Data, 173, 3, 59, 17, "Nsa_street", TimesNewRoman10, Bold | Italic, Left, true},
    {&TSearchResForm::QRDBText4, "QRDBText4", Detail, Data, 358, 3, 42, 17, "Nsa_home", TimesNewRoman10, Bold | Italic, Centre, false},
    {&TSearchResForm::QRDBText5, "QRDBText5", Detail, Data, 410, 3, 60, 17, "Nsa_room", TimesNewRoman10, Bold | Italic, Centre, false},
    {&TSearchResForm::QRDBText6, "QRDBText6", Detail, Data, 477, 3, 50, 16, "Nsa_tele", TimesNewRoman10, Bold, Centre, false},
    {&TSearchResForm::QRDBText7, "QRDBText7", Detail, Data, 541, 3, 56, 16, "Nsa_prim", TimesNewRoman10, Bold, Left, false},
};

platform::ReportFont fontOf(Face face, int style, const QColor &color)
{
    platform::ReportFont font;
    font.family = face == CourierNew12 ? QStringLiteral("Courier New")
                                       : QStringLiteral("Times New Roman");
    // The layout gives font heights in pixels at 96 dots per inch: 13 for
    // the 10-point face, 16 for the 12-point ones.
    font.pointSize = (face == TimesNewRoman10 ? 13 : 16) * 72.0 / 96.0;
    font.bold = style & Bold;
    font.italic = style & Italic;
    font.underline = style & Underline;
    font.color = color;
    return font;
}

} // namespace

TSearchResForm::TSearchResForm(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("SearchResForm"));
    buildLayout();
    // The report reads the main window's data set and never owns it.
    if (ZvonbukForm && ZvonbukForm->Table1) {
        m_table1 = std::make_unique<platform::DataSetReportSource>(ZvonbukForm->Table1);
        QuickRep1->setDataSource(m_table1.get());
    }
}

TSearchResForm::~TSearchResForm()
{
    // The report goes before the data source it reads.
    delete QuickRep1;
}

void TSearchResForm::buildLayout()
{
    QuickRep1 = new platform::Report(QStringLiteral("QuickRep1"), this);
    QuickRep1->setTitle(QStringLiteral("Звонбук: печать результатов поиска"));
    QuickRep1->setFirstPageHeader(true);
    QuickRep1->setLastPageFooter(true);
    QuickRep1->setPrintIfEmpty(true);
    QuickRep1->setShowProgress(true);
    QuickRep1->setPage(platform::PageSetup{2970, 2100, 100, 100, 100, 100, 0, 1, false});
    platform::ReportFont reportFont;
    reportFont.family = QStringLiteral("Arial");
    reportFont.pointSize = 13;
    QuickRep1->setFont(reportFont);

    PageHeaderBand1 = new platform::ReportBand(QuickRep1, QStringLiteral("PageHeaderBand1"),
                                               BandKind::PageHeader, pixelsToTenths(131));
    platform::BandFrame rule;
    rule.bottom = true;
    rule.color = Qt::black;
    rule.widthPoints = 1;
    PageHeaderBand1->setFrame(rule);
    PageFooterBand1 = new platform::ReportBand(QuickRep1, QStringLiteral("PageFooterBand1"),
                                               BandKind::PageFooter, pixelsToTenths(26));
    DetailBand1 = new platform::ReportBand(QuickRep1, QStringLiteral("DetailBand1"),
                                           BandKind::Detail, pixelsToTenths(23));
    platform::ReportBand *const bands[] = {PageHeaderBand1, PageFooterBand1, DetailBand1};

    const QColor navy(0, 0, 128);
    for (const ElementRow &row : kElements) {
        platform::ElementLayout layout;
        layout.left = pixelsToTenths(row.left);
        layout.top = pixelsToTenths(row.top);
        layout.width = pixelsToTenths(row.width);
        layout.height = pixelsToTenths(row.height);
        layout.font = fontOf(row.face, row.style, row.field == &TSearchResForm::QRLabel1
                                                      ? navy
                                                      : QColor(Qt::black));
        layout.alignment = row.alignment;
        layout.autoSize = row.autoSize;
        layout.wordWrap = row.kind != System;
        auto *element = new ReportElement(bands[row.band], QString::fromUtf8(row.name), row.kind,
                                          layout, QString::fromUtf8(row.content));
        if (row.field == &TSearchResForm::QRSysData1)
            element->setSystemData(ReportElement::SystemData::DateTime);
        this->*row.field = element;
    }
}
