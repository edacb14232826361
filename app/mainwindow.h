#pragma once

#include "xstoredfile.h"

#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <functional>
#include <memory>

class ApplicationData;
class JournalFile;
class QSettings;
class QTimer;
class XAutoSave;
class XServer;
class XServerSettings;
class XServerWidget;
class XStoredFileWriter;
class XModulesTabWidget;
class XWidgetGroup;
class XWidgetStandart;

namespace Ui {
class MainWindow;
}

// The program's spine: builds every program-wide object in a fixed order and
// loads all stored state; the destructor saves all of it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(ApplicationData* applicationData, QWidget* parent = nullptr);
    ~MainWindow() override;

signals:
    void allLoaded();

public slots:
    void trayIconClicked(QSystemTrayIcon::ActivationReason reason);
    void addModuleClicked();
    void addModule(QString name);
    void moduleNormalDestroyed(QString name);
    void xWidgetGroupMake();
    void xWidgetGroupAdd();
    void xWidgetGroupDelete(XWidgetGroup* group);
    QString makeNewWidgetDialog();
    void xWidgetStandartMake();
    void xWidgetStandartAdd();
    void xWidgetStandartDelete(XWidgetStandart* xsw);
    void tabCurrentChanged(int index);
    void journalSettingsChanged();
    void on_clearJournal_clicked();
    void journalSectionResized(int logicalIndex, int, int newSize);
    void journalAppended();
    void journalIconUpdated();
    void trayShowMess(QString title, QString msg);

protected:
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Constructor steps, in the order the constructor runs them.
    void loadTranslations();
    void initJournal();
    void initTrayIcon();
    void restoreWindowPlacement();
    void initWidgetsTab();
    void loadStyles();
    void initSerialPort();
    void initWebServer();
    void initModulesTab();
    void loadGroups();
    void loadStandartWidgets();
    void loadUsers();
    void loadModules();
    void initUsersTab();
    void initSettingsTab();

    // Destructor steps, in the order the destructor runs them.
    void saveUsers();
    void saveStandartWidgets();
    // True when the groups in the settings changed.
    bool saveGroups();
    void saveWindowPlacement();
    void postProgramClosed();
    void releaseJournal();
    void deleteModulesTab();
    void deleteSerialPort();
    void saveSettingsFile();
    void saveJournal();
    void removeStaleModuleFiles();
    void printSaveFailures();

    // QSettings holds the values in memory, filled from settings.ini: the
    // stored file itself is written by the one atomic writer only.
    QSettings* openSettings();
    // The stored files whose content changed, while the program runs; handed
    // to the writer, which writes them in its own thread.
    void saveChanges();
    void saveModules();
    // The journal is saved a few seconds after it changed: new entries, fewer
    // kept, cleared, or "Save to file" switched on.
    void journalChanged();
    // A change that no operator input announces: the browsers' user settings.
    void watchUsers();
    void scheduleSave();

    // Temporaries that a kill during an earlier save left beside the stored files.
    void removeSaveLeftovers();
    // Runs the call in the window's thread: at once when called there, queued from another.
    void inWindowThread(const std::function<void()>& call);
    // A stored file that could not be written: a critical journal entry (once
    // while it keeps failing), and a line on standard error at exit unless a
    // later save of it succeeded.
    void reportSaveFailure(const QString& path, const QString& reason);
    // A stored file written without the mode it was to have: a warning entry,
    // once per file.
    void reportModeRefused(const QString& path, uint mode, const QString& reason);
    void forgetMendedFailures();
    // Journal entry for a stored file found damaged at start: one read
    // converted (warning) or one set aside whole (critical), naming the copy.
    void journalFound(const QString& path, XStoredFile::Found found, const QString& kept);
    // Warning entries for the entries under [groups] that were left out, naming
    // the copy of settings.ini kept as it was.
    void journalStrayGroups(const QStringList& noGroup, const QStringList& repeated, const QString& kept);

    void installTranslator(const QString& fileName, const QString& directory);

    ApplicationData* applicationData = nullptr;
    QStringList normallyDestroyedModules;
    QSystemTrayIcon* trayIcon = nullptr;
    XModulesTabWidget* modulesTab = nullptr;
    QSettings* settings = nullptr;
    XServer* webServer = nullptr;
    std::unique_ptr<XServerSettings> serverSettings;
    // The web server's settings box, handed to the settings tab.
    XServerWidget* serverWidget = nullptr;
    int timerId = 0;
    // .sw files that could not be read at start; never removed by the program.
    QStringList m_unreadableWidgetFiles;
    // The message of each file whose last save failed, by its path.
    QMap<QString, QString> m_saveFailures;
    XAutoSave* m_autoSave = nullptr;
    XStoredFileWriter* m_writer = nullptr;
    QTimer* m_journalSave = nullptr;
    // Shared with the writer's jobs, which may run after the window is gone.
    std::shared_ptr<JournalFile> m_journalFile;
    // The journal model's count of added entries at the last save.
    quint64 m_journalSavedUpTo = 0;
    // Entries went otherwise than by new ones pushing out the oldest, or the
    // file was switched on: the next save writes the journal whole.
    bool m_journalWholeDue = false;
    // The files told of already whose mode could not be set.
    QSet<QString> m_modeRefusedFiles;
    // What of the users was last seen, to notice what a browser changed.
    QVariantMap m_usersContent;
    Ui::MainWindow* ui = nullptr;
};
