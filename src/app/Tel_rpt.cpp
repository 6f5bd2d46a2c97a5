/*
 * Builds the search-result report from a table of element rows and previews it over the directory
 * data set. The constructor wraps the data set in a report source, builds the three bands and
 * their elements from kElements, then hands the source to the report. preview writes each search
 * condition into the header label named for its field in the directory's field table, then
 * previews. The data texts look up their record fields in that same table by element name, so the
 * two tables must keep matching names.
 */
#include "Tel_rpt.h"

#include "DirectoryFields.h"

#include "platform/report/DataSetReportSource.h"
#include "platform/report/Report.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportElement.h"

#include <string_view>

namespace {

using platform::BandKind;
using platform::ReportElement;
using platform::pixelsToTenths;

// The report's layout as designed: pixels at 96 dots per inch.
enum Band { Header, Footer, Detail };
// Only CourierNew12 selects Courier New; the two Times faces differ only in height.
enum Face { TimesNewRoman10, TimesNewRoman12, CourierNew12 };
// Bit flags, combined with | in the table; for example, Bold | Italic is 3, and fontOf tests each
// bit separately.
enum Style { Bold = 1, Italic = 2, Underline = 4 };

struct ElementRow {
    const char *name;
    Band band;
    ReportElement::Kind kind;
    int left, top, width, height;
    const char *content; // caption or the text before the system data; a data text's
                         // field comes from the table of the directory's fields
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
    {"QRLabel1", Header, Label, 230, 6, 185, 20, "Звонбук", TimesNewRoman12, Bold, Left, true},
    {"QRLabel2", Header, Label, 6, 32, 151, 19, "Условия поиска:", CourierNew12, Bold, Left, true},
    {"QRSysData2", Header, System, 634, 6, 75, 16, "Лист ", TimesNewRoman10, Bold, Left, true},
    {"FamiliFilter_QRLabel", Header, Label, 6, 58, 67, 16, "FamiliFilter", TimesNewRoman10, Bold, Left, true},
    {"InitsiFilter_QRLabel", Header, Label, 134, 58, 20, 16, "Init", TimesNewRoman10, Bold, Left, true},
    {"StreetFilter_QRLabel", Header, Label, 173, 58, 65, 17, "StreetFilter", TimesNewRoman10, Bold | Italic, Left, true},
    {"RoomFilter_QRLabel", Header, Label, 416, 58, 34, 17, "Room", TimesNewRoman10, Bold | Italic, Left, true},
    {"HomeFilter_QRLabel", Header, Label, 358, 58, 34, 17, "Home", TimesNewRoman10, Bold | Italic, Left, true},
    {"TeleFilter_QRLabel", Header, Label, 474, 58, 56, 16, "TeleFilter", TimesNewRoman10, Bold, Left, true},
    {"PrimFilter_QRLabel", Header, Label, 538, 58, 60, 16, "PrimFilter", TimesNewRoman10, Bold, Left, true},
    {"QRSysData1", Header, System, 493, 6, 66, 16, "", TimesNewRoman10, Bold, Left, true},
    {"QRLabel3", Header, Label, 6, 90, 181, 19, "Результаты поиска:", CourierNew12, Bold, Left, true},
    {"QRLabel4", Header, Label, 9, 109, 56, 16, "Фамилия", TimesNewRoman10, Bold | Underline, Left, true},
    {"QRLabel5", Header, Label, 134, 109, 26, 16, "И.О.", TimesNewRoman10, Bold | Underline, Left, true},
    {"QRLabel7", Header, Label, 365, 109, 25, 16, "Дом", TimesNewRoman10, Bold | Underline, Left, true},
    {"QRLabel8", Header, Label, 410, 109, 54, 16, "Квартира", TimesNewRoman10, Bold | Underline, Left, true},
    {"QRLabel9", Header, Label, 474, 109, 50, 16, "Телефон", TimesNewRoman10, Bold | Underline, Left, true},
    {"QRLabel10", Header, Label, 538, 109, 50, 17, "Примеч.", TimesNewRoman10, Bold | Italic, Left, true},
    {"QRLabel6", Header, Label, 230, 109, 38, 16, "Улица", TimesNewRoman10, Bold | Underline, Left, true},
    {"QRDBText1", Detail, Data, 6, 3, 61, 16, nullptr, TimesNewRoman10, Bold, Left, true},
    {"QRDBText2", Detail, Data, 134, 3, 26, 16, nullptr, TimesNewRoman10, Bold, Centre, false},
    {"QRDBText3", Detail, Data, 173, 3, 59, 17, nullptr, TimesNewRoman10, Bold | Italic, Left, true},
    {"QRDBText4", Detail, Data, 358, 3, 42, 17, nullptr, TimesNewRoman10, Bold | Italic, Centre, false},
    {"QRDBText5", Detail, Data, 410, 3, 60, 17, nullptr, TimesNewRoman10, Bold | Italic, Centre, false},
    {"QRDBText6", Detail, Data, 477, 3, 50, 16, nullptr, TimesNewRoman10, Bold, Centre, false},
    {"QRDBText7", Detail, Data, 541, 3, 56, 16, nullptr, TimesNewRoman10, Bold, Left, false},
};

// Worked example: TimesNewRoman12 with Bold | Underline gives Times New Roman at 16 * 72 / 96 = 12
// points, bold and underlined; TimesNewRoman10 gives 13 * 0.75 = 9.75 points.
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

// The record field a data text prints, from the table of the directory's fields.
const char *recordFieldOf(const char *dataText)
{
    // A linear search of the seven rows by report element name; for example, "QRDBText3" gives
    // "Nsa_street". A name that no row carries gives an empty field name.
    for (const directory::Field &field : directory::fields)
        if (std::string_view(field.dataText) == dataText)
            return field.recordField;
    return "";
}

} // namespace

// m_table1 is built in the initializer list so that it already exists when the report is handed
// its pointer after the layout.
TSearchResForm::TSearchResForm(engine::DataSet &directory, QObject *parent)
    : QObject(parent)
    , m_table1(std::make_unique<platform::DataSetReportSource>(&directory))
{
    setObjectName(QStringLiteral("SearchResForm"));
    buildLayout();
    // The source is set only once the bands and elements exist.
    QuickRep1->setDataSource(m_table1.get());
}

TSearchResForm::~TSearchResForm() = default;

void TSearchResForm::preview(const QStringList &conditions)
{
    // QStringList::value returns an empty string past the list's end, so a list shorter than seven
    // blanks the remaining labels. A label the report lacks makes findChild return null and is
    // skipped.
    for (int i = 0; i < directory::fieldCount; ++i) {
        const char *label = directory::fields[std::size_t(i)].conditionLabel;
        if (auto *element = QuickRep1->findChild<ReportElement *>(QLatin1String(label)))
            element->setCaption(conditions.value(i));
    }
    QuickRep1->preview();
}

void TSearchResForm::buildLayout()
{
    // The report is both owned by the unique_ptr and parented to the form, as the header explains.
    QuickRep1 = std::make_unique<platform::Report>(QStringLiteral("QuickRep1"), this);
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

    // Band heights, like every element measure below, go through pixelsToTenths because the layout
    // is given in pixels at 96 dots per inch.
    auto *const PageHeaderBand1 = new platform::ReportBand(QuickRep1.get(), QStringLiteral("PageHeaderBand1"),
                                                           BandKind::PageHeader, pixelsToTenths(131));
    // A one-point black rule along the page header's bottom edge separates the headings from the
    // detail rows.
    platform::BandFrame rule;
    rule.bottom = true;
    rule.color = Qt::black;
    rule.widthPoints = 1;
    PageHeaderBand1->setFrame(rule);
    auto *const PageFooterBand1 = new platform::ReportBand(QuickRep1.get(), QStringLiteral("PageFooterBand1"),
                                                           BandKind::PageFooter, pixelsToTenths(26));
    auto *const DetailBand1 = new platform::ReportBand(QuickRep1.get(), QStringLiteral("DetailBand1"),
                                                       BandKind::Detail, pixelsToTenths(23));
    // Indexed by row.band, so this order must stay Header, Footer, Detail, as in the Band enum.
    platform::ReportBand *const bands[] = {PageHeaderBand1, PageFooterBand1, DetailBand1};

    // Only the title QRLabel1 is printed in navy; every other element is black.
    const QColor navy(0, 0, 128);
    for (const ElementRow &row : kElements) {
        platform::ElementLayout layout;
        layout.left = pixelsToTenths(row.left);
        layout.top = pixelsToTenths(row.top);
        layout.width = pixelsToTenths(row.width);
        layout.height = pixelsToTenths(row.height);
        const QString name = QString::fromUtf8(row.name);
        layout.font = fontOf(row.face, row.style, name == u"QRLabel1" ? navy : QColor(Qt::black));
        layout.alignment = row.alignment;
        layout.autoSize = row.autoSize;
        // Only system data elements have word wrap turned off.
        layout.wordWrap = row.kind != System;
        // Data texts get their field from the directory's table, and labels and system data get
        // the row's text; for example, QRSysData2 gets "Лист ".
        const char *content = row.kind == Data ? recordFieldOf(row.name) : row.content;
        // row.band picks the band through the bands array, so each element lands in the band its
        // row names.
        auto *element = new ReportElement(bands[row.band], name, row.kind, layout, QString::fromUtf8(content));
        // QRSysData1 is the only element given a system data kind explicitly; QRSysData2 keeps the
        // element's own default.
        if (name == u"QRSysData1")
            element->setSystemData(ReportElement::SystemData::DateTime);
    }
}
