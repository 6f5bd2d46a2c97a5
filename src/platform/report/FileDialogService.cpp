/*
 * Routes every open and save request through ask. If an interceptor function is installed, ask
 * hands the request to it; otherwise it shows a modal QFileDialog. Either way, ask then appends
 * the default suffix to an answer that has no extension. The interceptor is a single
 * function-local static shared by all callers, so installing one affects every dialog in the
 * process until the previous one is put back.
 */
#include "platform/report/FileDialogService.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform {

namespace {
FileDialogService::Interceptor &interceptor()
{
    // Constructed empty on first use, so with nothing installed ask falls through to the on-screen
    // dialog.
    static FileDialogService::Interceptor instance;
    return instance;
}
} // namespace

FileDialogService::Interceptor FileDialogService::setInterceptor(Interceptor replacement)
{
    // Returns the previous interceptor so a caller can restore it later by passing it back in.
    return std::exchange(interceptor(), std::move(replacement));
}

QString FileDialogService::getOpenFileName(QWidget *parent, const QString &caption,
                                           const QString &filter, const QString &defaultSuffix)
{
    return ask({FileDialogRequest::Kind::Open, parent, caption, QString(), filter, defaultSuffix});
}

QString FileDialogService::getSaveFileName(QWidget *parent, const QString &caption,
                                           const QString &filter, const QString &defaultSuffix)
{
    return ask({FileDialogRequest::Kind::Save, parent, caption, QString(), filter, defaultSuffix});
}

QString FileDialogService::ask(const FileDialogRequest &request)
{
    QString name = interceptor() ? interceptor()(request) : askOnScreen(request);
    // Example with suffix "QRP": "report" becomes "report.QRP", while "report.txt" and an empty
    // (cancelled) answer are left as they are.
    if (!name.isEmpty() && !request.defaultSuffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + request.defaultSuffix;
    return name;
}

QString FileDialogService::askOnScreen(const FileDialogRequest &request)
{
    QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
    dialog.setAcceptMode(request.kind == FileDialogRequest::Kind::Save ? QFileDialog::AcceptSave
                                                                       : QFileDialog::AcceptOpen);
    // A name may be typed freely, also on opening: the caller tells a missing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The on-screen dialog already adds the suffix, so ask adds nothing more for its answers.
    dialog.setDefaultSuffix(request.defaultSuffix);
    // A rejected dialog and an accepted one with no selection both count as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace platform
