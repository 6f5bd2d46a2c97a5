#pragma once

// The open and save file dialogs, behind one door so that tests can give
// the answer in place of the user.

#include <QString>

#include <functional>

class QWidget;

namespace platform {

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QWidget *parent = nullptr;
    QString caption;
    QString directory;
    QString filter;
    QString defaultSuffix;
};

class FileDialogService {
public:
    // The chosen file, or an empty string when the dialog was cancelled. A
    // name given without an extension gets `defaultSuffix`.
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter,
                                   const QString &defaultSuffix);
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                   const QString &defaultSuffix);

    // While installed, answers every dialog in place of the screen. Returns
    // the one it replaces; an empty function removes it.
    using Interceptor = std::function<QString(const FileDialogRequest &)>;
    static Interceptor setInterceptor(Interceptor interceptor);

private:
    static QString ask(const FileDialogRequest &request);
    static QString askOnScreen(const FileDialogRequest &request);
};

} // namespace platform
