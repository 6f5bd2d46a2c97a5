#include "platform/core/KeyboardLayout.h"

#ifdef ABONIX_HAVE_X11
#include "platform/core/XkbGroups.h"

#include <QGuiApplication>
#include <QPointer>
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
// The X server's group is the whole session's, while the layout belongs to
// the program: the program's group is locked while a window of the program is
// active, and the user's group is given back when the program loses
// activation and when it ends. Before the program has first been active (at
// start-up, while its window is not yet shown) an activation takes effect at
// once.
struct Session {
    bool inForce = false;    // the program's group is the server's
    bool everActive = false; // a window of the program has been active
    int userGroup = -1;      // the group to give back
    int programGroup = -1;   // the program's group, kept while not in force
};

Session g_session;

void setHandleFromGroup(XkbGroups &keyboard, int group)
{
    const QStringList layouts = keyboard.layouts();
    if (group >= 0 && group < layouts.size()) {
        if (const quint16 lang = languageForLayout(layouts[group]))
            g_handle = handleOfLanguage(lang);
    }
}

void putProgramGroupInForce(XkbGroups &keyboard, int group)
{
    if (!g_session.inForce) {
        g_session.userGroup = keyboard.activeGroup();
        g_session.inForce = true;
    }
    g_session.programGroup = group;
    keyboard.lockGroup(group);
}

void giveBackUserGroup(XkbGroups &keyboard)
{
    if (!g_session.inForce)
        return;
    g_session.programGroup = keyboard.activeGroup();
    setHandleFromGroup(keyboard, g_session.programGroup);
    g_session.inForce = false;
    if (g_session.userGroup >= 0)
        keyboard.lockGroup(g_session.userGroup);
}

void applicationStateChanged(Qt::ApplicationState state)
{
    XkbGroups *keyboard = XkbGroups::instance();
    if (!keyboard)
        return;
    if (state == Qt::ApplicationActive) {
        g_session.everActive = true;
        if (!g_session.inForce && g_session.programGroup >= 0)
            putProgramGroupInForce(*keyboard, g_session.programGroup);
    } else {
        giveBackUserGroup(*keyboard);
    }
}

// Follows the application's activation from the first activation of a layout on.
void watchApplicationState()
{
    static QPointer<QGuiApplication> watched;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || watched == app)
        return;
    watched = app;
    g_session.everActive = app->applicationState() == Qt::ApplicationActive;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, &applicationStateChanged);
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &restoreUserKeyboardLayout);
}

bool activateGroup(XkbGroups &keyboard, quint32 hkl)
{
    const QStringList layouts = keyboard.layouts();
    if (layouts.isEmpty())
        return false;
    watchApplicationState();
    const int count = int(layouts.size());
    const int current = g_session.inForce || g_session.programGroup < 0 ? keyboard.activeGroup()
                                                                        : g_session.programGroup;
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
    const bool programActive = !g_session.everActive
                               || QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (programActive)
        putProgramGroupInForce(keyboard, group);
    else
        g_session.programGroup = group; // in force at the next activation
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
    // While the user's group is back, the program's layout is the one kept.
    if (!g_session.inForce && g_session.programGroup >= 0)
        return g_handle;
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

void restoreUserKeyboardLayout()
{
#ifdef ABONIX_HAVE_X11
    if (XkbGroups *keyboard = XkbGroups::instance())
        giveBackUserGroup(*keyboard);
#endif
}

} // namespace platform
