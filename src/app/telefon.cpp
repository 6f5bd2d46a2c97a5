// The main window's construction, life cycle, settings and the exit and help
// commands.
#include "telefon.h"

#include "Colours.h"
#include "ui_telefon.h"

#include "engine/DataSet.h"
#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/controls/ExceptionGuard.h"
#include "platform/core/Application.h"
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

TZvonbukForm *ZvonbukForm = nullptr;

namespace {

using platform::grid::ColumnFont;
using platform::grid::GridColumn;

// The window text colour is the system's.
using namespace colours;

QColor clWindowText()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

const QString TimesNewRoman = QStringLiteral("Times New Roman");

// The grid's seven columns as the layout declares them.
QList<GridColumn> gridColumns()
{
    struct Row {
        const char *field;
        const char *title;
        Qt::Alignment titleAlign;
        bool titleUnderline;
        bool titleItalic;
        int width;
        Qt::Alignment align;
        QColor color;
        QColor fontColor;
        bool italic;
    };
    const Row rows[] = {
        {"Nsa_famili", "Фамилия", Qt::AlignHCenter, true, false, 131, {}, clPurple, clYellow, false},
        {"Nsa_initsi", "И.О.", Qt::AlignHCenter, true, false, 37, Qt::AlignHCenter, clPurple, clYellow, false},
        {"Nsa_street", "Улица", Qt::AlignHCenter, true, false, 191, {}, clAqua, clBlack, true},
        {"Nsa_home", "Дом", Qt::AlignHCenter, true, false, 39, Qt::AlignHCenter, clAqua, clWindowText(), true},
        {"Nsa_room", "Квартира", Qt::AlignHCenter, true, false, -1, Qt::AlignHCenter, clAqua, clWindowText(), true},
        {"Nsa_tele", "Телефон", Qt::AlignHCenter, true, false, -1, Qt::AlignHCenter, clGreen, clWhite, false},
        {"Nsa_prim", "Примеч.", Qt::AlignLeft, false, true, 65, {}, clBlue, clAqua, false},
    };
    QList<GridColumn> columns;
    for (const Row &r : rows) {
        GridColumn c;
        c.fieldName = QString::fromUtf8(r.field);
        c.title = QString::fromUtf8(r.title);
        c.titleAlignment = r.titleAlign;
        c.titleColor = clBlack;
        c.titleFont = ColumnFont{TimesNewRoman, 15, clWhite, true, r.titleItalic, r.titleUnderline};
        c.width = r.width;
        c.alignment = r.align;
        c.color = r.color;
        c.font = ColumnFont{TimesNewRoman, 13, r.fontColor, true, r.italic, false};
        columns.append(c);
    }
    return columns;
}

const QString SettingsFileName = QStringLiteral("ABONIX.INI");
constexpr qint32 RussianLayout = 68748313; // 0x04190419

} // namespace

TZvonbukForm::TZvonbukForm(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TZvonbukForm>())
    , m_table1(std::make_unique<engine::DataSet>("Table1"))
{
    ui->setupUi(this);
    DBGrid1 = ui->DBGrid1;
    Panel1 = ui->Panel1;
    Edit1_Famili = ui->Edit1_Famili;
    Edit2_Initsi = ui->Edit2_Initsi;
    Edit3_Street = ui->Edit3_Street;
    Edit4_Home = ui->Edit4_Home;
    Edit5_Room = ui->Edit5_Room;
    Edit6_Tele = ui->Edit6_Tele;
    Edit7_Prim = ui->Edit7_Prim;
    Label1 = ui->Label1;
    ControlBar1 = ui->ControlBar1;
    Label2 = ui->Label2;
    MainMenu1 = ui->MainMenu1;
    mmFile = ui->mmFile;
    mmFile_Preview = ui->mmFile_Preview;
    N4 = ui->N4;
    mmFile_Exit = ui->mmFile_Exit;
    mmView = ui->mmView;
    mmView_Mode = ui->mmView_Mode;
    mmView_Mode_View = ui->mmView_Mode_View;
    mmView_Mode_Edit = ui->mmView_Mode_Edit;
    mmOptions = ui->mmOptions;
    mmOptions_InstantSearch = ui->mmOptions_InstantSearch;
    mmHelp = ui->mmHelp;
    mmHelp_Contents = ui->mmHelp_Contents;

    // The data components: the data set is closed, with the layout's
    // design-time file name, which the settings always replace.
    Table1 = m_table1.get();
    Table1->setFileName("abonix.cds");
    DataSource1 = new platform::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(Table1);
    DataSource1->setAutoEdit(false);

    DBGrid1->setColumns(gridColumns());
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setOptions(platform::grid::ViewModeOptions);
    QPalette gridPalette = DBGrid1->palette();
    gridPalette.setColor(QPalette::Base, gridPalette.color(QPalette::Button));
    DBGrid1->setPalette(gridPalette);

    for (int i = 0; i < 7; ++i) {
        platform::Edit *field = searchField(i);
        field->setUpperCase(true);
        field->setTabOrder(i);
    }
    // The two mode items draw as radio items of one group.
    auto *modes = new QActionGroup(this);
    modes->addAction(mmView_Mode_View);
    modes->addAction(mmView_Mode_Edit);

    setWindowIcon(QIcon(QStringLiteral(":/icons/window.xpm")));

    // A fixed border: the client area is 639 x 507 below the menu, no resizing
    // and no maximize command.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    centralWidget()->setFixedSize(639, 507);
    setFixedSize(639, 507 + MainMenu1->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The first activation puts the focus into the first search field.
    Edit1_Famili->setFocus(Qt::OtherFocusReason);

    bindEvents();
    platform::guarded([this] { FormCreate(); });
}

TZvonbukForm::~TZvonbukForm()
{
    // The grid lets go of Table1 before the data set goes.
    DataSource1->setDataSet(nullptr);
}

platform::Edit *TZvonbukForm::searchField(int tabOrder) const
{
    platform::Edit *const fields[] = {Edit1_Famili, Edit2_Initsi, Edit3_Street, Edit4_Home,
                                      Edit5_Room, Edit6_Tele, Edit7_Prim};
    return tabOrder >= 0 && tabOrder < 7 ? fields[tabOrder] : nullptr;
}

// Binds every handler to its event, as the layout names them.
void TZvonbukForm::bindEvents()
{
    for (int i = 0; i < 7; ++i) {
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
    connect(Label1, &platform::ClickLabel::clicked, this, [this] { platform::guarded([this] { Label1Click(); }); });

    const auto bind = [this](QAction *item, void (TZvonbukForm::*handler)()) {
        connect(item, &QAction::triggered, this, [this, handler] { platform::guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(mmFile_Preview, &TZvonbukForm::mmFile_PreviewClick);
    bind(mmFile_Exit, &TZvonbukForm::mmFile_ExitClick);
    bind(mmView_Mode_View, &TZvonbukForm::mmView_Mode_ViewClick);
    bind(mmView_Mode_Edit, &TZvonbukForm::mmView_Mode_EditClick);
    bind(mmHelp_Contents, &TZvonbukForm::mmHelp_ContentsClick);
    // A check item toggles itself before its click is reported; the handler
    // sets the mark itself, so the toolkit's own toggle is taken back first.
    connect(mmOptions_InstantSearch, &QAction::triggered, this, [this] {
        mmOptions_InstantSearch->setChecked(!mmOptions_InstantSearch->isChecked());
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
    Table1->open();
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
    Table1->setFileName(ini.readString(QStringLiteral("Data"), QStringLiteral("TableName"), QString()).toStdString());
    mmOptions_InstantSearch->setChecked(ini.readBool(QStringLiteral("Options"), QStringLiteral("InstantSearch"), false));
    platform::ActivateKeyboardLayout(
        quint32(ini.readInteger(QStringLiteral("Keyboard"), QStringLiteral("Layout"), RussianLayout)), 0);
}

void TZvonbukForm::SaveSettings(const QString &path)
{
    platform::IniFile ini(path);
    ini.writeBool(QStringLiteral("Options"), QStringLiteral("InstantSearch"), mmOptions_InstantSearch->isChecked());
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
