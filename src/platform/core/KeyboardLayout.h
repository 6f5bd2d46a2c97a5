#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// Keyboard layout handles: the low 16 bits name the language (a Windows
// language identifier, 0x0419 Russian), the high 16 bits the layout; the
// program keeps them as 32-bit values. Two handles step through the layouts.
inline constexpr quint32 HKL_PREV = 0;
inline constexpr quint32 HKL_NEXT = 1;

// Makes the layout of the handle's language the active one of the program,
// or steps to the previous or next layout. Under X11 this selects the XKB
// group of that language; a language that has no group changes nothing,
// silently, and gives 0. The X server's group serves the whole session, so the
// program's group is in force only while a window of the program is active:
// losing activation gives the user's group back, activation applies the
// program's again, and so does an activation before the program's first
// window was active. Elsewhere the handle is only kept for the process.
// Returns the handle that was active before.
quint32 ActivateKeyboardLayout(quint32 hkl, unsigned flags);

// The handle of the program's active layout (the language in both halves,
// 0x04190419), also while the user's group is given back; the one last
// activated when the active layout's language is unknown. `thread` is
// ignored: the program has one user-interface thread.
quint32 GetKeyboardLayout(unsigned thread);

// Gives the user the group that was in force before the program's; done by
// itself when the application's message loop ends.
void restoreUserKeyboardLayout();

// The XKB layout name of a language ("ru" for 0x0419), empty when unknown.
QString layoutForLanguage(quint16 langId);
// The language of an XKB layout name, 0 when unknown.
quint16 languageForLayout(const QString &layout);

} // namespace platform
