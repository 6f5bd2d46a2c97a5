/*
 * Keeps one process-wide error handler and routes failures to it. It falls back to a Qt warning
 * when no handler is installed or the handler itself throws.
 */
#include "platform/core/ExceptionGuard.h"

#include <QtGlobal>

#include <stdexcept>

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

void showDefaultError(const std::exception &error) noexcept
{
    try {
        if (installedHandler()) {
            installedHandler()(error);
            return;
        }
    } catch (...) {
        // Showing failed as well: fall back to the warning.
    }
    qWarning("%s", error.what());
}

void showCurrentException() noexcept
{
    try {
        // Rethrows the exception in flight so that it can be sorted by type, which means this must
        // only run inside a catch block.
        throw;
    } catch (const std::exception &error) {
        showDefaultError(error);
    } catch (...) {
        showDefaultError(std::runtime_error("Unknown exception"));
    }
}

} // namespace platform
