#pragma once

#include <QMainWindow>
#include <QPointer>

#include <QHelpEngine>
class QTabWidget;

namespace platform {

class HelpBrowser;

// The Help Topics window: the contents, the index and the full-text search
// of one help collection beside the page they lead to. When the collection
// can't be used, the window says so instead.
class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    // Opens the collection file; `helpFile` is the name the program asked
    // for, used in the messages. Returns false, with the message shown, when
    // the collection can't be read.
    bool openCollection(const QString &collectionPath, const QString &helpFile);
    // Shows only the message, with no collection.
    void showMessage(const QString &text);

    // The collection shown (its source path), empty while a message is shown.
    QString collectionPath() const { return m_collectionPath; }
    QString message() const { return m_message; }
    QHelpEngine *helpEngine() const { return m_engine; }
    HelpBrowser *browser() const { return m_browser; }
    QTabWidget *tabs() const { return m_tabs; }

private:
    static QString unreadableMessage(const QString &helpFile);
    QString prepareCopy(const QString &collectionPath);
    void buildTabs();
    void showFirstTopic();
    void clearEngine();

    QTabWidget *m_tabs = nullptr;
    HelpBrowser *m_browser = nullptr;
    QPointer<QHelpEngine> m_engine;
    QString m_collectionPath;
    QString m_message;
};

} // namespace platform
