#pragma once

// A banded report over a data source: its page, its bands and their
// elements, its printer settings, and the operations that show it in a
// preview window and print it.
//
// Runs are progressive and happen on the calling thread: events are handled
// between slices of records, so windows stay responsive. At most one run
// (preview or printing) is under way and at most one preview window is open.

#include "platform/report/PrinterSettings.h"
#include "platform/report/ReportLayout.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QPrintDialog;
class QPrinter;
class QWidget;

namespace platform {

class PreviewWindow;
class ReportBand;
class ReportDataSource;
class ReportDocument;

class Report : public QObject {
    Q_OBJECT

public:
    explicit Report(const QString &name, QObject *parent = nullptr);
    ~Report() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    bool firstPageHeader() const { return m_firstPageHeader; }
    void setFirstPageHeader(bool on) { m_firstPageHeader = on; }
    bool lastPageFooter() const { return m_lastPageFooter; }
    void setLastPageFooter(bool on) { m_lastPageFooter = on; }
    bool printIfEmpty() const { return m_printIfEmpty; }
    void setPrintIfEmpty(bool on) { m_printIfEmpty = on; }
    bool showProgress() const { return m_showProgress; }
    void setShowProgress(bool on) { m_showProgress = on; }
    const PageSetup &page() const { return m_page; }
    void setPage(const PageSetup &page) { m_page = page; }
    // The report's own font; elements carry fonts of their own.
    const ReportFont &font() const { return m_font; }
    void setFont(const ReportFont &font) { m_font = font; }

    PrinterSettings &printerSettings() { return m_printerSettings; }
    const PrinterSettings &printerSettings() const { return m_printerSettings; }

    // The records printed by the detail band; not owned.
    ReportDataSource *dataSource() const { return m_source; }
    void setDataSource(ReportDataSource *source) { m_source = source; }

    const QList<ReportBand *> &bands() const { return m_bands; }
    void addBand(ReportBand *band) { m_bands.append(band); }
    std::shared_ptr<const ReportLayout> layoutSnapshot() const;

    // Opens the preview window and runs the report into it, then waits until
    // the window is closed or the application is told to end. Returns at once
    // when a run is under way or the preview window is open. A failure of the
    // data source stops the run, closes the window and comes out of here.
    void preview();
    bool isRunning() const { return m_running; }
    PreviewWindow *previewWindow() const;

    // Runs the report again straight to the printer, or prints `pages` when
    // given; returns when done or cancelled. Does nothing while a run is under
    // way or when no printer is installed.
    void print(std::shared_ptr<const ReportDocument> pages = nullptr);

    // The print dialog for the report's printer, offering pages 1 to
    // `pageCount`; OK stores the choices in the printer settings.
    void printerSetup(QWidget *parent, int pageCount);

    // For tests: answers the print dialog in place of the user (returns the
    // dialog's result). An empty function restores the dialog.
    using PrintDialogInterceptor = std::function<int(QPrintDialog &)>;
    static void setPrintDialogInterceptor(PrintDialogInterceptor interceptor);

    // How long one slice of a run may take before events are handled.
    static constexpr int kSliceMilliseconds = 20;

private:
    void configurePrinter(QPrinter &printer) const;

    QString m_title;
    bool m_firstPageHeader = true;
    bool m_lastPageFooter = true;
    bool m_printIfEmpty = true;
    bool m_showProgress = true;
    PageSetup m_page;
    ReportFont m_font;
    PrinterSettings m_printerSettings;
    ReportDataSource *m_source = nullptr;
    QList<ReportBand *> m_bands;

    bool m_running = false;
    QPointer<PreviewWindow> m_preview;
};

} // namespace platform
