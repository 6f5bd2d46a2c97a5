// The print command: previews the report of the search result under the
// search fields' texts.
#include "telefon.h"

#include "DirectoryFields.h"
#include "ReportPreview.h"

#include "platform/controls/Edit.h"

void TZvonbukForm::mmFile_PreviewClick()
{
    if (!m_report)
        return;
    // Each search field's text, as it stands, in the order of the fields.
    QStringList conditions;
    for (int i = 0; i < directory::fieldCount; ++i)
        conditions.append(searchField(i)->text());

    // Returns when the preview window closes or the application is told to
    // end, and at once when a preview is open or a run is under way.
    m_report->preview(conditions);

    // The window takes the focus back; the control that had it gets it again.
    raise();
    activateWindow();
}
