/*
 * Checks that, under a Russian default locale, Qt's own file dialog, line-edit context menu and
 * help-module strings come out in Russian. Boxes shown through MessageService keep the captions
 * and button texts the program passes in. initTestCase installs the translations once for every
 * test in the run, and cleanupTestCase switches back to the C locale's translations. main builds a
 * platform::Application itself, because installQtTranslations is reached through
 * Application::instance(). whenShown is the templated form of the polling helper: it closes each
 * dialog from inside the dialog's own modal loop.
 */
#include "platform/core/Application.h"
#include "platform/core/MessageService.h"
#include "platform/report/FileDialogService.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using platform::MessageService;
using platform::MsgIcon;

namespace {

// Waits (inside the dialog's own modal loop) for a modal widget of type T and
// hands it to `act`, which must close it.
template <typename T>
void whenShown(std::function<void(T *)> act)
{
    // The timer is heap-allocated and removes itself with deleteLater after handing the dialog
    // over. It must outlive this function, because the dialog only appears inside the caller's
    // next blocking call.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        // The cast returns null for a modal widget of any other type, so the timer keeps waiting
        // for the one it was asked about.
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // The timer stops before act runs, so act cannot be called twice for one dialog.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

QStringList buttonTexts(const QList<QAbstractButton *> &buttons)
{
    QStringList texts;
    for (const QAbstractButton *b : buttons)
        texts << b->text();
    // The texts are sorted so that the comparison ignores the layout order of the buttons.
    texts.sort();
    return texts;
}

} // namespace

// Under a Russian locale Qt's own dialogs and menus speak Russian, while the
// program's message boxes keep their texts.
class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileDialogSpeaksRussian();
    void textFieldMenuSpeaksRussian();
    void helpSearchSpeaksRussian();
    void messageBoxKeepsItsTexts_data();
    void messageBoxKeepsItsTexts();
};

void TestTranslations::initTestCase()
{
    // QLocale() on the next line returns this new default. For the Russian locale, the test
    // expects exactly two translation files to be installed.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(platform::Application::instance()->installQtTranslations(QLocale()), 2);
}

void TestTranslations::cleanupTestCase()
{
    // Passing the C locale switches the installed translations back, so the Russian ones do not
    // stay in effect after this class's tests.
    platform::Application::instance()->installQtTranslations(QLocale::c());
}

void TestTranslations::fileDialogSpeaksRussian()
{
    QString title;
    QStringList texts;
    whenShown<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        if (auto *box = dialog->findChild<QDialogButtonBox *>())
            texts = buttonTexts(box->buttons());
        // reject closes the dialog without a file, so getSaveFileName returns an empty string,
        // which the check below requires.
        dialog->reject();
    });
    // The caption, filter and suffix passed here are the program's own. Only the buttons inside
    // the dialog are expected in Russian.
    const QString chosen = platform::FileDialogService::getSaveFileName(nullptr, QStringLiteral("Save report"),
                                                                        QStringLiteral("QuickReport file (*.QRP)"),
                                                                        QStringLiteral("QRP"));
    QVERIFY(chosen.isEmpty());
    QCOMPARE(title, QStringLiteral("Save report")); // the program's own caption
    QCOMPARE(texts, (QStringList{QStringLiteral("&Сохранить"), QStringLiteral("Отмена")}));
}

void TestTranslations::textFieldMenuSpeaksRussian()
{
    QLineEdit field;
    // createStandardContextMenu hands ownership of the menu to the caller, so the unique_ptr
    // deletes it.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text().section(u'\t', 0, 0); // without the shortcut
    // On failure, the texts found are printed joined by '|', so a missing entry can be seen at
    // once.
    QVERIFY2(texts.contains(QStringLiteral("&Копировать")), qPrintable(texts.join(u'|')));
    QVERIFY2(texts.contains(QStringLiteral("Выделить всё")), qPrintable(texts.join(u'|')));
}

void TestTranslations::helpSearchSpeaksRussian()
{
    // The help window's search page takes its texts from Qt's help module.
    QVERIFY(QCoreApplication::translate("QHelpSearchQueryWidget", "Search") != QStringLiteral("Search"));
}

void TestTranslations::messageBoxKeepsItsTexts_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("texts");
    // The rows cover a two-button confirmation, a warning whose text is already Russian, and an
    // English error text. Each must appear exactly as passed.
    QTest::newRow("delete confirmation") << "Confirm" << "Delete record?"
                                         << int(MessageService::OK | MessageService::Cancel)
                                         << QStringList{"Cancel", "OK"};
    QTest::newRow("settings warning") << "Warning" << "Не могу сохранить настройки!"
                                      << int(MessageService::OK) << QStringList{"OK"};
    QTest::newRow("last-chance report") << "Application Error" << "Table1: Cannot create file"
                                        << int(MessageService::OK) << QStringList{"OK"};
}

void TestTranslations::messageBoxKeepsItsTexts()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, buttons);
    QFETCH(QStringList, texts);
    QString shownCaption;
    QStringList shownTexts;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        shownCaption = box->windowTitle();
        shownTexts = buttonTexts(box->buttons());
        // The escape button closes the box without the test needing to know which button is the
        // default. With only OK, that is the OK button.
        box->escapeButton()->click();
    });
    // No default button is passed, so the service chooses one.
    MessageService::show(nullptr, caption, text, MsgIcon::Question, buttons);
    QCOMPARE(shownCaption, caption);
    QCOMPARE(shownTexts, texts);
}

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    TestTranslations tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_translations.moc"
