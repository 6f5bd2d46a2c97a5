#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// Keyboard layout handles: the low 16 bits name the language (a Windows
// language identifier, 0x0419 Russian), the high 16 bits the layout; the
// program keeps them as 32-bit values. Two handles step through the layouts.
inline constexpr quint32 HKL_PREV = 0;
inline constexpr quint32 HKL_NEXT = 1;

// Makes the layout of the handle's language the active one, or steps to the
// previous or next layout. Under X11 this selects the XKB group of that
// language; a language that has no group changes nothing, silently, and gives
// 0. Elsewhere the handle is only kept for the process. Returns the handle
// that was active before.
quint32 ActivateKeyboardLayout(quint32 hkl, unsigned flags);

// The handle of the active layout (the language in both halves, 0x04190419),
// or the one last activated when the active layout's language is unknown.
// `thread` is ignored: the program has one user-interface thread.
quint32 GetKeyboardLayout(unsigned thread);

// The XKB layout name of a language ("ru" for 0x0419), empty when unknown.
QString layoutForLanguage(quint16 langId);
// The language of an XKB layout name, 0 when unknown.
quint16 languageForLayout(const QString &layout);

} // namespace platform
