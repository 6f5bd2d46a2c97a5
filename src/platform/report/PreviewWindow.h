#pragma once

// The preview window of a report: a toolbar (zoom, paging, printer setup,
// print, save, load, close), the current page in a scrolling area, and a
// status bar with the progress of the run and the page indicator. It is a
// top-level window of its own, destroyed when closed.

#include <QMainWindow>

#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QPushButton;
class QScrollArea;

namespace platform {

class PageView;
class Report;
class ReportDocument;

class PreviewWindow : public QMainWindow {
    Q_OBJECT

public:
    enum class Zoom { WholePage, ActualSize, PageWidth };

    PreviewWindow(Report &report, std::shared_ptr<ReportDocument> document);
    ~PreviewWindow() override;

    // The pages shown: the run's, or those of a loaded report file.
    std::shared_ptr<const ReportDocument> document() const { return m_document; }
    bool isLoadedReport() const { return m_loaded; }

    int currentPage() const { return m_page; } // 1-based
    int pageCount() const;
    // Shows page `page`; a number below 1 or past the last page is ignored.
    void showPage(int page);

    Zoom zoom() const { return m_zoom; }
    void setZoom(Zoom zoom);

    // From the run: the share done, new pages, a fresh start, the end.
    void setProgress(int percent);
    void pagesChanged();
    void runComplete();

    QLabel *progressPanel() const { return m_progressPanel; }
    QLabel *pagePanel() const { return m_pagePanel; }
    PageView *pageView() const { return m_view; }
    QAction *action(const QString &name) const;

    void saveReport();
    void loadReport();

signals:
    void closed();
    void reportLoaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addButton(const QString &name, const QString &hint, int icon);
    void buildToolBar();
    void addKey(const QKeySequence &key, void (PreviewWindow::*slot)());
    void closeWindow() { close(); }
    void firstPage() { showPage(1); }
    void previousPage() { showPage(m_page - 1); }
    void nextPage() { showPage(m_page + 1); }
    void lastPage() { showPage(pageCount()); }
    void print();
    void printerSetup();
    void applyZoom();
    void updateIndicator();

    Report &m_report;
    std::shared_ptr<ReportDocument> m_document;
    bool m_loaded = false;
    bool m_complete = false;
    int m_page = 1;
    Zoom m_zoom = Zoom::PageWidth;
    int m_shownProgress = 0;

    QActionGroup *m_zoomGroup = nullptr;
    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    QLabel *m_progressPanel = nullptr;
    QLabel *m_pagePanel = nullptr;
};

} // namespace platform
