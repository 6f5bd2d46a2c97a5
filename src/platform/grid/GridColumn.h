#pragma once

// How one column of the data grid shows its field.

#include <QColor>
#include <QFont>
#include <QString>

namespace platform::grid {

struct ColumnFont {
    QString family;
    int pixelSize = 13;
    QColor color;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    QFont toFont() const;
};

struct GridColumn {
    QString fieldName;               // matched without regard to letter case
    QString title;
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    QColor titleColor;               // the title cell's background
    ColumnFont titleFont;
    int width = -1;                  // pixels; -1 takes the default width of the field
    // Cell alignment; an empty value takes the field's own (left for text).
    Qt::Alignment alignment = {};
    QColor color;                    // the cells' background
    ColumnFont font;
};

} // namespace platform::grid
