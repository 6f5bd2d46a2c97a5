#include "platform/help/HelpBrowser.h"

#include <QHelpEngineCore>

namespace platform {

HelpBrowser::HelpBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenExternalLinks(true);
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (name.scheme() == QLatin1String("qthelp")) {
        if (!m_engine)
            return {};
        return m_engine->fileData(name);
    }
    return QTextBrowser::loadResource(type, name);
}

} // namespace platform
