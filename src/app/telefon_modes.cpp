// View mode and edit mode.
#include "telefon.h"

void TZvonbukForm::mmView_Mode_ViewClick()
{
}

void TZvonbukForm::mmView_Mode_EditClick()
{
}
