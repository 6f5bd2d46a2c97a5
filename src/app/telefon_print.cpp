// The print command: fills the report's search conditions and previews it.
#include "telefon.h"

void TZvonbukForm::mmFile_PreviewClick()
{
}
