#pragma once

// Key codes as the handlers of the search fields name them (virtual-key codes),
// and the mapping from Qt's key codes.

#include <QtGlobal>

namespace platform::vk {

inline constexpr quint16 Back = 8;
inline constexpr quint16 Tab = 9;
inline constexpr quint16 Return = 13;
inline constexpr quint16 Shift = 16;
inline constexpr quint16 Control = 17;
inline constexpr quint16 Menu = 18; // Alt
inline constexpr quint16 Escape = 27;
inline constexpr quint16 Prior = 33;
inline constexpr quint16 Next = 34;
inline constexpr quint16 End = 35;
inline constexpr quint16 Home = 36;
inline constexpr quint16 Left = 37;
inline constexpr quint16 Up = 38;
inline constexpr quint16 Right = 39;
inline constexpr quint16 Down = 40;
inline constexpr quint16 Insert = 45;
inline constexpr quint16 Delete = 46;
inline constexpr quint16 F1 = 112;
inline constexpr quint16 F2 = 113;
inline constexpr quint16 F9 = 120;

inline constexpr quint16 Other = 255; // a key with no code of its own here

// The virtual-key code of a Qt key; Other for a key that has none, so that a
// handler's 0 ("consumed") is never confused with an unknown key.
quint16 fromQtKey(int qtKey);

} // namespace platform::vk
