#pragma once

// The geometry and looks of a report, as plain values: the page, its bands
// and the elements on them. Every length is in tenths of a millimetre, the
// unit in which report layouts are stored; element positions are counted
// from the top-left corner of their band.

#include <QColor>
#include <QString>

#include <vector>

namespace platform {

// Lengths of a layout designed in pixels at 96 dots per inch.
constexpr double pixelsToTenths(double pixels) { return pixels * 254.0 / 96.0; }
constexpr double pointsToTenths(double points) { return points * 254.0 / 72.0; }

struct ReportFont {
    QString family;
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;

    friend bool operator==(const ReportFont &, const ReportFont &) = default;
};

struct ElementLayout {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
    // An auto-size element prints one line and its box is as wide as its text.
    bool autoSize = false;
    bool wordWrap = false;
    QColor background = Qt::white;
    bool transparent = false;

    friend bool operator==(const ElementLayout &, const ElementLayout &) = default;
};

enum class BandKind { PageHeader = 0, Detail = 1, PageFooter = 2 };

// Lines drawn along the edges of a band once its elements are printed.
struct BandFrame {
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
    QColor color = Qt::black;
    double widthPoints = 1;

    bool any() const { return top || bottom || left || right; }
    friend bool operator==(const BandFrame &, const BandFrame &) = default;
};

struct BandLayout {
    BandKind kind = BandKind::Detail;
    double height = 0;
    QColor color = Qt::white;
    BandFrame frame;
    std::vector<ElementLayout> elements; // in drawing order

    friend bool operator==(const BandLayout &, const BandLayout &) = default;
};

struct PageSetup {
    double length = 2970;
    double width = 2100;
    double topMargin = 100;
    double bottomMargin = 100;
    double leftMargin = 100;
    double rightMargin = 100;
    double columnSpace = 0;
    int columns = 1;
    bool landscape = false;

    double bandWidth() const { return width - leftMargin - rightMargin; }
    friend bool operator==(const PageSetup &, const PageSetup &) = default;
};

struct ReportLayout {
    PageSetup page;
    std::vector<BandLayout> bands;

    friend bool operator==(const ReportLayout &, const ReportLayout &) = default;
};

} // namespace platform
