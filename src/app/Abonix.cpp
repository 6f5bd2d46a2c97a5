#include "Abonix.h"

#include "Tel_rpt.h"
#include "Version.h"
#include "telefon.h"

#include "engine/DataSet.h"
#include "platform/core/Application.h"
#include "platform/help/HelpEngine.h"

#include <QIcon>
#include <QTimer>

#include <exception>
#include <memory>
#include <unistd.h>

namespace {

// For timing a real start-up: when ABONIX_REPORT_SHOWN names an open file
// descriptor, one line "shown" goes to it once the main window has been
// shown and the event loop has handled what showing it posted (its first
// paint). Nothing else reads the variable.
void reportShownWindow()
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("ABONIX_REPORT_SHOWN", &ok);
    if (!ok || fd < 0)
        return;
    QTimer::singleShot(0, [fd] {
        static const char line[] = "shown\n";
        [[maybe_unused]] const auto written = ::write(fd, line, sizeof line - 1);
    });
}

// The application as the program names it, with its help.
class AbonixApplication : public platform::Application {
public:
    AbonixApplication(int &argc, char **argv) : platform::Application(argc, argv)
    {
        setTitle(QStringLiteral("Звонбук"));
        setHelpFile(QStringLiteral("Abonix.hlp"));
        platform::HelpEngine::registerWith(*this);
        setApplicationName(QStringLiteral(ABONIX_INTERNAL_NAME));
        setApplicationVersion(QStringLiteral(ABONIX_FILE_VERSION));
        setDesktopFileName(QStringLiteral("abonix"));
        setWindowIcon(QIcon(QStringLiteral(":/icons/abonix.xpm")));
    }
};

// The program's parts, declared in the order of their lives: the
// application first, the data set before the forms that show and print it,
// the report before the main window that asks for its preview.
class Program {
public:
    Program(int &argc, char **argv) : m_application(argc, argv)
    {
        m_mainForm.setReportPreview(&m_reportForm);
    }

    int run()
    {
        m_mainForm.show();
        reportShownWindow();
        m_application.run();

        // The loop has ended. Closing Table1 writes the data file when
        // records were posted or deleted; a failure now can reach no event
        // handler and ends the program through the last-chance report.
        m_mainForm.hide();
        try {
            m_directory->close();
        } catch (const std::exception &error) {
            platform::Application::lastChanceReport(QString::fromUtf8(error.what()));
            // The program ends at once: the data set is let go unclosed, so
            // that nothing tries to write the data file a second time.
            m_directory.release();
            return 1;
        }
        return 0;
    }

private:
    AbonixApplication m_application;
    std::unique_ptr<engine::DataSet> m_directory = std::make_unique<engine::DataSet>("Table1");
    TSearchResForm m_reportForm{*m_directory};
    TZvonbukForm m_mainForm{*m_directory};
};

} // namespace

int runAbonix(int argc, char **argv)
{
    // The windows are laid out in pixels at 96 dots per inch and look the same
    // at any resolution setting of the screen: no scaling by the screen's
    // dots per inch, and fonts, menus and the style's measures as at 96.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_FONT_DPI", "96");
    Program program(argc, argv);
    return program.run();
}
