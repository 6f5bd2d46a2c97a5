/*
 * Builds the Help Topics window and swaps help collections in and out of it. openCollection copies
 * the collection into the cache through prepareCopy and opens a QHelpEngine on that copy. It then
 * builds the contents, index and search tabs and shows the first topic. showMessage instead tears
 * the engine down and shows the text alone. clearEngine does the teardown before each open, each
 * message and in the destructor. It deletes the tab pages before the engine whose models they use.
 * collectionPath keeps the source path, not the copy's, so a caller can compare it with the file
 * it found.
 */
#include "platform/help/HelpWindow.h"

#include "platform/core/Application.h"
#include "platform/help/HelpBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

namespace platform {

HelpWindow::HelpWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // The help window never keeps the program alive on its own.
    setAttribute(Qt::WA_QuitOnClose, false);
    const auto *app = Application::instance();
    const QString program = app ? app->title() : QGuiApplication::applicationDisplayName();
    setWindowTitle(program.isEmpty() ? tr("Справка") : tr("Справка: %1").arg(program));

    auto *splitter = new QSplitter(this);
    m_tabs = new QTabWidget(splitter);
    m_browser = new HelpBrowser(splitter);
    // Only the browser grows when the window is resized; the tabs keep their width, 280 of the
    // first 880 pixels.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 600});
    setCentralWidget(splitter);
    resize(880, 600);
}

HelpWindow::~HelpWindow()
{
    clearEngine();
}

QString HelpWindow::unreadableMessage(const QString &helpFile)
{
    return tr("Не удаётся прочитать файл справки «%1».").arg(helpFile);
}

void HelpWindow::clearEngine()
{
    // The engine's widgets use its models: they go first.
    while (m_tabs->count() > 0) {
        QWidget *page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        // removeTab does not delete the page, so each page is deleted here.
        delete page;
    }
    // The browser stops reading from the engine before the engine is deleted.
    m_browser->setHelpEngine(nullptr);
    delete m_engine;
}

void HelpWindow::showMessage(const QString &text)
{
    clearEngine();
    m_collectionPath.clear();
    m_message = text;
    m_tabs->hide();
    m_browser->setHtml(QStringLiteral("<h3>%1</h3>").arg(text.toHtmlEscaped()));
}

// The help engine writes into its collection file and keeps its search
// index beside it, so it works on a copy in the cache. The documentation
// files that the collection names relative to itself are copied along.
QString HelpWindow::prepareCopy(const QString &collectionPath)
{
    const QString cacheDir =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/help");
    const QFileInfo source(collectionPath);
    const QString target = cacheDir + u'/' + source.fileName();
    // Removes the previous copy and the hidden folder beside it named after the collection, so
    // each open starts again from the source file.
    QDir(cacheDir + QStringLiteral("/.") + source.completeBaseName()).removeRecursively();
    QFile::remove(target);
    if (!QDir().mkpath(cacheDir) || !QFile::copy(collectionPath, target))
        return {};
    // The copy is made readable and writable by its owner, so the engine can write into it
    // whatever the source's permissions were.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);

    // A read-only probe lists the documentation files that the copy names, without writing into
    // the copy.
    QHelpEngineCore probe(target);
    probe.setReadOnly(true);
    if (!probe.setupData())
        return {};
    const QDir cache(cacheDir);
    for (const QString &ns : probe.registeredDocumentations()) {
        const QString copy = probe.documentationFileName(ns);
        // Paths are taken relative to the cache folder. For example, a file named as
        // cache/help/doc/a.qch gives doc/a.qch, and is copied from doc/a.qch beside the source
        // collection.
        const QString relative = cache.relativeFilePath(copy);
        if (QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1String("..")))
            continue; // named with its own full path: used where it is
        QFile::remove(copy);
        if (!QDir().mkpath(QFileInfo(copy).absolutePath())
            || !QFile::copy(source.absoluteDir().filePath(relative), copy))
            return {};
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
    return target;
}

bool HelpWindow::openCollection(const QString &collectionPath, const QString &helpFile)
{
    clearEngine();
    const QString copy = prepareCopy(collectionPath);
    if (copy.isEmpty()) {
        showMessage(unreadableMessage(helpFile));
        return false;
    }
    auto *engine = new QHelpEngine(copy, this);
    engine->searchEngine(); // made before the set-up, which starts its indexing
    // A collection with no documentation registered counts as unreadable, like one that fails to
    // set up.
    if (!engine->setupData() || engine->registeredDocumentations().isEmpty()) {
        delete engine;
        showMessage(unreadableMessage(helpFile));
        return false;
    }
    m_engine = engine;
    m_browser->setHelpEngine(engine);
    m_collectionPath = collectionPath;
    m_message.clear();
    buildTabs();
    m_tabs->show();
    showFirstTopic();
    return true;
}

void HelpWindow::buildTabs()
{
    // Every tab sends the link it activates to the browser through this one lambda.
    auto showLink = [this](const QUrl &url) { m_browser->setSource(url); };

    QHelpContentWidget *contents = m_engine->contentWidget();
    connect(contents, &QHelpContentWidget::linkActivated, this, showLink);
    m_tabs->addTab(contents, tr("Содержание"));

    QHelpIndexWidget *index = m_engine->indexWidget();
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [showLink](const QHelpLink &link, const QString &) { showLink(link.url); });
    // A keyword with several documents opens the first of them; an empty list opens nothing.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [showLink](const QList<QHelpLink> &links, const QString &) {
                if (!links.isEmpty())
                    showLink(links.constFirst().url);
            });
    m_tabs->addTab(index, tr("Указатель"));

    QHelpSearchEngine *search = m_engine->searchEngine();
    auto *searchPage = new QWidget;
    auto *layout = new QVBoxLayout(searchPage);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(search->queryWidget());
    layout->addWidget(search->resultWidget(), 1);
    // A search runs on the query widget's input each time the query widget asks for one.
    connect(search->queryWidget(), &QHelpSearchQueryWidget::search, search,
            [search] { search->search(search->queryWidget()->searchInput()); });
    connect(search->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this, showLink);
    m_tabs->addTab(searchPage, tr("Поиск"));
}

void HelpWindow::showFirstTopic()
{
    QHelpContentModel *model = m_engine->contentModel();
    // The contents model may be filled after set-up, so this runs now and again on
    // contentsCreated. It does nothing once a page is shown or while the model has no rows.
    auto showFirst = [this, model] {
        if (!m_browser->source().isEmpty() || model->rowCount() == 0)
            return;
        m_engine->contentWidget()->expandToDepth(0);
        if (const QHelpContentItem *item = model->contentItemAt(model->index(0, 0)))
            m_browser->setSource(item->url());
    };
    // Clearing the source first makes showFirst see an empty browser, so a newly opened collection
    // starts at its first topic.
    m_browser->setSource(QUrl());
    m_browser->clear();
    connect(model, &QHelpContentModel::contentsCreated, this, showFirst);
    showFirst();
}

} // namespace platform
