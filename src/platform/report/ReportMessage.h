#pragma once

// The message boxes of the preview window: a text and one OK button.

#include <QString>

#include <functional>

class QWidget;

namespace platform {

enum class ReportMessageKind { Information, Error };

void showReportMessage(QWidget *parent, const QString &text, ReportMessageKind kind);

// For tests: receives every message in place of the screen. Returns the one
// it replaces; an empty function restores the screen.
using ReportMessageInterceptor = std::function<void(const QString &, ReportMessageKind)>;
ReportMessageInterceptor setReportMessageInterceptor(ReportMessageInterceptor interceptor);

} // namespace platform
