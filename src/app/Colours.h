#pragma once

// The colours the forms' layouts name, under the names they carry there.

#include <QColor>

namespace colours {

inline constexpr QColor clBlack(0, 0, 0);
inline constexpr QColor clMaroon(128, 0, 0);
inline constexpr QColor clGreen(0, 128, 0);
inline constexpr QColor clPurple(128, 0, 128);
inline constexpr QColor clNavy(0, 0, 128);
inline constexpr QColor clBlue(0, 0, 255);
inline constexpr QColor clLime(0, 255, 0);
inline constexpr QColor clYellow(255, 255, 0);
inline constexpr QColor clAqua(0, 255, 255);
inline constexpr QColor clWhite(255, 255, 255);

} // namespace colours
