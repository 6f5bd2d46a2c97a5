#pragma once

// The directory's seven fields, one row each: the search field that narrows
// by it, the record field it searches, its grid column (title, width,
// alignment, colours in view and edit mode) and its two report elements.
// Every loop over the fields walks this table, in the search fields' tab
// order.

#include "Colours.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <Qt>

#include <array>
#include <cstddef>
#include <optional>

namespace directory {

// A grid column's cell colour and text colour; no text colour means the
// system's window text colour.
struct ColumnColours {
    QColor colour;
    std::optional<QColor> text;
};

inline QColor textColour(const ColumnColours &colours)
{
    return colours.text.value_or(QGuiApplication::palette().color(QPalette::WindowText));
}

struct Field {
    const char *searchField; // objectName of the search field in the main window
    const char *recordField; // the data set's field
    // The grid column.
    const char *title;
    Qt::Alignment titleAlignment;
    bool titleUnderline;
    bool titleItalic;
    int width; // -1: the field's own width
    Qt::Alignment alignment;
    bool italic;
    ColumnColours view;
    ColumnColours edit;
    // The report: the header label that shows the search field's text, and
    // the detail element that prints the record field.
    const char *conditionLabel;
    const char *dataText;
};

using namespace colours;

inline constexpr std::array<Field, 7> fields{{
    {"Edit1_Famili", "Nsa_famili", "Фамилия", Qt::AlignHCenter, true, false, 131, {}, false,
     {clPurple, clYellow}, {clAqua, clBlack}, "FamiliFilter_QRLabel", "QRDBText1"},
    {"Edit2_Initsi", "Nsa_initsi", "И.О.", Qt::AlignHCenter, true, false, 37, Qt::AlignHCenter, false,
     {clPurple, clYellow}, {clAqua, clBlack}, "InitsiFilter_QRLabel", "QRDBText2"},
    {"Edit3_Street", "Nsa_street", "Улица", Qt::AlignHCenter, true, false, 191, {}, true,
     {clAqua, clBlack}, {clAqua, clBlack}, "StreetFilter_QRLabel", "QRDBText3"},
    {"Edit4_Home", "Nsa_home", "Дом", Qt::AlignHCenter, true, false, 39, Qt::AlignHCenter, true,
     {clAqua, std::nullopt}, {clAqua, std::nullopt}, "HomeFilter_QRLabel", "QRDBText4"},
    {"Edit5_Room", "Nsa_room", "Квартира", Qt::AlignHCenter, true, false, -1, Qt::AlignHCenter, true,
     {clAqua, std::nullopt}, {clAqua, std::nullopt}, "RoomFilter_QRLabel", "QRDBText5"},
    {"Edit6_Tele", "Nsa_tele", "Телефон", Qt::AlignHCenter, true, false, -1, Qt::AlignHCenter, false,
     {clGreen, clWhite}, {clAqua, clBlack}, "TeleFilter_QRLabel", "QRDBText6"},
    {"Edit7_Prim", "Nsa_prim", "Примеч.", Qt::AlignLeft, false, true, 65, {}, false,
     {clBlue, clAqua}, {clAqua, clBlack}, "PrimFilter_QRLabel", "QRDBText7"},
}};

inline constexpr int fieldCount = int(fields.size());

// The order in which the search conditions stand in the filter: the flat
// before the house. Indexes into `fields`.
inline constexpr std::array<int, fieldCount> filterOrder{0, 1, 2, 4, 3, 5, 6};

} // namespace directory
