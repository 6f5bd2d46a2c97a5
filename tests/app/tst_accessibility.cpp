// What a screen reader finds in the program's windows: every control carries
// an accessible name of its own, in Russian.

#include "AppTestMain.h"
#include "WindowFixture.h"

#include "Tel_rpt.h"
#include "platform/controls/Edit.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Report.h"

#include <QAccessible>
#include <QLabel>
#include <QTimer>

#include <memory>

namespace {

// The names (and roles) of the accessible tree under `object`, depth first.
void collect(QAccessibleInterface *node, QMultiHash<QString, QAccessible::Role> &names, int depth = 0)
{
    // A null interface ends the branch, and the depth limit of 64 stops a runaway walk through an
    // accessible tree.
    if (!node || depth > 64)
        return;
    // Names are trimmed before they are stored; the multi-hash keeps one entry per control, so two
    // controls with the same name keep their own roles.
    names.insert(node->text(QAccessible::Name).trimmed(), node->role());
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), names, depth + 1);
}

QMultiHash<QString, QAccessible::Role> accessibleNames(QObject *object)
{
    QMultiHash<QString, QAccessible::Role> names;
    collect(QAccessible::queryAccessibleInterface(object), names);
    return names;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void mainWindowNamesEveryControl_data();
    void mainWindowNamesEveryControl();
    void searchFieldsTellApart();
    void previewNamesItsToolBarAndPage_data();
    void previewNamesItsToolBarAndPage();
};

void TestAccessibility::mainWindowNamesEveryControl_data()
{
    // A role of -1 means that only the presence of the name is checked.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    const char *const fields[] = {"Фамилия", "И.О.", "Улица", "Дом", "Квартира", "Телефон", "Примеч."};
    // One row for each of the seven search fields, each named with the same prefix before the
    // field's caption.
    for (const char *field : fields)
        QTest::newRow(field) << QStringLiteral("Поиск: ") + QString::fromUtf8(field) << int(QAccessible::EditableText);
    QTest::newRow("grid") << QStringLiteral("Справочник абонентов") << int(QAccessible::Table);
    QTest::newRow("search panel") << QStringLiteral("Панель поиска") << -1;
    QTest::newRow("search caption") << QStringLiteral("ПОИСК") << -1;
    QTest::newRow("status bar") << QStringLiteral("Строка состояния") << -1;
    QTest::newRow("status line") << QStringLiteral("Нажмите F1 для вызова справки") << int(QAccessible::StaticText);
    QTest::newRow("menu bar") << QStringLiteral("Главное меню") << int(QAccessible::MenuBar);
}

void TestAccessibility::mainWindowNamesEveryControl()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    WindowFixture fixture({{"ИВАНОВ", "И.И.", "ЛЕНИНА", "1", "2", "1234567", ""}});
    const auto names = accessibleNames(&fixture.window());
    // On failure the message lists every name found, joined with '|'.
    QVERIFY2(names.contains(name), qPrintable(QStringList(names.keys()).join(u'|')));
    if (role >= 0)
        QVERIFY(names.values(name).contains(QAccessible::Role(role)));
}

void TestAccessibility::searchFieldsTellApart()
{
    // An empty directory is enough here; only the controls are inspected.
    WindowFixture fixture({});
    QSet<QString> seen;
    // The fields are taken by tab order 0 to 6; each name must differ from the ones before it, and
    // each description must be non-empty.
    for (int i = 0; i < 7; ++i) {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(fixture.field(i));
        QVERIFY(field);
        QVERIFY(!seen.contains(field->text(QAccessible::Name)));
        seen.insert(field->text(QAccessible::Name));
        QVERIFY(!field->text(QAccessible::Description).isEmpty());
    }
    // The status line reads its current text.
    part<QLabel>(fixture.window(), "Label2")->setText(QStringLiteral("Найдено 3 записи"));
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(part<QLabel>(fixture.window(), "Label2"));
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Найдено 3 записи"));
    QVERIFY(status->text(QAccessible::Description).contains(QStringLiteral("Строка состояния")));
}

void TestAccessibility::previewNamesItsToolBarAndPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("tool bar") << QStringLiteral("Панель инструментов просмотра");
    QTest::newRow("page area") << QStringLiteral("Область страницы");
    QTest::newRow("page") << QStringLiteral("Страница отчета");
    QTest::newRow("a button") << QStringLiteral("Следующая страница");
    QTest::newRow("print") << QStringLiteral("Печать");
    QTest::newRow("close") << QStringLiteral("Закрыть");
}

void TestAccessibility::previewNamesItsToolBarAndPage()
{
    QFETCH(QString, name);
    WindowFixture fixture({{"ИВАНОВ", "И.И.", "ЛЕНИНА", "1", "2", "1234567", ""}});
    QMultiHash<QString, QAccessible::Role> names;
    // Queued before the trigger so that it runs from the event loop while the preview is up. names
    // is filled only if this runs before trigger() returns; a failed QVERIFY here leaves only the
    // lambda.
    QTimer::singleShot(0, &fixture.window(), [&] {
        platform::PreviewWindow *preview = part<platform::Report>(fixture.reportForm(), "QuickRep1")->previewWindow();
        QVERIFY(preview);
        names = accessibleNames(preview);
        // Closing the preview ends it, so the check after the trigger sees the collected names.
        preview->close();
    });
    fixture.action("mmFile_Preview")->trigger();
    QVERIFY2(names.contains(name), qPrintable(QStringList(names.keys()).join(u'|')));
}

ABONIX_APP_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
