#pragma once

// Text measurement for report elements, independent of any screen or
// printer: fonts are set up in hundredths of a millimetre with hinting off,
// so the preview and the printer break and size texts identically.

#include "platform/report/ReportLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

namespace platform {

class ReportTextMetrics {
public:
    explicit ReportTextMetrics(const ReportFont &font);

    // The font to draw with in a coordinate system of hundredths of a millimetre.
    const QFont &font() const { return m_font; }

    // All in tenths of a millimetre.
    double width(const QString &text) const;
    double lineHeight() const;
    double ascent() const;

    // Breaks `text` into lines no wider than `boxWidth` at word boundaries; a
    // word wider than the box is cut to the characters that fit. Stops after
    // `maxLines` lines.
    QStringList breakLines(const QString &text, double boxWidth, int maxLines) const;
    // Whether `text` prints within a box `boxWidth` wide.
    bool fits(const QString &text, double boxWidth) const;

    static constexpr double kUnitsPerTenth = 10.0; // the font's units: hundredths of a mm

private:
    int fittingPrefix(QStringView word, double boxWidth) const;

    QFont m_font;
    QFontMetricsF m_metrics;
};

} // namespace platform
