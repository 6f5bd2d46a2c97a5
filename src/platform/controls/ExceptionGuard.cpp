#include "platform/controls/ExceptionGuard.h"

#include "platform/core/Application.h"

#include <QtGlobal>

namespace platform {

namespace {
ErrorHandler &installedHandler()
{
    static ErrorHandler handler;
    return handler;
}
} // namespace

void setDefaultErrorHandler(ErrorHandler handler)
{
    installedHandler() = std::move(handler);
}

void showDefaultError(const std::exception &error)
{
    // Without a handler of its own, the application object's error box.
    if (installedHandler())
        installedHandler()(error);
    else if (auto *app = Application::instance())
        app->showException(error);
    else
        qWarning("%s", error.what());
}

} // namespace platform
