#pragma once

// Event handlers of the forms run inside guarded(), where the toolkit calls
// them: a failure that escapes a handler goes to the application's default
// error handler (which shows it) instead of unwinding through the toolkit's
// event dispatch. The toolkit is built without exception support, so an
// exception that passes its frames skips their clean-up; the application's
// notify() stays only as the last net for what no guard covers.

#include <exception>
#include <functional>
#include <utility>

namespace platform {

using ErrorHandler = std::function<void(const std::exception &)>;

// The handler that shows failures; the application installs its own.
void setDefaultErrorHandler(ErrorHandler handler);
// Shows the failure through the installed handler (a warning without one).
// Never throws: a handler that fails in turn is reported as a warning.
void showDefaultError(const std::exception &error) noexcept;
// Shows the failure being handled, which need not be a std::exception.
void showCurrentException() noexcept;

// Runs `handler`; returns false when it failed (the failure has been shown).
template <class F>
bool guarded(F &&handler) noexcept
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (...) {
        showCurrentException();
        return false;
    }
}

} // namespace platform
