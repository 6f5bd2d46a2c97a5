/*
 * Translates Qt key codes into the virtual-key codes that the search fields' handlers compare
 * against. Named keys go through a switch, function keys and letters or digits are mapped by
 * range, and anything else becomes Other.
 */
#include "platform/controls/VirtualKeys.h"

#include <Qt>

namespace platform::vk {

quint16 fromQtKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return Back;
    case Qt::Key_Tab:
    // Shift+Tab arrives from Qt as Backtab, so both report Tab.
    case Qt::Key_Backtab: return Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Return;
    case Qt::Key_Shift: return Shift;
    case Qt::Key_Control: return Control;
    case Qt::Key_Alt: return Menu;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return Prior;
    case Qt::Key_PageDown: return Next;
    case Qt::Key_End: return End;
    case Qt::Key_Home: return Home;
    case Qt::Key_Left: return Left;
    case Qt::Key_Up: return Up;
    case Qt::Key_Right: return Right;
    case Qt::Key_Down: return Down;
    case Qt::Key_Insert: return Insert;
    case Qt::Key_Delete: return Delete;
    default: break;
    }
    // Qt numbers F1 to F24 consecutively, so the offset carries over: Key_F3 gives F1 + 2 = 114.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return quint16(F1 + (qtKey - Qt::Key_F1));
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return quint16(qtKey); // digits and Latin letters share their codes
    return Other;
}

} // namespace platform::vk
