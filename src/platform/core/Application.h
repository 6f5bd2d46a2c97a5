#pragma once

#include <QApplication>
#include <QList>
#include <QLocale>

#include <exception>
#include <functional>

class QTranslator;

namespace platform {

class TerminationSignals;

// The Windows help command that opens the Help Topics window.
inline constexpr int HELP_FINDER = 0x000b;

// The application object of the program block: title, help file, the
// message loop and its end, and the default handler that shows a failure
// escaping any event handler and lets the loop go on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    static Application *instance();

    // Installs Qt's own translations for `locale` from the system's
    // translations folder: the standard dialogs, the context menus of text
    // fields and the help window's search speak the user's language. Texts
    // the program sets itself (message boxes among them) stay as they are.
    // Returns the number of translations found. The constructor does this for
    // the user's locale.
    int installQtTranslations(const QLocale &locale);

    // The caption of the default error box; the program's name where windows
    // need one. The main window carries the same text as its title.
    void setTitle(const QString &title);
    QString title() const;

    void setHelpFile(const QString &helpFile) { m_helpFile = helpFile; }
    QString helpFile() const { return m_helpFile; }

    // What shows the Help Topics window of a help file and says whether it
    // could; the help library registers itself here, so that the
    // application needs to know nothing of it.
    using HelpViewer = std::function<bool(const QString &helpFile)>;
    void setHelpViewer(HelpViewer viewer) { m_helpViewer = std::move(viewer); }

    // HELP_FINDER opens the Help Topics window of the help file through the
    // registered viewer. Returns whether the command was understood and
    // carried out; callers may ignore it.
    bool helpCommand(int command, quintptr data);

    // Tells the message loop to end once it takes the posted request.
    // No window is closed. Also the answer to the session ending and to
    // SIGTERM, SIGINT and SIGHUP.
    void terminate();
    // Whether the program was told to end; cleared when run() returns.
    bool terminated() const { return m_terminated; }

    // Runs the message loop until terminate() or the last window closes;
    // returns at once when the program was told to end already.
    int run();

    // Shows the failure's message in the default error box.
    void showException(const std::exception &failure);

    // The report of a failure that came after the message loop had ended.
    static void lastChanceReport(const QString &message);

    // The message with a full stop added when its last character has a code
    // above that of the full stop.
    static QString withFullStop(const QString &message);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    QString m_title;
    QString m_helpFile;
    HelpViewer m_helpViewer;
    bool m_terminated = false;
    bool m_quitPosted = false;
    TerminationSignals *m_signals = nullptr;
    QList<QTranslator *> m_translators;
};

} // namespace platform
