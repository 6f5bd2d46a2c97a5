#include "platform/report/ReportTextMetrics.h"

#include <cmath>

namespace platform {

namespace {

QFont makeFont(const ReportFont &reportFont)
{
    QFont font(reportFont.family);
    const double pixels = pointsToTenths(reportFont.pointSize) * ReportTextMetrics::kUnitsPerTenth;
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(reportFont.bold);
    font.setItalic(reportFont.italic);
    font.setUnderline(reportFont.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

} // namespace

ReportTextMetrics::ReportTextMetrics(const ReportFont &font)
    : m_font(makeFont(font)), m_metrics(m_font)
{
}

double ReportTextMetrics::width(const QString &text) const
{
    return m_metrics.horizontalAdvance(text) / kUnitsPerTenth;
}

double ReportTextMetrics::lineHeight() const
{
    return m_metrics.height() / kUnitsPerTenth;
}

double ReportTextMetrics::ascent() const
{
    return m_metrics.ascent() / kUnitsPerTenth;
}

bool ReportTextMetrics::fits(const QString &text, double boxWidth) const
{
    if (width(text) <= boxWidth)
        return true;
    // Layouts were measured with screen fonts rounded to whole pixels, so a
    // text whose ink runs up to half a pixel past the box still fits (the
    // box clips that much when printing).
    constexpr double tolerance = pixelsToTenths(0.5);
    const QRectF ink = m_metrics.tightBoundingRect(text);
    return ink.right() / kUnitsPerTenth <= boxWidth + tolerance;
}

int ReportTextMetrics::fittingPrefix(QStringView word, double boxWidth) const
{
    int n = 0;
    while (n < word.size() && fits(word.left(n + 1).toString(), boxWidth))
        ++n;
    return n;
}

QStringList ReportTextMetrics::breakLines(const QString &text, double boxWidth, int maxLines) const
{
    QStringList lines;
    QString line;
    auto flush = [&] {
        lines.append(line);
        line.clear();
        return lines.size() >= maxLines;
    };
    if (maxLines <= 0)
        return lines;

    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fits(joined, boxWidth)) {
            line = joined;
            continue;
        }
        if (!line.isEmpty() && flush())
            return lines;
        // A word wider than the box goes on lines of its own, cut where it must.
        while (!fits(word, boxWidth)) {
            const int fit = fittingPrefix(word, boxWidth);
            line = word.left(fit);
            if (flush() || fit == 0)
                return lines;
            word = word.mid(fit);
        }
        line = word;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace platform
