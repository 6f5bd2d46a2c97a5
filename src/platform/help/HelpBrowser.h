#pragma once

#include <QPointer>
#include <QTextBrowser>

#include <QHelpEngineCore>

namespace platform {

// Shows the pages of a help collection: qthelp:// addresses are read from
// the help engine, everything else as QTextBrowser reads it.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);

    void setHelpEngine(QHelpEngineCore *engine) { m_engine = engine; }

    QVariant loadResource(int type, const QUrl &name) override;

private:
    QPointer<QHelpEngineCore> m_engine;
};

} // namespace platform
