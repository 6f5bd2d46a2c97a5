#pragma once

// The colours the forms' layouts name, under the names they carry there.

#include <QColor>

namespace colours {

inline const QColor clBlack(0, 0, 0);
inline const QColor clMaroon(128, 0, 0);
inline const QColor clGreen(0, 128, 0);
inline const QColor clPurple(128, 0, 128);
inline const QColor clNavy(0, 0, 128);
inline const QColor clBlue(0, 0, 255);
inline const QColor clLime(0, 255, 0);
inline const QColor clYellow(255, 255, 0);
inline const QColor clAqua(0, 255, 255);
inline const QColor clWhite(255, 255, 255);

} // namespace colours
