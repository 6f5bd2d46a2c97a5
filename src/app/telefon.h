#pragma once

// The main window of the directory: the search panel with its seven search
// fields, the grid over the directory data set, the status line and the menu.
// Its behaviour lives in the handlers below, grouped by job over several
// source files: telefon.cpp (life cycle, settings, exit, help),
// telefon_search.cpp (the search), telefon_keys.cpp (search-field keys and
// instant search), telefon_modes.cpp (view and edit modes), telefon_print.cpp
// (the print command). Its components keep the names of its layout as their
// objectNames and stay private to it.

#include <QList>
#include <QMainWindow>
#include <QString>

#include <memory>

class QCloseEvent;
class ReportPreview;

namespace engine { class DataSet; }
namespace platform { class DataSource; class Edit; }
namespace Ui { class TZvonbukForm; }

class TZvonbukForm : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window from its layout over `directory` (Table1), which
    // must outlive the window, binds the handlers and runs FormCreate. A
    // failure inside FormCreate (opening Table1) goes to the application's
    // default error handler and the window is built all the same.
    explicit TZvonbukForm(engine::DataSet &directory, QWidget *parent = nullptr);
    ~TZvonbukForm() override;

    // The report the print command previews; none by default.
    void setReportPreview(ReportPreview *report) { m_report = report; }

    // Where the settings are written when the window closes: beside the
    // program, or in the user's configuration folder for an installed copy.
    const QString &iniFileName() const { return IniFileName; }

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

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void bindEvents();
    // The search field in tab order `index`, the row of that index in the
    // table of the directory's fields.
    platform::Edit *searchField(int index) const;
    // The directory field a search field searches, -1 for another control.
    int fieldOf(const platform::Edit *field) const;
    void setModeHelpContexts(int context);
    void setModeColumnColours(bool editMode);
    void DoSearch();
    void SelectNextEdit(platform::Edit *field);
    void SelectPrevEdit(platform::Edit *field);
    void LoadSettings(const QString &path);
    void SaveSettings(const QString &path);

    std::unique_ptr<Ui::TZvonbukForm> ui;
    engine::DataSet &Table1;
    platform::DataSource *DataSource1 = nullptr; // a child of the window
    QList<platform::Edit *> m_searchFields;       // from ui, in the order of the directory's fields
    ReportPreview *m_report = nullptr;
    QString IniFileName;
    // Whether the settings live in the user's configuration folder instead
    // of beside the program.
    bool m_settingsInUserFolder = false;
};
