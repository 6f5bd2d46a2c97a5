#include "platform/core/KeyboardLayout.h"

#ifdef ABONIX_HAVE_X11
#include "platform/core/XkbGroups.h"
#endif

#include <array>
#include <utility>

namespace platform {

namespace {

// Languages and the XKB layouts that serve them; where several languages
// share a layout, the first one names it.
constexpr std::array<std::pair<quint16, const char *>, 50> kLanguages{{
    {0x0409, "us"}, {0x0809, "gb"}, {0x0419, "ru"}, {0x0422, "ua"}, {0x0423, "by"},
    {0x0407, "de"}, {0x040C, "fr"}, {0x0410, "it"}, {0x0C0A, "es"}, {0x040A, "es"},
    {0x0816, "pt"}, {0x0416, "br"}, {0x0413, "nl"}, {0x0415, "pl"}, {0x0405, "cz"},
    {0x041B, "sk"}, {0x040E, "hu"}, {0x0418, "ro"}, {0x0402, "bg"}, {0x041A, "hr"},
    {0x0424, "si"}, {0x0C1A, "rs"}, {0x041F, "tr"}, {0x0408, "gr"}, {0x040D, "il"},
    {0x0401, "ara"}, {0x0411, "jp"}, {0x0412, "kr"}, {0x041D, "se"}, {0x0414, "no"},
    {0x0406, "dk"}, {0x040B, "fi"}, {0x0425, "ee"}, {0x0426, "lv"}, {0x0427, "lt"},
    {0x043F, "kz"}, {0x0437, "ge"}, {0x042B, "am"}, {0x042C, "az"}, {0x0443, "uz"},
    {0x0440, "kg"}, {0x0428, "tj"}, {0x0442, "tm"}, {0x0807, "ch"}, {0x0C07, "at"},
    {0x080C, "be"}, {0x0C0C, "ca"}, {0x0804, "cn"}, {0x041E, "th"}, {0x042A, "vn"},
}};

// The handle last activated; the active one where the system has no layouts.
quint32 g_handle = 0x04090409;

quint32 handleOfLanguage(quint16 langId)
{
    return (quint32(langId) << 16) | langId;
}

#ifdef ABONIX_HAVE_X11
bool activateGroup(XkbGroups &keyboard, quint32 hkl)
{
    const QStringList layouts = keyboard.layouts();
    if (layouts.isEmpty())
        return false;
    const int count = int(layouts.size());
    const int current = keyboard.activeGroup();
    int group = -1;
    if (hkl == HKL_PREV || hkl == HKL_NEXT) {
        group = (current + (hkl == HKL_NEXT ? 1 : count - 1)) % count;
        if (const quint16 lang = languageForLayout(layouts[group]))
            g_handle = handleOfLanguage(lang);
    } else {
        group = int(layouts.indexOf(layoutForLanguage(quint16(hkl & 0xFFFF))));
        if (group < 0)
            return false;
        g_handle = hkl;
    }
    keyboard.lockGroup(group);
    return true;
}
#endif

} // namespace

QString layoutForLanguage(quint16 langId)
{
    for (const auto &[lang, layout] : kLanguages) {
        if (lang == langId)
            return QString::fromLatin1(layout);
    }
    return {};
}

quint16 languageForLayout(const QString &layout)
{
    for (const auto &[lang, name] : kLanguages) {
        if (layout == QLatin1String(name))
            return lang;
    }
    return 0;
}

quint32 ActivateKeyboardLayout(quint32 hkl, unsigned flags)
{
    Q_UNUSED(flags);
    const quint32 previous = GetKeyboardLayout(0);
#ifdef ABONIX_HAVE_X11
    if (XkbGroups *keyboard = XkbGroups::instance())
        return activateGroup(*keyboard, hkl) ? previous : 0;
#endif
    if (hkl != HKL_PREV && hkl != HKL_NEXT)
        g_handle = hkl;
    return previous;
}

quint32 GetKeyboardLayout(unsigned thread)
{
    Q_UNUSED(thread);
#ifdef ABONIX_HAVE_X11
    if (XkbGroups *keyboard = XkbGroups::instance()) {
        const QStringList layouts = keyboard->layouts();
        const int group = keyboard->activeGroup();
        if (group >= 0 && group < layouts.size()) {
            if (const quint16 lang = languageForLayout(layouts[group]))
                return handleOfLanguage(lang);
        }
    }
#endif
    return g_handle;
}

} // namespace platform
