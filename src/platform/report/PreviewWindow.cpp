/*
 * A preview window for a report. It combines a toolbar of zoom, paging, print and file actions, a
 * scroll area holding a PageView of the current sheet, and a status bar showing build progress and
 * the page number. setProgress, pagesChanged and runComplete update it as the report builds. It
 * emits reportLoaded when a saved file replaces the pages and closed when it shuts. m_page is
 * 1-based, whereas PageView takes 0-based pages. The scale is refit on every viewport resize
 * except at actual size.
 */
#include "platform/report/PreviewWindow.h"

#include "platform/core/ExceptionGuard.h"
#include "platform/core/Application.h"
#include "platform/core/MessageService.h"
#include "platform/report/FileDialogService.h"
#include "platform/report/PageView.h"
#include "platform/report/PreviewIcons.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportFile.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

namespace platform {

namespace {

// A message box with one OK button, captioned with the program's title.
void showMessage(QWidget *parent, const QString &text, MsgIcon icon)
{
    // With no application instance the caption is empty.
    const Application *app = Application::instance();
    MessageService::show(parent, app ? app->title() : QString(), text, icon);
}

// Shared by save and load; the suffix is appended to a name typed without an extension.
const QString kFileFilter = QStringLiteral("QuickReport file (*.QRP)");
const QString kFileSuffix = QStringLiteral("QRP");
} // namespace

PreviewWindow::PreviewWindow(Report &report, std::shared_ptr<ReportDocument> document)
    : QMainWindow(nullptr), m_report(report), m_document(std::move(document))
{
    setObjectName(QStringLiteral("QRStandardPreview"));
    // Closing destroys the window, after closeEvent has emitted closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(report.title().isEmpty() ? QStringLiteral("Предварительный просмотр")
                                            : report.title());

    buildToolBar();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageArea"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAccessibleName(QStringLiteral("Область страницы"));
    // Created without a parent; setWidget below makes the scroll area its owner.
    m_view = new PageView;
    m_view->setAccessibleName(QStringLiteral("Страница отчета"));
    m_view->setAccessibleDescription(QStringLiteral("Текущий лист отчета; Page Up и Page Down листают"));
    m_view->setDocument(m_document);
    m_scroll->setWidget(m_view);
    // Viewport resizes reach eventFilter, which refits the zoom.
    m_scroll->viewport()->installEventFilter(this);
    setCentralWidget(m_scroll);

    m_progressPanel = new QLabel(QStringLiteral("0%"));
    m_progressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    m_progressPanel->setAccessibleDescription(QStringLiteral("Ход построения отчета"));
    m_progressPanel->setFixedWidth(40);
    m_progressPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pagePanel = new QLabel;
    m_pagePanel->setObjectName(QStringLiteral("PagePanel"));
    m_pagePanel->setAccessibleDescription(QStringLiteral("Номер листа"));
    m_pagePanel->setMinimumWidth(50);
    statusBar()->addWidget(m_progressPanel);
    statusBar()->addWidget(m_pagePanel, 1);
    statusBar()->setSizeGripEnabled(false);
    updateIndicator();

    addKey(QKeySequence(Qt::Key_Escape), &PreviewWindow::closeWindow);
    addKey(QKeySequence(Qt::Key_Home), &PreviewWindow::firstPage);
    addKey(QKeySequence(Qt::Key_End), &PreviewWindow::lastPage);
    // Page Up and Page Down with any modifiers: Ctrl alone goes to the first
    // or last page, every other combination pages by one.
    const Qt::KeyboardModifier modifiers[] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
                                              Qt::MetaModifier};
    // Each of the 16 values is one subset of the four modifiers, bit i selecting modifiers[i]. For
    // example, 6 is Ctrl+Alt and pages by one, while 2 is Ctrl alone and jumps to an end.
    for (unsigned combination = 0; combination < 16; ++combination) {
        Qt::KeyboardModifiers held;
        for (unsigned bit = 0; bit < 4; ++bit) {
            if (combination & (1u << bit))
                held |= modifiers[bit];
        }
        const bool ctrlAlone = held == Qt::ControlModifier;
        addKey(QKeySequence(QKeyCombination(held, Qt::Key_PageUp)),
               ctrlAlone ? &PreviewWindow::firstPage : &PreviewWindow::previousPage);
        addKey(QKeySequence(QKeyCombination(held, Qt::Key_PageDown)),
               ctrlAlone ? &PreviewWindow::lastPage : &PreviewWindow::nextPage);
    }

    // Restored, the window is 652 by 579 pixels in the middle of the screen.
    resize(652, 579);
    // With no primary screen the window stays wherever the system puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Run last because the scale depends on the viewport size just set.
    applyZoom();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::addKey(const QKeySequence &key, void (PreviewWindow::*slot)())
{
    auto *shortcut = new QShortcut(key, this);
    // Fires while any widget in this window has focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, slot);
}

QAction *PreviewWindow::addButton(const QString &name, const QString &hint, int icon)
{
    // icon is an int cast back to PreviewIcon, so callers pass values of that enum.
    auto *action = new QAction(previewIcon(PreviewIcon(icon)), hint, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    // Each action is a child of the window with an object name, which is how action() finds it
    // later.
    return action;
}

void PreviewWindow::buildToolBar()
{
    // The title is also what a screen reader calls the bar.
    auto *bar = addToolBar(QStringLiteral("Панель инструментов просмотра"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setAccessibleName(bar->windowTitle());
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setIconSize(QSize(16, 16));
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addSeparator();

    // Exclusive, so checking one zoom button unchecks the others.
    m_zoomGroup = new QActionGroup(this);
    m_zoomGroup->setExclusive(true);
    const std::pair<Zoom, QAction *> zooms[] = {
        {Zoom::WholePage, addButton(QStringLiteral("ZoomToFit"), QStringLiteral("Страница целиком"),
                                    int(PreviewIcon::WholePage))},
        {Zoom::ActualSize,
         addButton(QStringLiteral("Zoom100"), QStringLiteral("100%"), int(PreviewIcon::ActualSize))},
        {Zoom::PageWidth, addButton(QStringLiteral("ZoomToWidth"),
                                    QStringLiteral("По ширине страницы"), int(PreviewIcon::PageWidth))},
    };
    for (const auto &[zoom, action] : zooms) {
        action->setCheckable(true);
        // The button matching the starting m_zoom starts checked.
        action->setChecked(zoom == m_zoom);
        m_zoomGroup->addAction(action);
        bar->addAction(action);
        // zoom = zoom copies the structured binding into the lambda.
        connect(action, &QAction::triggered, this, [this, zoom = zoom] { setZoom(zoom); });
    }
    bar->addSeparator();

    const std::tuple<QString, QString, PreviewIcon, void (PreviewWindow::*)()> pages[] = {
        {QStringLiteral("FirstPage"), QStringLiteral("Первая страница"), PreviewIcon::FirstPage,
         &PreviewWindow::firstPage},
        {QStringLiteral("PrevPage"), QStringLiteral("Предыдущая страница"),
         PreviewIcon::PreviousPage, &PreviewWindow::previousPage},
        {QStringLiteral("NextPage"), QStringLiteral("Следующая страница"), PreviewIcon::NextPage,
         &PreviewWindow::nextPage},
        {QStringLiteral("LastPage"), QStringLiteral("Последняя страница"), PreviewIcon::LastPage,
         &PreviewWindow::lastPage},
    };
    for (const auto &[name, hint, icon, slot] : pages) {
        QAction *action = addButton(name, hint, int(icon));
        bar->addAction(action);
        connect(action, &QAction::triggered, this, slot);
    }
    bar->addSeparator();

    QAction *setup = addButton(QStringLiteral("PrintSetup"), QStringLiteral("Настройка принтера"),
                               int(PreviewIcon::PrinterSetup));
    QAction *print =
        addButton(QStringLiteral("Print"), QStringLiteral("Печать"), int(PreviewIcon::Print));
    // Both stay disabled until runComplete, or a load for print, enables them.
    setup->setEnabled(false);
    print->setEnabled(false);
    bar->addAction(setup);
    bar->addAction(print);
    connect(setup, &QAction::triggered, this, &PreviewWindow::printerSetup);
    connect(print, &QAction::triggered, this, &PreviewWindow::print);
    bar->addSeparator();

    QAction *save = addButton(QStringLiteral("SaveReport"), QStringLiteral("Сохранить отчет"),
                              int(PreviewIcon::Save));
    QAction *load = addButton(QStringLiteral("LoadReport"), QStringLiteral("Загрузить отчет"),
                              int(PreviewIcon::Load));
    bar->addAction(save);
    bar->addAction(load);
    connect(save, &QAction::triggered, this, &PreviewWindow::saveReport);
    connect(load, &QAction::triggered, this, &PreviewWindow::loadReport);
    bar->addSeparator();

    auto *close = new QPushButton(QStringLiteral("&Закрыть"));
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setFixedSize(56, 22);
    bar->addWidget(close);
    // Goes through QWidget::close, so closeEvent runs and closed is emitted.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

QAction *PreviewWindow::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

int PreviewWindow::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

void PreviewWindow::showPage(int page)
{
    // Pages are 1-based here; out-of-range requests and the current page are ignored, so pressing
    // Next on the last page does nothing.
    if (page < 1 || page > pageCount() || page == m_page)
        return;
    m_page = page;
    m_view->setPage(m_page - 1);
    // Each newly shown page starts scrolled to its top.
    m_scroll->verticalScrollBar()->setValue(0);
    updateIndicator();
}

void PreviewWindow::setZoom(Zoom zoom)
{
    m_zoom = zoom;
    // Indexed by int(zoom), so the order must follow the Zoom enumerators and match the object
    // names set in buildToolBar.
    const char *names[] = {"ZoomToFit", "Zoom100", "ZoomToWidth"};
    if (QAction *button = action(QLatin1String(names[int(zoom)])))
        button->setChecked(true);
    applyZoom();
}

void PreviewWindow::applyZoom()
{
    // At page width the vertical bar is always shown, so the bar width subtracted below is really
    // taken, and the bar cannot toggle with every rescale.
    m_scroll->setVerticalScrollBarPolicy(m_zoom == Zoom::PageWidth ? Qt::ScrollBarAlwaysOn
                                                                   : Qt::ScrollBarAsNeeded);
    const QSizeF mm = m_view->pageSizeMm();
    // The widest viewport minus PageView's margin on both sides and 4 more pixels.
    const QSize room = m_scroll->maximumViewportSize()
                       - QSize(2 * PageView::kMargin + 4, 2 * PageView::kMargin + 4);
    const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();
    // Actual size converts the logical DPI to pixels per millimetre: 96 dpi gives about 3.78.
    double pixelsPerMm = logicalDpiX() / 25.4;
    // Page width divides the room left beside the scroll bar by the sheet width. Whole page takes
    // the smaller ratio, so the whole sheet fits: room 600 by 500 for 210 by 297 mm gives
    // min(2.86, 1.68) = 1.68.
    if (m_zoom == Zoom::PageWidth)
        pixelsPerMm = (room.width() - scrollBar) / mm.width();
    else if (m_zoom == Zoom::WholePage)
        pixelsPerMm = std::min(room.width() / mm.width(), room.height() / mm.height());
    // The 0.1 floor keeps the scale positive when the room is tiny or negative.
    m_view->setPixelsPerMm(std::max(0.1, pixelsPerMm));
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Actual size does not depend on the viewport, so only the fitted zooms react to resizes.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize
        && m_zoom != Zoom::ActualSize)
        applyZoom();
    // The event is passed on, never consumed.
    return QMainWindow::eventFilter(watched, event);
}

void PreviewWindow::setProgress(int percent)
{
    // 0 and 100 clear the panel and reset the baseline. In between, the text changes only after a
    // rise of at least 5 points since the last shown value, so 3, 7, 9, 12 shows 7 and then 12. A
    // falling value is never shown.
    if (percent == 0 || percent == 100) {
        m_progressPanel->clear();
        m_shownProgress = percent;
    } else if (percent - m_shownProgress >= 5) {
        m_progressPanel->setText(QString::number(percent) + QLatin1Char('%'));
        m_shownProgress = percent;
    }
}

void PreviewWindow::pagesChanged()
{
    // If the page count has dropped below the current page, the view returns to the first page;
    // with no pages it shows an empty desk.
    if (m_page > pageCount())
        m_page = 1;
    m_view->setPage(m_page - 1);
    updateIndicator();
}

void PreviewWindow::runComplete()
{
    m_complete = true;
    action(QStringLiteral("PrintSetup"))->setEnabled(true);
    action(QStringLiteral("Print"))->setEnabled(true);
}

void PreviewWindow::updateIndicator()
{
    // Current 1-based page and page total.
    m_pagePanel->setText(QStringLiteral("Лист %1 из %2").arg(m_page).arg(pageCount()));
}

void PreviewWindow::print()
{
    // Carried out once the events now waiting have been handled; a failure
    // goes to the application's error box.
    std::shared_ptr<const ReportDocument> pages;
    // Only loaded pages are handed to the report; for a live run pages stays null.
    if (m_loaded)
        pages = m_document;
    // The report is the call's context, so Qt drops the queued call if the report is destroyed
    // first. The lambda keeps its own share of the pages, so they outlive this window.
    QMetaObject::invokeMethod(
        &m_report, [report = &m_report, pages] { guarded([&] { report->print(pages); }); },
        Qt::QueuedConnection);
}

void PreviewWindow::printerSetup()
{
    // Passes the number of pages built so far.
    m_report.printerSetup(this, pageCount());
}

void PreviewWindow::saveReport()
{
    const QString name = FileDialogService::getSaveFileName(this, QStringLiteral("Save report"),
                                                            kFileFilter, kFileSuffix);
    // An empty name means the dialog was cancelled, and nothing is written.
    if (name.isEmpty())
        return;
    try {
        // Only ReportFileError is turned into an error box; any other exception propagates.
        ReportFile::save(*m_document, name);
    } catch (const ReportFileError &error) {
        showMessage(this, QString::fromStdString(error.what()), MsgIcon::Error);
    }
}

void PreviewWindow::loadReport()
{
    const QString name = FileDialogService::getOpenFileName(this, QStringLiteral("Load report"),
                                                            kFileFilter, kFileSuffix);
    if (name.isEmpty())
        return;
    // The open dialog accepts any typed name, so a missing file is caught here.
    if (!QFileInfo(name).isFile()) {
        showMessage(this, QStringLiteral("File does not exist"), MsgIcon::Information);
        return;
    }
    std::shared_ptr<ReportDocument> loaded;
    try {
        // If loading fails, the current document and page stay as they were.
        loaded = ReportFile::load(name);
    } catch (const ReportFileError &error) {
        showMessage(this, QString::fromStdString(error.what()), MsgIcon::Error);
        return;
    }
    // The loaded pages replace the run's; a run still under way stops.
    emit reportLoaded();
    // reportLoaded has already gone out while the old document was still current.
    m_document = std::move(loaded);
    m_loaded = true;
    m_page = 1;
    m_view->setDocument(m_document);
    // A loaded file always opens at its first page.
    m_view->setPage(0);
    // The new document may have another sheet size, so the scale is refit.
    applyZoom();
    updateIndicator();
    // For loaded pages printer setup is off and print is on.
    action(QStringLiteral("PrintSetup"))->setEnabled(false);
    action(QStringLiteral("Print"))->setEnabled(true);
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    // closed goes out before the base handler accepts the event and the window is deleted.
    emit closed();
    QMainWindow::closeEvent(event);
}

} // namespace platform
