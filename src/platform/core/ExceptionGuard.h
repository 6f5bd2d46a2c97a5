#pragma once

// Event handlers of the forms run inside guarded(): a failure that escapes a
// handler goes to the application's default error handler (which shows it)
// instead of unwinding through the toolkit's event dispatch.

#include <exception>
#include <functional>
#include <utility>

namespace platform {

using ErrorHandler = std::function<void(const std::exception &)>;

// The handler that shows failures; the application installs its own.
void setDefaultErrorHandler(ErrorHandler handler);
void showDefaultError(const std::exception &error);

// Runs `handler`; returns false when it failed (the failure has been shown).
template <class F>
bool guarded(F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const std::exception &error) {
        showDefaultError(error);
        return false;
    }
}

} // namespace platform
