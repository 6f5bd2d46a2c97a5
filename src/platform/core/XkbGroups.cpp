/*
 * Reads the XKB keyboard groups of the X display that Qt uses and locks a chosen group. instance()
 * keeps one XkbGroups for the current display, builds it again when the display changes, and gives
 * null when the server lacks XKB. layouts() prefers the layout list on the root window's rules
 * property and falls back to the keymap's symbols name. activeGroup() and lockGroup() act on the
 * core keyboard.
 */
#include "platform/core/XkbGroups.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

Display *applicationDisplay()
{
    // Only the xcb platform has an X display; on any other platform there is no keyboard.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display *display = x11->display())
            return display;
    }
    // Qt without Xlib underneath: a connection of our own for the process.
    static Display *own = XOpenDisplay(nullptr);
    return own;
}

} // namespace

XkbGroups *XkbGroups::instance()
{
    Display *display = applicationDisplay();
    if (!display)
        return nullptr;
    static Display *checked = nullptr;
    static std::unique_ptr<XkbGroups> keyboard;
    if (checked != display) {
        checked = display;
        int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        // A server without XKB leaves the instance null for this display.
        keyboard.reset(XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)
                           ? new XkbGroups(display)
                           : nullptr);
    }
    return keyboard.get();
}

QStringList XkbGroups::layouts() const
{
    QStringList names = layoutsFromRules();
    return names.isEmpty() ? layoutsFromSymbols() : names;
}

// The layout list that the keymap was made from ("us,ru"), as setxkbmap and
// the desktops leave it on the root window.
QStringList XkbGroups::layoutsFromRules() const
{
    const Atom atom = XInternAtom(m_display, "_XKB_RULES_NAMES", True);
    if (atom == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // At most 1024 32-bit units are read, and the property is left in place.
    if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), atom, 0, 1024, False, XA_STRING,
                           &type, &format, &count, &after, &data) != Success || !data)
        return {};
    // rules, model, layouts, variants, options: each ends with a zero byte.
    const QList<QByteArray> fields = QByteArray(reinterpret_cast<const char *>(data), count).split('\0');
    XFree(data);
    // Fewer than three fields, or an empty layouts field, gives no names, so layouts() tries the
    // symbols instead.
    if (fields.size() < 3 || fields[2].isEmpty())
        return {};
    QStringList names;
    // Each name is trimmed, so "us, ru" gives {"us", "ru"}; an empty entry stays as an empty name.
    for (const QByteArray &name : fields[2].split(','))
        names << QString::fromLatin1(name.trimmed());
    return names;
}

// The keymap's symbols name, "pc+us+ru:2+inet(evdev)": the first layout and
// those with a group number.
QStringList XkbGroups::layoutsFromSymbols() const
{
    XkbDescPtr desc = XkbAllocKeyboard();
    if (!desc)
        return {};
    QStringList names;
    if (XkbGetNames(m_display, XkbSymbolsNameMask, desc) == Success && desc->names
        && desc->names->symbols != None) {
        char *symbols = XGetAtomName(m_display, desc->names->symbols);
        const QStringList parts = QString::fromLatin1(symbols).split(u'+');
        XFree(symbols);
        static const QRegularExpression part(QStringLiteral("^([a-z]+)(?:\\([^)]*\\))?(?::(\\d))?$"));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto match = part.match(parts[i]);
            // Only a leading "pc" part is skipped as the keyboard's base rather than a group.
            if (!match.hasMatch() || (i == 0 && match.captured(1) == QLatin1String("pc")))
                continue;
            // A part without a group number is group 1 only while no name is placed yet. For
            // "pc+us+ru:2+inet(evdev)", "us" is 1, "ru" is 2 and "inet" gets 0 and is skipped,
            // giving {"us", "ru"}.
            const int group = match.captured(2).isEmpty() ? (names.isEmpty() ? 1 : 0)
                                                          : match.captured(2).toInt();
            if (group < 1)
                continue;
            // Gaps in the numbering are filled with empty names, so that the index group - 1
            // exists.
            while (names.size() < group)
                names << QString();
            names[group - 1] = match.captured(1);
        }
    }
    XkbFreeKeyboard(desc, 0, True);
    return names;
}

int XkbGroups::activeGroup() const
{
    XkbStateRec state{};
    // Group 0 is returned when the state can't be read.
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return 0;
    return state.locked_group;
}

void XkbGroups::lockGroup(int group)
{
    XkbLockGroup(m_display, XkbUseCoreKbd, static_cast<unsigned>(group));
    // XSync sends the request and waits until the server has handled it, so the lock is in effect
    // when the call returns.
    XSync(m_display, False);
}

} // namespace platform
