// The search fields' keys and instant search.
#include "telefon.h"

#include "platform/controls/Edit.h"

void TZvonbukForm::Edit1_FamiliKeyDown(platform::Edit *, quint16 &, Qt::KeyboardModifiers)
{
}

void TZvonbukForm::Edit1_FamiliKeyPress(platform::Edit *, QChar &)
{
}

void TZvonbukForm::Edit1_FamiliKeyUp(platform::Edit *, quint16 &, Qt::KeyboardModifiers)
{
}

void TZvonbukForm::SelectNextEdit(platform::Edit *)
{
}

void TZvonbukForm::SelectPrevEdit(platform::Edit *)
{
}

void TZvonbukForm::mmOptions_InstantSearchClick()
{
}
