// The main window's construction, life cycle, settings and the exit and help
// commands.
#include "telefon.h"

#include "Colours.h"
#include "DirectoryFields.h"
#include "ui_telefon.h"

#include "engine/DataSet.h"
#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/core/Application.h"
#include "platform/core/ExceptionGuard.h"
#include "platform/core/FilePaths.h"
#include "platform/core/IniFile.h"
#include "platform/core/KeyboardLayout.h"
#include "platform/core/MessageService.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DataSource.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>

namespace {

using platform::grid::ColumnFont;
using platform::grid::GridColumn;

using namespace colours;

const QString TimesNewRoman = QStringLiteral("Times New Roman");

// The grid's seven columns as the layout declares them, in view mode.
QList<GridColumn> gridColumns()
{
    QList<GridColumn> columns;
    for (const directory::Field &field : directory::fields) {
        GridColumn c;
        c.fieldName = QString::fromUtf8(field.recordField);
        c.title = QString::fromUtf8(field.title);
        c.titleAlignment = field.titleAlignment;
        c.titleColor = clBlack;
        c.titleFont = ColumnFont{TimesNewRoman, 15, clWhite, true, field.titleItalic, field.titleUnderline};
        c.width = field.width;
        c.alignment = field.alignment;
        c.color = field.view.colour;
        c.font = ColumnFont{TimesNewRoman, 13, directory::textColour(field.view), true, field.italic, false};
        columns.append(c);
    }
    return columns;
}

const QString SettingsFileName = QStringLiteral("ABONIX.INI");
constexpr qint32 RussianLayout = 68748313; // 0x04190419

} // namespace

TZvonbukForm::TZvonbukForm(engine::DataSet &directory, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TZvonbukForm>())
    , Table1(directory)
{
    ui->setupUi(this);
    for (const directory::Field &field : directory::fields)
        m_searchFields.append(findChild<platform::Edit *>(QLatin1String(field.searchField)));

    // The data components: the data set is closed, with the layout's
    // design-time file name, which the settings always replace.
    Table1.setFileName("abonix.cds");
    DataSource1 = new platform::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(&Table1);
    DataSource1->setAutoEdit(false);

    ui->DBGrid1->setColumns(gridColumns());
    ui->DBGrid1->setDataSource(DataSource1);
    ui->DBGrid1->setOptions(platform::grid::ViewModeOptions);
    QPalette gridPalette = ui->DBGrid1->palette();
    gridPalette.setColor(QPalette::Base, gridPalette.color(QPalette::Button));
    ui->DBGrid1->setPalette(gridPalette);

    for (int i = 0; i < directory::fieldCount; ++i) {
        platform::Edit *field = searchField(i);
        field->setUpperCase(true);
        field->setTabOrder(i);
    }
    // The two mode items draw as radio items of one group.
    auto *modes = new QActionGroup(this);
    modes->addAction(ui->mmView_Mode_View);
    modes->addAction(ui->mmView_Mode_Edit);

    setWindowIcon(QIcon(QStringLiteral(":/icons/window.xpm")));

    // A fixed border: the client area is 639 x 507 below the menu, no resizing
    // and no maximize command.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    centralWidget()->setFixedSize(639, 507);
    setFixedSize(639, 507 + ui->MainMenu1->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The first activation puts the focus into the first search field.
    searchField(0)->setFocus(Qt::OtherFocusReason);

    bindEvents();
    platform::guarded([this] { FormCreate(); });
}

// The grid and the data source are children of the window; the data set
// outlives the window, and their subscriptions end with them.
TZvonbukForm::~TZvonbukForm() = default;

platform::Edit *TZvonbukForm::searchField(int index) const
{
    return m_searchFields.value(index);
}

int TZvonbukForm::fieldOf(const platform::Edit *field) const
{
    return int(m_searchFields.indexOf(field));
}

// Binds every handler to its event, as the layout names them.
void TZvonbukForm::bindEvents()
{
    for (int i = 0; i < directory::fieldCount; ++i) {
        platform::Edit *field = searchField(i);
        field->onExit = [this](platform::Edit *sender) { Edit1_FamiliExit(sender); };
        field->onKeyDown = [this](platform::Edit *sender, quint16 &key, Qt::KeyboardModifiers shift) {
            Edit1_FamiliKeyDown(sender, key, shift);
        };
        field->onKeyPress = [this](platform::Edit *sender, QChar &key) { Edit1_FamiliKeyPress(sender, key); };
        field->onKeyUp = [this](platform::Edit *sender, quint16 &key, Qt::KeyboardModifiers shift) {
            Edit1_FamiliKeyUp(sender, key, shift);
        };
    }
    connect(ui->Label1, &platform::ClickLabel::clicked, this, [this] { platform::guarded([this] { Label1Click(); }); });

    const auto bind = [this](QAction *item, void (TZvonbukForm::*handler)()) {
        connect(item, &QAction::triggered, this, [this, handler] { platform::guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ui->mmFile_Preview, &TZvonbukForm::mmFile_PreviewClick);
    bind(ui->mmFile_Exit, &TZvonbukForm::mmFile_ExitClick);
    bind(ui->mmView_Mode_View, &TZvonbukForm::mmView_Mode_ViewClick);
    bind(ui->mmView_Mode_Edit, &TZvonbukForm::mmView_Mode_EditClick);
    bind(ui->mmHelp_Contents, &TZvonbukForm::mmHelp_ContentsClick);
    // A check item toggles itself before its click is reported; the handler
    // sets the mark itself, so the toolkit's own toggle is taken back first.
    connect(ui->mmOptions_InstantSearch, &QAction::triggered, this, [this] {
        ui->mmOptions_InstantSearch->setChecked(!ui->mmOptions_InstantSearch->isChecked());
        platform::guarded([this] { mmOptions_InstantSearchClick(); });
    });
}

void TZvonbukForm::FormCreate()
{
    const QString programPath = platform::programFilePath();
    const QString programFolder = platform::extractFilePath(programPath);
    IniFileName = platform::changeFileExt(programPath, QStringLiteral(".INI"));
    QString readPath = programFolder + SettingsFileName;
    // An installed copy in a folder the user can't write, with no settings
    // file beside it, keeps its settings in the user's configuration folder.
    const auto besideProgram = [](const QString &path) {
        return QFileInfo::exists(platform::resolvePathIgnoringCase(path));
    };
    m_settingsInUserFolder = !besideProgram(readPath) && !besideProgram(IniFileName)
                             && !platform::isFolderWritable(programFolder);
    if (m_settingsInUserFolder)
        readPath = IniFileName = platform::userConfigFolder(QStringLiteral("abonix")) + SettingsFileName;
    try {
        LoadSettings(readPath);
    } catch (...) {
        platform::MessageService::show(nullptr, QStringLiteral("Warning"),
                                       QStringLiteral("Не могу загрузить настройки!\r\nИспользую настройки по умолчанию."),
                                       platform::MsgIcon::Warning);
    }
    Table1.open();
}

void TZvonbukForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    // Closing the main window ends the application, whatever other windows are open.
    if (auto *app = platform::Application::instance())
        app->terminate();
}

void TZvonbukForm::FormClose()
{
    try {
        // The user's configuration folder is made at the first close.
        if (m_settingsInUserFolder)
            QDir().mkpath(platform::extractFilePath(IniFileName));
        SaveSettings(IniFileName);
    } catch (...) {
        platform::MessageService::show(this, QStringLiteral("Warning"), QStringLiteral("Не могу сохранить настройки!"),
                                       platform::MsgIcon::Warning);
    }
}

void TZvonbukForm::LoadSettings(const QString &path)
{
    const platform::IniFile ini(path);
    Table1.setFileName(ini.readString(QStringLiteral("Data"), QStringLiteral("TableName"), QString()).toStdString());
    ui->mmOptions_InstantSearch->setChecked(ini.readBool(QStringLiteral("Options"), QStringLiteral("InstantSearch"), false));
    platform::ActivateKeyboardLayout(
        quint32(ini.readInteger(QStringLiteral("Keyboard"), QStringLiteral("Layout"), RussianLayout)), 0);
}

void TZvonbukForm::SaveSettings(const QString &path)
{
    platform::IniFile ini(path);
    ini.writeBool(QStringLiteral("Options"), QStringLiteral("InstantSearch"), ui->mmOptions_InstantSearch->isChecked());
    ini.writeInteger(QStringLiteral("Keyboard"), QStringLiteral("Layout"), qint32(platform::GetKeyboardLayout(0)));
}

void TZvonbukForm::mmFile_ExitClick()
{
    if (auto *app = platform::Application::instance())
        app->terminate();
}

void TZvonbukForm::mmHelp_ContentsClick()
{
    if (auto *app = platform::Application::instance())
        app->helpCommand(platform::HELP_FINDER, 0);
}
