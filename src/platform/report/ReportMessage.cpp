/*
 * Shows preview messages in a modal box, unless a test has installed an interceptor that receives
 * them instead.
 */
#include "platform/report/ReportMessage.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
// Built on first use, so an interceptor set during start-up finds it ready.
ReportMessageInterceptor &interceptor()
{
    static ReportMessageInterceptor instance;
    return instance;
}
} // namespace

ReportMessageInterceptor setReportMessageInterceptor(ReportMessageInterceptor replacement)
{
    return std::exchange(interceptor(), std::move(replacement));
}

void showReportMessage(QWidget *parent, const QString &text, ReportMessageKind kind)
{
    // While set, the interceptor takes every message and no box is shown.
    if (interceptor()) {
        interceptor()(text, kind);
        return;
    }
    QMessageBox box(kind == ReportMessageKind::Error ? QMessageBox::Critical
                                                     : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    // Blocks until the user closes the box.
    box.exec();
}

} // namespace platform
