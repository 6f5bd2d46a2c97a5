#pragma once

#include <QStringList>

#include <memory>

typedef struct _XDisplay Display;

namespace platform {

// The X server's keyboard groups through the XKB extension: the layout name
// of each group and the group that is locked (active).
class XkbGroups {
public:
    // The keyboard of the application's X display; null when the program
    // doesn't run on X11 or the server lacks XKB.
    static XkbGroups *instance();

    // Layout names of the groups in order, such as {"us", "ru"}.
    QStringList layouts() const;
    int activeGroup() const;
    void lockGroup(int group);

    explicit XkbGroups(Display *display) : m_display(display) {}

private:
    QStringList layoutsFromRules() const;
    QStringList layoutsFromSymbols() const;

    Display *m_display;
};

} // namespace platform
