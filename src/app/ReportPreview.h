#pragma once

// What the main window asks of the report it previews: a preview of the
// search result under the search conditions as they stand. The main window
// knows the report by this interface only.

#include <QStringList>

class ReportPreview {
public:
    // `conditions`: the search fields' texts in the order of the directory's
    // fields. Returns when the preview window closes or the application is
    // told to end, and at once while a preview is open or a run is under way.
    virtual void preview(const QStringList &conditions) = 0;

protected:
    ~ReportPreview() = default;
};
