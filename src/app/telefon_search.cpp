// The search: the seven search fields narrow Table1, and the status line
// tells how many records were found.
#include "telefon.h"

#include "platform/controls/Edit.h"

void TZvonbukForm::DoSearch()
{
}

void TZvonbukForm::Edit1_FamiliExit(platform::Edit *)
{
}

void TZvonbukForm::Label1Click()
{
}
