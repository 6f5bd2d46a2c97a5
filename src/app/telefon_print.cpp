// The print command: fills the report's search conditions and previews it.
#include "telefon.h"

#include "Tel_rpt.h"

#include "platform/controls/Edit.h"
#include "platform/report/Report.h"
#include "platform/report/ReportElement.h"

void TZvonbukForm::mmFile_PreviewClick()
{
    // Each search field's text, as it stands, becomes its condition label's
    // caption, in this order.
    const std::pair<platform::Edit *, platform::ReportElement *> conditions[] = {
        {Edit1_Famili, SearchResForm->FamiliFilter_QRLabel},
        {Edit2_Initsi, SearchResForm->InitsiFilter_QRLabel},
        {Edit3_Street, SearchResForm->StreetFilter_QRLabel},
        {Edit4_Home, SearchResForm->HomeFilter_QRLabel},
        {Edit5_Room, SearchResForm->RoomFilter_QRLabel},
        {Edit6_Tele, SearchResForm->TeleFilter_QRLabel},
        {Edit7_Prim, SearchResForm->PrimFilter_QRLabel},
    };
    for (const auto &[field, label] : conditions)
        label->setCaption(field->text());

    // Returns when the preview window closes or the application is told to
    // end, and at once when a preview is open or a run is under way.
    SearchResForm->QuickRep1->preview();

    // The window takes the focus back; the control that had it gets it again.
    raise();
    activateWindow();
}
