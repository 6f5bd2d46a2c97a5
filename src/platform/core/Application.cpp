#include "platform/core/Application.h"

#include "platform/core/ExceptionGuard.h"
#include "platform/core/MessageService.h"
#include "platform/core/TerminationSignals.h"

#include <QLibraryInfo>
#include <QSessionManager>
#include <QTranslator>

#include <cstdio>
#include <stdexcept>

namespace platform {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_signals(new TerminationSignals(this))
{
    connect(m_signals, &TerminationSignals::received, this, &Application::terminate);
    // Failures that the forms' handlers let escape come here.
    setDefaultErrorHandler([this](const std::exception &failure) { showException(failure); });
#if QT_CONFIG(sessionmanager)
    // Logging off or shutting down ends the program like the exit command:
    // the loop ends, no window is closed.
    connect(this, &QGuiApplication::commitDataRequest, this, &Application::terminate);
#endif
    installQtTranslations(QLocale());
}

Application::~Application()
{
    setDefaultErrorHandler({});
}

Application *Application::instance()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

void Application::setTitle(const QString &title)
{
    // Not made the application's display name: the desktop would add that to
    // the title of every other window ("Warning — Звонбук").
    m_title = title;
}

QString Application::title() const
{
    return m_title.isEmpty() ? applicationName() : m_title;
}

int Application::installQtTranslations(const QLocale &locale)
{
    for (QTranslator *translator : std::as_const(m_translators)) {
        removeTranslator(translator);
        delete translator;
    }
    m_translators.clear();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase: dialogs, menus and buttons of the widgets; qt_help: the help window.
    for (const QString &name : {QStringLiteral("qtbase"), QStringLiteral("qt_help")}) {
        auto *translator = new QTranslator(this);
        if (translator->load(locale, name, QStringLiteral("_"), folder) && installTranslator(translator)) {
            m_translators.append(translator);
        } else {
            delete translator;
        }
    }
    return int(m_translators.size());
}

bool Application::helpCommand(int command, quintptr data)
{
    Q_UNUSED(data);
    if (command != HELP_FINDER || m_helpFile.isEmpty() || !m_helpViewer)
        return false;
    return m_helpViewer(m_helpFile);
}

void Application::terminate()
{
    m_terminated = true;
    if (m_quitPosted)
        return;
    m_quitPosted = true;
    // Posted, so that what is already queued is handled first. exit() ends
    // every running loop without the window closing that quit() would start.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_quitPosted = false;
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

int Application::run()
{
    // Told to end while no loop ran, and the request already taken by a
    // nested loop (a message box): there is nothing left to run.
    const int result = (m_terminated && !m_quitPosted) ? 0 : exec();
    m_terminated = false;
    return result;
}

void Application::showException(const std::exception &failure)
{
    MessageService::show(activeWindow(), title(), withFullStop(QString::fromUtf8(failure.what())),
                         MsgIcon::Error, MessageService::OK, MessageService::OK);
}

void Application::lastChanceReport(const QString &message)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "Application Error: %s\n", message.toLocal8Bit().constData());
        return;
    }
    MessageService::show(nullptr, QStringLiteral("Application Error"), message, MsgIcon::Error,
                         MessageService::OK, MessageService::OK);
}

QString Application::withFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        showException(failure);
    } catch (...) {
        showException(std::runtime_error("Unknown exception"));
    }
    return false;
}

} // namespace platform
