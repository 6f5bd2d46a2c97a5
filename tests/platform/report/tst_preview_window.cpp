// The preview window: how it opens and runs, its keys, buttons, zoom and
// status bar, and saving and loading report files.

#include "support/ReportTestSupport.h"

#include "platform/report/FileDialogService.h"
#include "platform/report/PageView.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportFile.h"
#include "platform/core/MessageRecorder.h"
#include "platform/report/ReportRun.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/Waits.h"

using namespace platform;
using namespace reporttest;
using namespace std::chrono_literals;

namespace {

// Runs the report over a FakeSource of `records` rows to completion. It detaches the source before
// the local source goes out of scope, and the returned document keeps its pages. At 38 records a
// page, 5*38 gives five pages and 100 gives three.
std::shared_ptr<ReportDocument> generate(TestReport &t, int records)
{
    FakeSource source;
    source.fill(records);
    t.report.setDataSource(&source);
    auto document = std::make_shared<ReportDocument>(t.report.layoutSnapshot());
    ReportRun run(t.report, *document);
    while (!run.step(1000ms)) {
    }
    t.report.setDataSource(nullptr);
    return document;
}

// Runs `body` inside the preview operation, with the window just opened;
// the window is closed afterwards whatever the body did.
void withPreview(Report &report, const std::function<void(PreviewWindow *)> &body)
{
    // The zero-delay timer fires from the event loop while preview is still in progress, which is
    // when the window exists.
    QTimer::singleShot(0, &report, [&report, body] {
        body(report.previewWindow());
        // The body may already have closed the window, so the pointer is checked first.
        if (report.previewWindow())
            report.previewWindow()->close();
    });
    report.preview();
}

int topLevelPreviews()
{
    int count = 0;
    // Adds one for each visible PreviewWindow, since a bool counts as 0 or 1.
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<PreviewWindow *>(widget) && widget->isVisible();
    return count;
}

// Intercepts the file dialogs and message boxes of one test.
struct Dialogs {
    // What every intercepted file dialog returns: a path, or an empty string to act as a cancelled
    // dialog.
    QString answer;
    QList<FileDialogRequest> requests;
    MessageRecorder boxes;
    Dialogs()
    {
        // Records each request and answers with `answer` instead of showing a dialog. The
        // destructor clears the interceptor again.
        FileDialogService::setInterceptor([this](const FileDialogRequest &request) {
            requests.append(request);
            return answer;
        });
    }
    ~Dialogs() { FileDialogService::setInterceptor({}); }
    QStringList messages() const
    {
        QStringList texts;
        // Flattens the recorded boxes to their texts, adding a marker after any box whose buttons
        // are not a single OK.
        for (const Message &message : boxes.messages()) {
            texts << message.text;
            if (message.buttons != MessageService::OK)
                texts << QStringLiteral("(not one OK button)");
        }
        return texts;
    }
};

} // namespace

class TestPreviewWindow : public QObject {
    Q_OBJECT

private slots:
    void opensAndRuns();
    void secondPreviewReturnsAtOnce();
    void closingStopsTheRun();
    void failedRunClosesWindowAndComesOut();
    void keys_data();
    void keys();
    void escapeCloses();
    void pageButtons();
    void zoom();
    void progressPanel_data();
    void progressPanel();
    void saveThenLoad();
    void loadFailuresLeaveWindowAsItWas_data();
    void loadFailuresLeaveWindowAsItWas();

private:
    QTemporaryDir m_dir;
};

void TestPreviewWindow::opensAndRuns()
{
    TestReport t;
    FakeSource source;
    // 100 records make three pages. The first checks catch the window before the run ends: the
    // page panel reads Лист 1 из 0, progress shows 0%, and printing is off. QTRY then waits until
    // Print is enabled, which marks the end of the run.
    source.fill(100);
    t.report.setDataSource(&source);
    bool checked = false;
    withPreview(t.report, [&](PreviewWindow *window) {
        QVERIFY(window);
        QVERIFY(!window->parentWidget());
        QCOMPARE(window->windowTitle(), QStringLiteral("Тестовый отчет"));
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        // The window opens maximized, yet its normal size is fixed at 652 by 579.
        QCOMPARE(window->normalGeometry().size(), QSize(652, 579));
        QCOMPARE(window->pagePanel()->text(), QStringLiteral("Лист 1 из 0"));
        QCOMPARE(window->progressPanel()->text(), QStringLiteral("0%"));
        QVERIFY(window->action(QStringLiteral("ZoomToWidth"))->isChecked());
        QVERIFY(!window->action(QStringLiteral("PrintSetup"))->isEnabled());
        QVERIFY(!window->action(QStringLiteral("Print"))->isEnabled());
        const std::pair<const char *, const char *> hints[] = {
            {"ZoomToFit", "Страница целиком"}, {"Zoom100", "100%"},
            {"ZoomToWidth", "По ширине страницы"}, {"FirstPage", "Первая страница"},
            {"PrevPage", "Предыдущая страница"}, {"NextPage", "Следующая страница"},
            {"LastPage", "Последняя страница"}, {"PrintSetup", "Настройка принтера"},
            {"Print", "Печать"}, {"SaveReport", "Сохранить отчет"},
            {"LoadReport", "Загрузить отчет"}};
        for (const auto &[name, hint] : hints)
            QCOMPARE(window->action(QLatin1String(name))->toolTip(), QString::fromUtf8(hint));
        auto *close = window->findChild<QPushButton *>(QStringLiteral("CloseButton"));
        QCOMPARE(close->text(), QStringLiteral("&Закрыть"));
        QCOMPARE(close->size(), QSize(56, 22));

        QTRY_VERIFY(window->action(QStringLiteral("Print"))->isEnabled());
        QVERIFY(window->action(QStringLiteral("PrintSetup"))->isEnabled());
        QCOMPARE(window->pagePanel()->text(), QStringLiteral("Лист 1 из 3"));
        QCOMPARE(window->progressPanel()->text(), QString());
        QVERIFY(!t.report.isRunning());
        checked = true;
    });
    QVERIFY(checked);
    QTRY_VERIFY(!t.report.previewWindow());
    // The run leaves the source on its last record, index 99 of 100.
    QCOMPARE(source.current(), 99);
}

void TestPreviewWindow::secondPreviewReturnsAtOnce()
{
    TestReport t;
    FakeSource source;
    source.fill(10);
    t.report.setDataSource(&source);
    bool returned = false;
    withPreview(t.report, [&](PreviewWindow *window) {
        // Calling preview during the run, and again with the window open, returns at once. There
        // is still one window and one call to first, so no second run starts.
        t.report.preview(); // while the run is under way
        QTRY_VERIFY(window->action(QStringLiteral("Print"))->isEnabled());
        t.report.preview(); // with the window open
        returned = true;
        QCOMPARE(topLevelPreviews(), 1);
        QCOMPARE(source.firstCalls, 1);
    });
    QVERIFY(returned);
}

void TestPreviewWindow::closingStopsTheRun()
{
    TestReport t;
    FakeSource source;
    // There are enough records that the run is still going after the first page. Closing then
    // stops it before the last record, index 199999.
    source.fill(200000);
    t.report.setDataSource(&source);
    withPreview(t.report, [&](PreviewWindow *window) {
        QTRY_VERIFY(window->pageCount() > 0);
        window->close();
    });
    QVERIFY(!t.report.isRunning());
    QVERIFY(!t.report.previewWindow());
    QVERIFY(source.current() < 199999);
}

void TestPreviewWindow::failedRunClosesWindowAndComesOut()
{
    TestReport t;
    FakeSource source;
    source.fill(10);
    // failOnFirst makes the source throw std::runtime_error from first. preview passes it on and
    // leaves no window and no running report.
    source.failOnFirst = true;
    t.report.setDataSource(&source);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, t.report.preview());
    QVERIFY(!t.report.previewWindow());
    QVERIFY(!t.report.isRunning());
    QCOMPARE(topLevelPreviews(), 0);
}

void TestPreviewWindow::keys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("to");
    // Every row starts on a page of a five-page report and names the page expected after the key.
    const auto none = Qt::KeyboardModifiers();
    QTest::newRow("PageDown") << 3 << int(Qt::Key_PageDown) << none << 4;
    QTest::newRow("PageUp") << 3 << int(Qt::Key_PageUp) << none << 2;
    QTest::newRow("Home") << 3 << int(Qt::Key_Home) << none << 1;
    QTest::newRow("End") << 3 << int(Qt::Key_End) << none << 5;
    QTest::newRow("Ctrl+PageUp") << 3 << int(Qt::Key_PageUp) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+PageDown") << 3 << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ControlModifier) << 5;
    // Ctrl counts only on its own; with any other modifier the key pages by one.
    QTest::newRow("Shift+PageDown") << 3 << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 4;
    QTest::newRow("Shift+PageUp") << 3 << int(Qt::Key_PageUp) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 2;
    QTest::newRow("Alt+PageDown") << 3 << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::AltModifier) << 4;
    QTest::newRow("Ctrl+Shift+PageDown")
        << 3 << int(Qt::Key_PageDown) << (Qt::ControlModifier | Qt::ShiftModifier) << 4;
    QTest::newRow("Ctrl+Shift+PageUp") << 3 << int(Qt::Key_PageUp) << (Qt::ControlModifier | Qt::ShiftModifier) << 2;
    QTest::newRow("Ctrl+Alt+Shift+PageUp")
        << 3 << int(Qt::Key_PageUp) << (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << 2;
    QTest::newRow("PageUp on the first page") << 1 << int(Qt::Key_PageUp) << none << 1;
    QTest::newRow("PageDown on the last page") << 5 << int(Qt::Key_PageDown) << none << 5;
}

void TestPreviewWindow::keys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, to);
    TestReport t;
    // 190 records fill five pages of 38.
    QPointer<PreviewWindow> window = new PreviewWindow(t.report, generate(t, 5 * 38));
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window, testsupport::waitLimit(5000)));
    window->showPage(from);
    QCOMPARE(window->currentPage(), from);

    // Whichever control has the focus.
    for (QWidget *target : {static_cast<QWidget *>(window->findChild<QScrollArea *>()),
                            static_cast<QWidget *>(window->findChild<QPushButton *>())}) {
        window->showPage(from);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCOMPARE(window->currentPage(), to);
        QCOMPARE(window->pagePanel()->text(), QStringLiteral("Лист %1 из 5").arg(to));
        // The page view counts pages from 0, while the window counts from 1.
        QCOMPARE(window->pageView()->page(), to - 1);
    }
    delete window.data();
}

void TestPreviewWindow::escapeCloses()
{
    TestReport t;
    QPointer<PreviewWindow> window = new PreviewWindow(t.report, generate(t, 1));
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window, testsupport::waitLimit(5000)));
    // Escape emits closed once. The window deletes itself on close, so the QPointer goes null.
    QSignalSpy closed(window.data(), &PreviewWindow::closed);
    QTest::keyClick(window->findChild<QScrollArea *>(), Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(!window); // destroyed once closed
}

void TestPreviewWindow::pageButtons()
{
    TestReport t;
    // With four pages, NextPage on the last page and PrevPage on the first leave the page as it
    // is. showPage ignores 0 and 5, which lie outside 1 to 4.
    QPointer<PreviewWindow> window = new PreviewWindow(t.report, generate(t, 4 * 38));
    auto click = [&](const char *name) { window->action(QLatin1String(name))->trigger(); };
    click("NextPage");
    QCOMPARE(window->currentPage(), 2);
    click("LastPage");
    QCOMPARE(window->currentPage(), 4);
    click("NextPage");
    QCOMPARE(window->currentPage(), 4);
    click("PrevPage");
    QCOMPARE(window->currentPage(), 3);
    click("FirstPage");
    QCOMPARE(window->currentPage(), 1);
    click("PrevPage");
    QCOMPARE(window->currentPage(), 1);
    window->showPage(0);
    window->showPage(5);
    QCOMPARE(window->currentPage(), 1);
    delete window.data();
}

void TestPreviewWindow::zoom()
{
    TestReport t;
    QPointer<PreviewWindow> window = new PreviewWindow(t.report, generate(t, 1));
    window->resize(800, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, testsupport::waitLimit(5000)));
    auto *area = window->findChild<QScrollArea *>();
    auto *view = window->pageView();

    // Whole page fits in both directions. 100% uses the logical DPI divided by 25.4 mm per inch.
    // Page width fits the viewport to within 30 pixels and runs taller than it.
    window->action(QStringLiteral("ZoomToFit"))->trigger();
    QCOMPARE(window->zoom(), PreviewWindow::Zoom::WholePage);
    QVERIFY(!window->action(QStringLiteral("ZoomToWidth"))->isChecked());
    QVERIFY(view->height() <= area->viewport()->height());
    QVERIFY(view->width() <= area->viewport()->width());

    window->action(QStringLiteral("Zoom100"))->trigger();
    QCOMPARE(view->pixelsPerMm(), window->logicalDpiX() / 25.4);

    window->action(QStringLiteral("ZoomToWidth"))->trigger();
    QVERIFY(view->width() <= area->viewport()->width());
    QVERIFY(view->width() > area->viewport()->width() - 30);
    QVERIFY(view->height() > area->viewport()->height());
    delete window.data();
}

void TestPreviewWindow::progressPanel_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QStringList>("shown");
    // In these rows a value is shown only once it is at least 5 above the last one shown. So 5
    // shows after 0 and 10 after 5, but 7 and 14 do not show, nor 12 after 9. Both 0 and 100 blank
    // the panel.
    QTest::newRow("grows by fives") << QList<int>{0, 3, 5, 7, 10, 14, 15, 100}
                                    << QStringList{"", "", "5%", "5%", "10%", "10%", "15%", ""};
    QTest::newRow("jumps") << QList<int>{0, 4, 9, 12, 99}
                           << QStringList{"", "", "9%", "9%", "99%"};
}

void TestPreviewWindow::progressPanel()
{
    QFETCH(QList<int>, steps);
    QFETCH(QStringList, shown);
    TestReport t;
    QPointer<PreviewWindow> window = new PreviewWindow(t.report, generate(t, 1));
    QCOMPARE(window->progressPanel()->text(), QStringLiteral("0%"));
    QCOMPARE(window->progressPanel()->alignment() & Qt::AlignRight, Qt::AlignRight);
    // The panel starts at 0%, is right-aligned and is 40 pixels wide.
    QCOMPARE(window->progressPanel()->width(), 40);
    for (int i = 0; i < steps.size(); ++i) {
        window->setProgress(steps[i]);
        QCOMPARE(window->progressPanel()->text(), shown[i]);
    }
    delete window.data();
}

void TestPreviewWindow::saveThenLoad()
{
    Dialogs dialogs;
    TestReport t;
    const auto threePages = generate(t, 100);
    QPointer<PreviewWindow> first = new PreviewWindow(t.report, threePages);
    // The answer has no extension, and the file appears as saved.QRP, so saving adds it.
    dialogs.answer = m_dir.filePath(QStringLiteral("saved"));
    first->action(QStringLiteral("SaveReport"))->trigger();
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].kind, FileDialogRequest::Kind::Save);
    QCOMPARE(dialogs.requests[0].caption, QStringLiteral("Save report"));
    QCOMPARE(dialogs.requests[0].filter, QStringLiteral("QuickReport file (*.QRP)"));
    QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("saved.QRP"))));
    delete first.data();

    TestReport other;
    QPointer<PreviewWindow> second = new PreviewWindow(other.report, generate(other, 1));
    second->runComplete();
    QSignalSpy loaded(second.data(), &PreviewWindow::reportLoaded);
    // The saved file is renamed to a lower-case extension before loading, and the load still
    // succeeds with no message.
    dialogs.answer = m_dir.filePath(QStringLiteral("saved.qrp"));
    QFile::rename(m_dir.filePath(QStringLiteral("saved.QRP")), dialogs.answer);
    second->action(QStringLiteral("LoadReport"))->trigger();
    QCOMPARE(dialogs.requests.last().kind, FileDialogRequest::Kind::Open);
    QCOMPARE(dialogs.requests.last().caption, QStringLiteral("Load report"));
    QCOMPARE(loaded.size(), 1);
    QVERIFY(dialogs.messages().isEmpty());
    // A loaded report shows its three pages from page 1 and can be printed, but PrintSetup stays
    // off.
    QVERIFY(second->isLoadedReport());
    QCOMPARE(second->pageCount(), 3);
    QCOMPARE(second->currentPage(), 1);
    QCOMPARE(second->pagePanel()->text(), QStringLiteral("Лист 1 из 3"));
    QVERIFY(second->action(QStringLiteral("Print"))->isEnabled());
    QVERIFY(!second->action(QStringLiteral("PrintSetup"))->isEnabled());
    const auto &shown = *second->document();
    // Element 0 of band 1 on the third page must read the same as in the saved document.
    QCOMPARE(shown.text(shown.band(2, 1), 0), threePages->text(threePages->band(2, 1), 0));
    delete second.data();
}

void TestPreviewWindow::loadFailuresLeaveWindowAsItWas_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // A missing file and a damaged file each show one message with a single OK button. A cancelled
    // dialog, meaning an empty answer, shows none.
    QTest::newRow("missing") << "missing.QRP" << "File does not exist";
    QTest::newRow("damaged") << "damaged.QRP" << "The report file is damaged.";
    QTest::newRow("cancelled") << "" << "";
}

void TestPreviewWindow::loadFailuresLeaveWindowAsItWas()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    TestReport t;
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.QRP"));
    // A 100-record report is saved, and four bytes at offset 40 are then overwritten to make the
    // damaged file.
    ReportFile::save(*generate(t, 100), damaged);
    QFile f(damaged);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek(40);
    f.write("xxxx");
    f.close();

    Dialogs dialogs;
    dialogs.answer = file.isEmpty() ? QString() : m_dir.filePath(file);
    const auto document = generate(t, 40);
    // A 40-record report gives two pages. After the failed load the window keeps its document, its
    // page 2, its not-loaded state and PrintSetup enabled.
    QPointer<PreviewWindow> window = new PreviewWindow(t.report, document);
    window->runComplete();
    window->showPage(2);
    window->action(QStringLiteral("LoadReport"))->trigger();
    QCOMPARE(dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(window->document(), document);
    QVERIFY(!window->isLoadedReport());
    QCOMPARE(window->currentPage(), 2);
    QVERIFY(window->action(QStringLiteral("PrintSetup"))->isEnabled());
    delete window.data();
}

QTEST_MAIN(TestPreviewWindow)
#include "tst_preview_window.moc"
