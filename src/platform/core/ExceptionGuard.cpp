#include "platform/core/ExceptionGuard.h"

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
    if (installedHandler())
        installedHandler()(error);
    else
        qWarning("%s", error.what());
}

} // namespace platform
