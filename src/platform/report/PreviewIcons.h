#pragma once

// The glyphs of the preview window's toolbar, drawn rather than loaded.

#include <QIcon>

namespace platform {

enum class PreviewIcon {
    WholePage, ActualSize, PageWidth, FirstPage, PreviousPage, NextPage, LastPage,
    PrinterSetup, Print, Save, Load
};

QIcon previewIcon(PreviewIcon kind);

} // namespace platform
