#pragma once

// The main window of the directory: the search panel with its seven search
// fields, the grid over the directory data set, the status line and the menu.
// Its behaviour lives in the handlers below, grouped by job over several
// source files: telefon.cpp (life cycle, settings, exit, help),
// telefon_search.cpp (the search), telefon_keys.cpp (search-field keys and
// instant search), telefon_modes.cpp (view and edit modes), telefon_print.cpp
// (the print command).

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QCloseEvent;

namespace engine { class DataSet; }
namespace platform { class DataSource; class DBGrid; class Edit; class ClickLabel; }
namespace Ui { class TZvonbukForm; }

class TZvonbukForm : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window from its layout, binds the handlers and runs
    // FormCreate. A failure inside FormCreate (opening Table1) goes to the
    // application's default error handler and the window is built all the same.
    explicit TZvonbukForm(QWidget *parent = nullptr);
    ~TZvonbukForm() override;

    // The window's components, under the names of its layout.
    platform::DataSource *DataSource1 = nullptr;
    platform::DBGrid *DBGrid1 = nullptr;
    QFrame *Panel1 = nullptr;
    platform::Edit *Edit1_Famili = nullptr;
    platform::Edit *Edit2_Initsi = nullptr;
    platform::Edit *Edit3_Street = nullptr;
    platform::Edit *Edit4_Home = nullptr;
    platform::Edit *Edit5_Room = nullptr;
    platform::Edit *Edit6_Tele = nullptr;
    platform::Edit *Edit7_Prim = nullptr;
    platform::ClickLabel *Label1 = nullptr;
    QFrame *ControlBar1 = nullptr;
    QLabel *Label2 = nullptr;
    engine::DataSet *Table1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *mmFile = nullptr;
    QAction *mmFile_Preview = nullptr;
    QAction *N4 = nullptr;
    QAction *mmFile_Exit = nullptr;
    QMenu *mmView = nullptr;
    QMenu *mmView_Mode = nullptr;
    QAction *mmView_Mode_View = nullptr;
    QAction *mmView_Mode_Edit = nullptr;
    QMenu *mmOptions = nullptr;
    QAction *mmOptions_InstantSearch = nullptr;
    QMenu *mmHelp = nullptr;
    QAction *mmHelp_Contents = nullptr;

    // The seven search fields in tab order.
    platform::Edit *searchField(int tabOrder) const;

    // Handlers, bound to their events by bindEvents().
    void FormCreate();
    void FormClose();
    void Label1Click();
    void Edit1_FamiliExit(platform::Edit *sender);
    void Edit1_FamiliKeyDown(platform::Edit *sender, quint16 &key, Qt::KeyboardModifiers shift);
    void Edit1_FamiliKeyPress(platform::Edit *sender, QChar &key);
    void Edit1_FamiliKeyUp(platform::Edit *sender, quint16 &key, Qt::KeyboardModifiers shift);
    void mmFile_PreviewClick();
    void mmFile_ExitClick();
    void mmView_Mode_ViewClick();
    void mmView_Mode_EditClick();
    void mmOptions_InstantSearchClick();
    void mmHelp_ContentsClick();

    // Where the settings are written when the window closes: beside the
    // program, or in the user's configuration folder for an installed copy.
    const QString &iniFileName() const { return IniFileName; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void bindEvents();
    void DoSearch();
    void SelectNextEdit(platform::Edit *field);
    void SelectPrevEdit(platform::Edit *field);
    void LoadSettings(const QString &path);
    void SaveSettings(const QString &path);

    std::unique_ptr<Ui::TZvonbukForm> ui;
    std::unique_ptr<engine::DataSet> m_table1;
    QString IniFileName;
    // Whether the settings live in the user's configuration folder instead
    // of beside the program.
    bool m_settingsInUserFolder = false;
};

// The one main window, set by the program block.
extern TZvonbukForm *ZvonbukForm;
