#include "Abonix.h"

#include "Tel_rpt.h"
#include "Version.h"
#include "telefon.h"

#include "engine/DataSet.h"
#include "platform/core/Application.h"

#include <QIcon>
#include <QTimer>

#include <exception>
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

} // namespace

int runAbonix(int argc, char **argv)
{
    // The windows are laid out in pixels at 96 dots per inch and look the same
    // at any resolution setting of the screen: no scaling by the screen's
    // dots per inch, and fonts, menus and the style's measures as at 96.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_FONT_DPI", "96");
    platform::Application application(argc, argv);
    application.setTitle(QStringLiteral("Звонбук"));
    application.setHelpFile(QStringLiteral("Abonix.hlp"));
    application.setApplicationName(QStringLiteral(ABONIX_INTERNAL_NAME));
    application.setApplicationVersion(QStringLiteral(ABONIX_FILE_VERSION));
    application.setDesktopFileName(QStringLiteral("abonix"));
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/abonix.xpm")));

    // The main window first: the report form names its data set.
    ZvonbukForm = new TZvonbukForm;
    SearchResForm = new TSearchResForm;

    ZvonbukForm->show();
    reportShownWindow();
    application.run();

    // The loop has ended: the forms go, the report form first. Closing Table1
    // writes the data file when records were posted or deleted; a failure now
    // can reach no event handler and ends the program through the last-chance
    // report.
    ZvonbukForm->hide();
    delete SearchResForm;
    SearchResForm = nullptr;
    try {
        ZvonbukForm->Table1->close();
    } catch (const std::exception &error) {
        // The program ends at once: the window is left as it is, so that
        // nothing tries to write the data file a second time.
        platform::Application::lastChanceReport(QString::fromUtf8(error.what()));
        return 1;
    }
    delete ZvonbukForm;
    ZvonbukForm = nullptr;
    return 0;
}
