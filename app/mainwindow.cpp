#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "appglobals.h"
#include "applicationdata.h"
#include "appsettingswidget.h"
#include "journalexchangeitem.h"
#include "journalfile.h"
#include "journalfilter.h"
#include "journalmodel.h"
#include "useritem.h"
#include "usersfile.h"
#include "userswidget.h"
#include "xautosave.h"
#include "xinputdialog.h"
#include "xmodule.h"
#include "xmodulemakedialog.h"
#include "xmodulesettings.h"
#include "xmodulestabwidget.h"
#include "xserialport.h"
#include "xserver.h"
#include "xserversettings.h"
#include "xstoredfile.h"
#include "xstoredfilewriter.h"
#include "xtablefit.h"
#include "xwidgetgroup.h"
#include "xwidgetgroupsettings.h"
#include "xwidgetidcheck.h"
#include "xwidgetpanel.h"
#include "xwidgetpanelcontextmenu.h"
#include "xwidgetpanelscrollarea.h"
#include "xwidgetsglobals.h"
#include "xwidgetstandart.h"
#include "xwidgetstandartsettings.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QTranslator>
#include <QUrl>

#include <cstdio>

namespace {
const int MAILBOX_TIMER_INTERVAL_MS = 1000;
const int TRAY_MESSAGE_TIMEOUT_MS = 60000;
const int WINDOW_STATE_VERSION = 0;
const int WIDGETS_TAB_INDEX = 0;
const int DEFAULT_JOURNAL_MAX_ROWS = 100;
const int JOURNAL_FILTER_ROW = 2;

const char JOURNAL_GROUP[] = "Journal";
const char JOURNAL_MAX_ROW_KEY[] = "maxRow";
const char JOURNAL_SAVE_TO_FILE_KEY[] = "saveToFile";
const char JOURNAL_AUTO_SCROLL_KEY[] = "autoScroll";
const char JOURNAL_COLUMN_WIDTH_KEY[] = "w";
// A journal row as it usually reads, for the columns' first widths: the
// latest time of a day and a source named like a widget.
const QDateTime TYPICAL_JOURNAL_TIME(QDate(2000, 12, 28), QTime(23, 58, 58, 999));
const char TYPICAL_JOURNAL_SOURCE[] = "Boiler room pump";
const char GROUPS_SETTINGS_GROUP[] = "groups";

const char WIDGET_FILE_FILTER[] = "*.sw";
const char MODULE_FILE_FILTER[] = "*.xmodule";
const char WIDGET_FILE_SUFFIX[] = ".sw";

const char SETTINGS_FILE_NAME[] = "settings.ini";

// The entries under [groups] that give no group of their own.
struct StrayGroupEntries
{
    // No map, or a map without a name: nothing to show or to save it under.
    QStringList noGroup;
    // A group that another entry gives too: saved under one name, only one
    // of them would be kept.
    QStringList repeated;
};

// The groups under [groups], in the order of their keys, each from the first
// entry that gives it.
QList<QVariantMap> groupMaps(const QSettings& settings, StrayGroupEntries* strays = nullptr)
{
    const QString prefix = QLatin1String(GROUPS_SETTINGS_GROUP) + QLatin1Char('/');
    QList<QVariantMap> groups;
    QSet<QString> names;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        if (!key.startsWith(prefix))
            continue;
        const QVariant value = settings.value(key);
        XWidgetGroupSettings record;
        if (value.userType() == QMetaType::QVariantMap)
            record.setMap(value.toMap());
        if (record.name.isEmpty()) {
            if (strays)
                strays->noGroup.append(key.mid(prefix.size()));
        } else if (names.contains(record.name)) {
            if (strays)
                strays->repeated.append(key.mid(prefix.size()));
        } else {
            names.insert(record.name);
            groups.append(value.toMap());
        }
    }
    return groups;
}

// A key as the INI file spells it, read as QSettings reads it.
QString iniKey(const QByteArray& spelt)
{
    QString key = QUrl::fromPercentEncoding(spelt);
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key;
}

// Entries under [groups] that QSettings reads as one key (the same name
// spelt two ways, or written twice), of which it keeps only one.
QStringList groupKeysGivenTwice(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = XStoredFile::withoutByteOrderMark(file.readAll());
    QSet<QString> seen;
    QStringList twice;
    bool inGroups = false;
    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inGroups = iniKey(line.mid(1, line.indexOf(']') - 1).trimmed())
                == QLatin1String(GROUPS_SETTINGS_GROUP);
            continue;
        }
        const int equals = line.indexOf('=');
        if (!inGroups || equals <= 0 || line.startsWith(';'))
            continue;
        const QString key = iniKey(line.left(equals).trimmed());
        if (seen.contains(key) && !twice.contains(key))
            twice.append(key);
        seen.insert(key);
    }
    return twice;
}

QString appDir()
{
    return QCoreApplication::applicationDirPath();
}

QString journalFilePath()
{
    return appDir() + QStringLiteral("/journal");
}

QString journalColumnWidthKey(int column)
{
    return QLatin1String(JOURNAL_COLUMN_WIDTH_KEY) + QString::number(column);
}

QString widgetsDir()
{
    return appDir() + QStringLiteral("/standart_widgets");
}

QFileInfoList widgetFiles()
{
    return QDir(widgetsDir())
        .entryInfoList({ QLatin1String(WIDGET_FILE_FILTER) }, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// The file of a widget is named after its ID. The dialogs refuse IDs that
// cannot be such a file; one that still arrives (from a file name on disk)
// gives an empty result and is never written, so nothing reaches files
// outside the folder.
QString widgetFilePath(const QString& id)
{
    if (!XWidgetIdCheck::isUsable(id))
        return QString();
    return widgetsDir() + QLatin1Char('/') + id + QLatin1String(WIDGET_FILE_SUFFIX);
}

QString modulesDir()
{
    return appDir() + QStringLiteral("/modules");
}

QFileInfoList moduleFiles()
{
    return QDir(modulesDir())
        .entryInfoList({ QLatin1String(MODULE_FILE_FILTER) }, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString usersFilePath()
{
    return appDir() + QStringLiteral("/users");
}

QString settingsFilePath()
{
    return appDir() + QLatin1Char('/') + QLatin1String(SETTINGS_FILE_NAME);
}

// A path that can never be a file, as /dev/null is no folder: QSettings keeps
// the values in memory, and each of its own saves fails without a write
// anywhere. So the program's settings need no working copy on any disk (the
// system's temporary folder full does not matter), and settings.ini is
// written by the one atomic writer alone. One path per object: QSettings
// shares what it holds among the objects of one path.
QString inMemorySettingsPath()
{
    static QAtomicInt counter;
    return QStringLiteral("/dev/null/settings-%1.ini").arg(counter.fetchAndAddRelaxed(1));
}
}

MainWindow::MainWindow(ApplicationData* applicationData, QWidget* parent)
    : QMainWindow(parent)
    , applicationData(applicationData)
    , ui(new Ui::MainWindow)
{
    // Saves made while the program runs are written by the writer's thread,
    // which tells of its failures there.
    XStoredFile::setFailureHandler([this](const QString& path, const QString& reason) {
        inWindowThread([this, path, reason] { reportSaveFailure(path, reason); });
    });
    XStoredFile::setModeRefusedHandler([this](const QString& path, uint mode, const QString& reason) {
        inWindowThread([this, path, mode, reason] { reportModeRefused(path, mode, reason); });
    });
    m_writer = new XStoredFileWriter(this);
    connect(m_writer, &XStoredFileWriter::caughtUp, this, &MainWindow::forgetMendedFailures);
    removeSaveLeftovers();
    // Before a save can write the damage back as if it were good.
    const QString keptSettings = XStoredFile::keepUnreadableIni(settingsFilePath());
    settings = openSettings();
    StrayGroupEntries strayGroups;
    groupMaps(*settings, &strayGroups);
    strayGroups.repeated += groupKeysGivenTwice(settingsFilePath());
    strayGroups.repeated.removeDuplicates();
    const bool groupsLeftOut = !strayGroups.noGroup.isEmpty() || !strayGroups.repeated.isEmpty();
    const QString settingsCopy = groupsLeftOut ? XStoredFile::keepCopy(settingsFilePath()) : QString();
    loadTranslations();
    // Made before the language was known, the window would hand the old
    // locale on to everything inside it.
    setLocale(QLocale());
    ui->setupUi(this);
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" V")
        + QCoreApplication::applicationVersion());
    setWindowIcon(applicationData->windowIcon());
    initJournal();
    if (!keptSettings.isEmpty()) {
        XMainJournalItem->add(
            tr("The settings file could not be read and is kept as %1; the defaults are used")
                .arg(QFileInfo(keptSettings).fileName()),
            JournalItem::ITEM_LEVEL_CRITICAL);
    }
    journalStrayGroups(strayGroups.noGroup, strayGroups.repeated, settingsCopy);
    initTrayIcon();
    restoreWindowPlacement();
    initWidgetsTab();
    if (settings->value(QStringLiteral("useStyles"), true).toBool())
        loadStyles();
    initSerialPort();
    initWebServer();
    initModulesTab();
    loadGroups();
    loadStandartWidgets();
    loadUsers();
    loadModules();
    initUsersTab();
    initSettingsTab();
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::tabCurrentChanged);
    timerId = startTimer(MAILBOX_TIMER_INTERVAL_MS, Qt::VeryCoarseTimer);
    // What loading did is no change; what the widgets and modules do from here on is.
    m_usersContent = UsersFile::editableContent(XUsersList);
    m_autoSave = new XAutoSave(settings, this);
    connect(m_autoSave, &XAutoSave::saveDue, this, &MainWindow::saveChanges);
    // The journal keeps what the start posted, and every entry from here on,
    // within seconds. It has a delay of its own: entries alone, which modules
    // post with nobody at the panel, cost a save of the journal, not of every
    // widget and module.
    m_journalSave = new QTimer(this);
    m_journalSave->setSingleShot(true);
    m_journalSave->setInterval(XAutoSave::SAVE_DELAY_MS);
    connect(m_journalSave, &QTimer::timeout, this, &MainWindow::saveJournal);
    connect(XJournalModel, &JournalModel::appended, this, &MainWindow::journalChanged);
    journalChanged();
    emit allLoaded();
}

MainWindow::~MainWindow()
{
    // Everything is saved below; nothing may start a save of its own meanwhile.
    delete m_autoSave;
    m_autoSave = nullptr;
    // What the running program handed over is written first; from here on
    // every save is written at once, in this thread.
    m_writer->finish();
    // Failures the writer told of that have not come in yet.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    saveUsers();
    saveStandartWidgets();
    saveGroups();
    saveWindowPlacement();
    postProgramClosed();
    releaseJournal();
    // The modules' clean-up may still need the serial port and the panel.
    deleteModulesTab();
    deleteSerialPort();
    // Before the journal, so that a failure to save the settings is in it.
    saveSettingsFile();
    // After the modules, so that what they journal on their way out is kept;
    // whole, so that nothing is left beside it.
    m_journalWholeDue = true;
    saveJournal();
    removeStaleModuleFiles();
    printSaveFailures();
    delete ui;
}

QSettings* MainWindow::openSettings()
{
    auto* working = new QSettings(inMemorySettingsPath(), QSettings::IniFormat, this);
    // Values, not bytes: nothing needs to be written for the program to have them.
    const QSettings stored(settingsFilePath(), QSettings::IniFormat);
    const QStringList keys = stored.allKeys();
    for (const QString& key : keys)
        working->setValue(key, stored.value(key));
    // What was read is no change to be saved.
    working->sync();
    QCoreApplication::removePostedEvents(working, QEvent::UpdateRequest);
    return working;
}

void MainWindow::scheduleSave()
{
    if (m_autoSave)
        m_autoSave->changed();
}

void MainWindow::saveChanges()
{
    m_writer->writeJsonObject(usersFilePath(), UsersFile::mapFromUsers(XUsersList), UsersFile::permissions());
    m_usersContent = UsersFile::editableContent(XUsersList);
    saveStandartWidgets();
    saveModules();
    const bool groupsChanged = saveGroups();
    // Both asked: the flag is taken either way.
    if (m_autoSave->takeSettingsChanged() || groupsChanged)
        saveSettingsFile();
}

void MainWindow::journalChanged()
{
    // Later entries ride along with the first one's save.
    if (m_journalSave && !m_journalSave->isActive())
        m_journalSave->start();
}

void MainWindow::watchUsers()
{
    const QVariantMap content = UsersFile::editableContent(XUsersList);
    if (content == m_usersContent)
        return;
    m_usersContent = content;
    scheduleSave();
}

void MainWindow::saveModules()
{
    for (XModule* module : qAsConst(XModulesList))
        module->save(m_writer);
}

void MainWindow::removeSaveLeftovers()
{
    XStoredFile::removeSaveLeftovers(appDir(), QStringLiteral("users"));
    XStoredFile::removeSaveLeftovers(appDir(), QStringLiteral("journal"));
    XStoredFile::removeSaveLeftovers(appDir(), QStringLiteral("settings.ini"));
    XStoredFile::removeSaveLeftovers(widgetsDir(), QLatin1String(WIDGET_FILE_FILTER));
    XStoredFile::removeSaveLeftovers(modulesDir(), QLatin1String(MODULE_FILE_FILTER));
}

void MainWindow::inWindowThread(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
}

void MainWindow::reportSaveFailure(const QString& path, const QString& reason)
{
    const QString message = tr("Could not save %1: %2").arg(QDir::toNativeSeparators(path), reason);
    // A file that cannot be saved fails again at every save: one entry until it is mended.
    const bool known = m_saveFailures.contains(path);
    m_saveFailures.insert(path, message);
    if (!known && XMainJournalItem)
        XMainJournalItem->add(message, JournalItem::ITEM_LEVEL_CRITICAL);
}

void MainWindow::reportModeRefused(const QString& path, uint mode, const QString& reason)
{
    if (m_modeRefusedFiles.contains(path) || !XMainJournalItem)
        return;
    m_modeRefusedFiles.insert(path);
    const QString file = QDir::toNativeSeparators(path);
    const QString modeText = QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'));
    // The users file and its kept copies are the owner's alone.
    const bool holdsPasswords
        = path == usersFilePath() || path.startsWith(usersFilePath() + QLatin1Char('.'));
    const QString text = holdsPasswords
        ? tr("%1 was saved, but its file system did not let it have the mode %2 (%3): its passwords may be "
             "readable by other local users")
              .arg(file, modeText, reason)
        : tr("%1 was saved, but its file system did not let it have the mode %2 (%3)").arg(file, modeText, reason);
    XMainJournalItem->add(text, JournalItem::ITEM_LEVEL_WARNING);
}

void MainWindow::forgetMendedFailures()
{
    for (auto it = m_saveFailures.begin(); it != m_saveFailures.end();) {
        if (XStoredFile::hasFailed(it.key()))
            ++it;
        else
            it = m_saveFailures.erase(it);
    }
}

void MainWindow::journalFound(const QString& path, XStoredFile::Found found, const QString& kept)
{
    if (!XMainJournalItem)
        return;
    const QString file = QDir::toNativeSeparators(path);
    const QString copy = QFileInfo(kept).fileName();
    switch (found) {
    case XStoredFile::Found::Converted:
        if (kept.isEmpty()) {
            XMainJournalItem->add(tr("%1 holds values of the wrong type; they were read converted, but the "
                                     "file as it was could not be kept")
                                      .arg(file),
                JournalItem::ITEM_LEVEL_WARNING);
        } else {
            XMainJournalItem->add(tr("%1 holds values of the wrong type; they were read converted and the "
                                     "file as it was is kept as %2")
                                      .arg(file, copy),
                JournalItem::ITEM_LEVEL_WARNING);
        }
        break;
    case XStoredFile::Found::RepeatedMember:
        if (kept.isEmpty()) {
            XMainJournalItem->add(tr("%1 gives a member twice; only the last of them was read, but the file as "
                                     "it was could not be kept")
                                      .arg(file),
                JournalItem::ITEM_LEVEL_WARNING);
        } else {
            XMainJournalItem->add(tr("%1 gives a member twice; only the last of them was read, and the file as "
                                     "it was is kept as %2")
                                      .arg(file, copy),
                JournalItem::ITEM_LEVEL_WARNING);
        }
        break;
    case XStoredFile::Found::Unreadable:
        if (kept.isEmpty()) {
            XMainJournalItem->add(tr("%1 could not be read and could not be set aside").arg(file),
                JournalItem::ITEM_LEVEL_CRITICAL);
        } else {
            XMainJournalItem->add(tr("%1 could not be read and is kept as %2").arg(file, copy),
                JournalItem::ITEM_LEVEL_CRITICAL);
        }
        break;
    case XStoredFile::Found::Missing:
    case XStoredFile::Found::WellTyped:
        break;
    }
}

void MainWindow::journalStrayGroups(
    const QStringList& noGroup, const QStringList& repeated, const QString& kept)
{
    const QString file = QDir::toNativeSeparators(settingsFilePath());
    const QString copy = QFileInfo(kept).fileName();
    const auto warn = [&](const QStringList& entries, const QString& uncopied, const QString& copied) {
        if (entries.isEmpty())
            return;
        const QString groups = entries.join(QStringLiteral(", "));
        XMainJournalItem->add(kept.isEmpty() ? uncopied.arg(file, groups) : copied.arg(file, groups, copy),
            JournalItem::ITEM_LEVEL_WARNING);
    };
    warn(noGroup,
        tr("%1: the entries %2 under [groups] hold no group and are left out; the file as it was could not "
           "be kept"),
        tr("%1: the entries %2 under [groups] hold no group and are left out; the file as it was is kept as "
           "%3"));
    warn(repeated,
        tr("%1: the entries %2 under [groups] give a group that another entry gives too; only one of them is "
           "read, and the file as it was could not be kept"),
        tr("%1: the entries %2 under [groups] give a group that another entry gives too; only one of them is "
           "read, and the file as it was is kept as %3"));
}

void MainWindow::printSaveFailures()
{
    XStoredFile::setFailureHandler(nullptr);
    XStoredFile::setModeRefusedHandler(nullptr);
    forgetMendedFailures();
    for (const QString& message : qAsConst(m_saveFailures)) {
        std::fputs(message.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

void MainWindow::installTranslator(const QString& fileName, const QString& directory)
{
    auto* translator = new QTranslator(this);
    if (translator->load(fileName, directory) && !translator->isEmpty())
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void MainWindow::loadTranslations()
{
    XLanguage = settings->value(QStringLiteral("language")).toString();
    if (XLanguage.isEmpty())
        XLanguage = QLocale::system().name();
    // Dates and numbers speak the language of the texts, in the journal and
    // in Qt's own dialogs alike.
    QLocale::setDefault(QLocale(XLanguage));

    const QString lngDir = appDir() + QStringLiteral("/lng");
    installTranslator(XLanguage, lngDir);
    installTranslator(QStringLiteral("qt_") + XLanguage, lngDir);
    installTranslator(QStringLiteral("qtbase_") + XLanguage, lngDir);

    // Component libraries ship their translations in "<library>Lng" folders.
    const QDir componentsDir(appDir() + QStringLiteral("/widgets_components_lib"));
    const QStringList lngFolders = componentsDir.entryList(
        { QStringLiteral("*Lng") }, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : lngFolders)
        installTranslator(XLanguage, componentsDir.filePath(folder));
}

void MainWindow::initJournal()
{
    settings->beginGroup(QLatin1String(JOURNAL_GROUP));
    ui->journalMaxRow->setValue(
        settings->value(QLatin1String(JOURNAL_MAX_ROW_KEY), DEFAULT_JOURNAL_MAX_ROWS).toInt());
    ui->saveJournalToFile->setChecked(
        settings->value(QLatin1String(JOURNAL_SAVE_TO_FILE_KEY), true).toBool());
    ui->journalAutoScroll->setChecked(settings->value(QLatin1String(JOURNAL_AUTO_SCROLL_KEY), true).toBool());

    auto* model = new JournalModel(ui->journalMaxRow->value());
    auto* mainItem = new JournalExchangeItem(QString());
    XJournalModel = model;
    XMainJournalItem = mainItem;
    // The model outlives the window (deleteLater) and frees the channel itself;
    // the globals must not point at either once they are gone.
    connect(model, &QObject::destroyed, [model] {
        if (XJournalModel == model)
            XJournalModel = nullptr;
    });
    connect(mainItem, &QObject::destroyed, [mainItem] {
        if (XMainJournalItem == mainItem)
            XMainJournalItem = nullptr;
    });
    model->addSource(mainItem);

    ui->journalTableView->setModel(model);
    QHeaderView* header = ui->journalTableView->horizontalHeader();
    header->setStretchLastSection(true);
    ui->gridLayout->addWidget(model->filter(), JOURNAL_FILTER_ROW, 0);

    // Until the operator sets them, the columns fit their titles and a typical row.
    QTableView* view = ui->journalTableView;
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(view->itemDelegate());
    const QString typicalTime = delegate ? delegate->displayText(TYPICAL_JOURNAL_TIME, view->locale())
                                         : view->locale().toString(TYPICAL_JOURNAL_TIME, QLocale::ShortFormat);
    const QList<int> typicalRow { XTableFit::cellTextWidth(view, typicalTime),
        XTableFit::cellTextWidth(view, QLatin1String(TYPICAL_JOURNAL_SOURCE)) };
    for (int column = 0; column < model->columnCount() - 1; ++column) {
        const int width = settings
                              ->value(journalColumnWidthKey(column),
                                  std::max(view->columnWidth(column),
                                      XTableFit::neededColumnWidth(view, column, typicalRow)))
                              .toInt();
        view->setColumnWidth(column, width);
    }
    connect(header, &QHeaderView::sectionResized, this, &MainWindow::journalSectionResized);

    auto* toExcelButton = new QPushButton(tr("To Excel"), ui->tab_Journal);
    ui->journalSettingsLay->addWidget(toExcelButton);
    connect(toExcelButton, &QPushButton::clicked, model, &JournalModel::toExcel);
    settings->endGroup();

    connect(model, &JournalModel::appended, this, &MainWindow::journalAppended);
    connect(model, &JournalModel::iconUpdated, this, &MainWindow::journalIconUpdated);
    connect(ui->journalMaxRow, &QSpinBox::editingFinished, this, &MainWindow::journalSettingsChanged);
    connect(ui->saveJournalToFile, &QCheckBox::toggled, this, &MainWindow::journalSettingsChanged);
    connect(ui->journalAutoScroll, &QCheckBox::toggled, this, &MainWindow::journalSettingsChanged);

    // Shown, the view may have another size than when it last scrolled.
    ui->journalTableView->installEventFilter(this);

    m_journalFile = std::make_shared<JournalFile>(journalFilePath());
    XStoredFile::Found found = XStoredFile::Found::Missing;
    QString kept;
    if (ui->saveJournalToFile->isChecked()) {
        QVariantMap stored;
        found = m_journalFile->read(&stored, &kept);
        model->setMap(stored);
        model->addNew(QString(), tr("Program started"));
    }
    model->resetErrors();
    // After the reset: a file set aside keeps the error mark up.
    journalFound(journalFilePath(), found, kept);
}

void MainWindow::initTrayIcon()
{
    trayIcon = new QSystemTrayIcon(applicationData->trayIcon(), this);
    trayIcon->setVisible(true);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayIconClicked);

    auto* trayMenu = new QMenu(QStringLiteral("menu"), this);
    QAction* exitAction = trayMenu->addAction(tr("Exit"));
    connect(exitAction, &QAction::triggered, qApp, &QCoreApplication::quit);
    trayIcon->setContextMenu(trayMenu);
}

void MainWindow::restoreWindowPlacement()
{
    settings->beginGroup(QStringLiteral("window"));
    restoreGeometry(settings->value(QStringLiteral("geometry")).toByteArray());
    restoreState(settings->value(QStringLiteral("windowState")).toByteArray(), WINDOW_STATE_VERSION);
    settings->endGroup();
}

void MainWindow::initWidgetsTab()
{
    auto* scrollArea = new XWidgetPanelScrollArea;
    ui->tabWidget->insertTab(WIDGETS_TAB_INDEX, scrollArea, tr("Widgets"));
    auto* panel = new XWidgetPanel(settings, scrollArea);
    XWidgetsPanel = panel;
    // Nothing may reach a panel that died with its window through the
    // program-wide pointer.
    connect(panel, &QObject::destroyed, [panel] {
        if (XWidgetsPanel == panel)
            XWidgetsPanel = nullptr;
    });
    connect(
        panel->contextMenu, &XWidgetPanelContextMenu::makeGroupClicked, this, &MainWindow::xWidgetGroupMake);
    connect(panel->contextMenu, &XWidgetPanelContextMenu::makeStandartWidgetClicked, this,
        &MainWindow::xWidgetStandartMake);
    ui->tabWidget->setCurrentIndex(WIDGETS_TAB_INDEX);
}

void MainWindow::loadStyles()
{
    QFile file(appDir() + QStringLiteral("/styles.css"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    file.close();
    const int firstZero = bytes.indexOf('\0');
    if (firstZero >= 0)
        bytes.truncate(firstZero);
    qApp->setStyleSheet(QString::fromUtf8(bytes));
}

void MainWindow::initSerialPort()
{
    XSerialPortCommon = new XSerialPort(settings);
    settings->beginGroup(QStringLiteral("serialPort"));
    if (settings->value(QStringLiteral("available"), false).toBool())
        XSerialPortCommon->serialPortSetAvailable(settings->value(QStringLiteral("portName")).toString(), true);
    settings->endGroup();
}

void MainWindow::initWebServer()
{
    serverSettings = std::make_unique<XServerSettings>(settings);
    webServer = new XServer(serverSettings.get(), this);
    connect(webServer, &XServer::journalEntry, this, [](const QString& text, JournalItem::ITEM_LEVEL_t level) {
        if (XMainJournalItem)
            XMainJournalItem->add(text, level);
    });
    serverWidget = webServer->widget();
}

void MainWindow::initModulesTab()
{
    modulesTab = new XModulesTabWidget;
    ui->tabWidget->addTab(modulesTab, tr("Modules"));
    connect(modulesTab, &XModulesTabWidget::addModuleCliked, this, &MainWindow::addModuleClicked);
}

void MainWindow::loadGroups()
{
    // Records left by a main window made earlier in this process: its groups
    // died with it.
    qDeleteAll(XWidgetGroupSettingsList);
    XWidgetGroupSettingsList.clear();

    // An entry that gives no group of its own costs only itself; the start-up check told of it.
    const QList<QVariantMap> groups = groupMaps(*settings);
    for (const QVariantMap& group : groups) {
        auto* record = new XWidgetGroupSettings;
        record->setMap(group);
        XWidgetGroupSettingsList.append(record);
        xWidgetGroupAdd();
        XWidgetsPanel->groups->last()->moveAndResize();
    }
}

void MainWindow::loadStandartWidgets()
{
    const QFileInfoList files = widgetFiles();
    for (const QFileInfo& file : files) {
        QVariantMap map;
        QString kept;
        const XStoredFile::Found found
            = XStoredFile::readJsonObject(file.filePath(), &map, XWidgetStandartSettings::isWellTyped, &kept);
        if (found == XStoredFile::Found::Unreadable) {
            // Nothing replaces it, so it stays in the folder for the operator to mend.
            m_unreadableWidgetFiles.append(file.fileName());
            if (XMainJournalItem) {
                const QString text
                    = tr("%1 could not be read; no widget is made from it and the file is left as "
                         "it is")
                          .arg(QDir::toNativeSeparators(file.filePath()));
                XMainJournalItem->add(text, JournalItem::ITEM_LEVEL_CRITICAL);
            }
            continue;
        }
        if (found == XStoredFile::Found::Missing)
            continue;
        journalFound(file.filePath(), found, kept);
        auto* record = new XWidgetStandartSettings;
        record->setMap(map);
        // The whole name before ".sw": an ID with dots must come back as it was saved.
        record->base.id = file.completeBaseName();
        XWidgetStandartSettingsList.append(record);
        xWidgetStandartAdd();
    }
    for (XWidgetStandart* widget : qAsConst(XWidgetStandartList))
        emit widget->standartWidgetsLoaded();
}

void MainWindow::loadUsers()
{
    XStoredFile::Found found = XStoredFile::Found::Missing;
    QString kept;
    XUsersList.append(UsersFile::read(usersFilePath(), &found, &kept));
    journalFound(usersFilePath(), found, kept);
}

void MainWindow::loadModules()
{
    const QFileInfoList files = moduleFiles();
    for (const QFileInfo& file : files) {
        // The module comes up either way; with its file set aside, on the defaults.
        QVariantMap map;
        QString kept;
        const XStoredFile::Found found
            = XStoredFile::readJsonObject(file.filePath(), &map, XModuleSettings::isWellTyped, &kept);
        if (found == XStoredFile::Found::Unreadable)
            kept = XStoredFile::keepUnreadable(file.filePath());
        journalFound(file.filePath(), found, kept);
        addModule(file.completeBaseName());
    }
    modulesTab->setCurrentIndex(0);
}

void MainWindow::initUsersTab()
{
    ui->tabWidget->addTab(new UsersWidget(&XUsersList), tr("Users"));
}

void MainWindow::initSettingsTab()
{
    auto* settingsTab = new AppSettingsWidget(settings, serverWidget);
    ui->tabWidget->addTab(settingsTab, tr("Settings"));
    connect(settingsTab, &AppSettingsWidget::serialPortSetAvailable, XSerialPortCommon,
        &XSerialPort::serialPortSetAvailable);
}

void MainWindow::saveUsers()
{
    // A failed write leaves the file as it was and is reported; the records
    // go either way. No pointer to a user outlives a web exchange, which runs
    // whole in the GUI thread.
    UsersFile::write(usersFilePath(), XUsersList);
    qDeleteAll(XUsersList);
    XUsersList.clear();
}

void MainWindow::saveStandartWidgets()
{
    // Every widget is written before any file is removed, and nothing is removed
    // after a failed write: a widget whose new file could not be written keeps
    // whatever file it had.
    if (!XWidgetStandartSettingsList.isEmpty())
        QDir().mkpath(widgetsDir());
    // A set: with thousands of widgets a list look-up per file takes seconds.
    QSet<QString> kept;
    XStoredFileWriter::JsonObjects files;
    files.reserve(XWidgetStandartSettingsList.size());
    bool allHandedOver = true;
    for (XWidgetStandartSettings* record : qAsConst(XWidgetStandartSettingsList)) {
        const QString path = widgetFilePath(record->base.id);
        if (path.isEmpty()) {
            XStoredFile::reportFailure(
                record->base.id + QLatin1String(WIDGET_FILE_SUFFIX), XWidgetIdCheck::refusal(record->base.id));
            allHandedOver = false;
            continue;
        }
        files.append({ path, record->getMap() });
        kept.insert(record->base.id + QLatin1String(WIDGET_FILE_SUFFIX));
    }
    m_writer->writeJsonObjects(files);
    if (!allHandedOver)
        return;

    // A file that could not be read at start belongs to no widget we know:
    // it stays for the operator to mend.
    for (const QString& name : qAsConst(m_unreadableWidgetFiles))
        kept.insert(name);
    m_writer->removeOthers(widgetsDir(), QLatin1String(WIDGET_FILE_FILTER), kept);
}

bool MainWindow::saveGroups()
{
    QVariantMap groups;
    for (XWidgetGroupSettings* record : qAsConst(XWidgetGroupSettingsList))
        groups.insert(record->name, record->map());
    QVariantMap stored;
    settings->beginGroup(QLatin1String(GROUPS_SETTINGS_GROUP));
    const QStringList keys = settings->allKeys();
    for (const QString& key : keys)
        stored.insert(key, settings->value(key));
    settings->endGroup();
    // Written only when changed: every write is a change of the settings to be saved.
    if (stored == groups)
        return false;
    settings->remove(QLatin1String(GROUPS_SETTINGS_GROUP));
    settings->beginGroup(QLatin1String(GROUPS_SETTINGS_GROUP));
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        settings->setValue(it.key(), it.value());
    settings->endGroup();
    return true;
}

void MainWindow::deleteSerialPort()
{
    delete XSerialPortCommon;
    XSerialPortCommon = nullptr;
}

void MainWindow::saveWindowPlacement()
{
    settings->beginGroup(QStringLiteral("window"));
    settings->setValue(QStringLiteral("geometry"), saveGeometry());
    settings->setValue(QStringLiteral("windowState"), saveState(WINDOW_STATE_VERSION));
    settings->endGroup();
}

void MainWindow::postProgramClosed()
{
    if (XJournalModel)
        XJournalModel->addNew(QString(), tr("Program closed"));
}

void MainWindow::saveJournal()
{
    if (!XJournalModel || !ui->saveJournalToFile->isChecked())
        return;
    if (m_journalWholeDue || m_journalFile->wantsWhole()) {
        // Up to ten thousand entries: the copy is quick, their map and its
        // JSON are made by the writer.
        m_journalFile->saveWhole(XJournalModel->entries());
        m_journalWholeDue = false;
    } else {
        m_journalFile->add(XJournalModel->entriesAddedSince(m_journalSavedUpTo));
    }
    m_journalSavedUpTo = XJournalModel->addedCount();
    const std::shared_ptr<JournalFile> file = m_journalFile;
    m_writer->writeBy(journalFilePath(), [file] { return file->flush(); });
}

void MainWindow::releaseJournal()
{
    if (!XJournalModel)
        return;
    // Entries posted from here on (the modules go next) are still kept, but the
    // window, half taken down, no longer follows them.
    disconnect(XJournalModel, nullptr, this, nullptr);
    XJournalModel->deleteLater();
}

void MainWindow::deleteModulesTab()
{
    delete modulesTab;
    modulesTab = nullptr;
}

void MainWindow::saveSettingsFile()
{
    m_writer->writeIni(settingsFilePath(), *settings);
}

void MainWindow::removeStaleModuleFiles()
{
    const QFileInfoList files = moduleFiles();
    for (const QFileInfo& file : files) {
        if (!normallyDestroyedModules.contains(file.completeBaseName()))
            QFile::remove(file.filePath());
    }
}

void MainWindow::trayIconClicked(QSystemTrayIcon::ActivationReason reason)
{
    Q_UNUSED(reason)
    setVisible(true);
}

void MainWindow::addModuleClicked()
{
    bool ok = false;
    const QString name
        = XInputDialog::getText(this, tr("New module"), tr("Name"), QLineEdit::Normal, tr("New module"), &ok);
    if (!ok)
        return;
    const QString refusal = XModule::nameRefusal(name);
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, QString(), refusal);
        return;
    }
    if (modulesTab->isNameBusy(name, true, this))
        return;
    XModuleMakeDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.libName().isEmpty())
        return;
    const QString path = XModule::filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    XModuleSettings record;
    record.libName = dialog.libName();
    XStoredFile::writeJsonObject(path, record.map());
    addModule(name);
}

void MainWindow::addModule(QString name)
{
    auto* module = new XModule(name, modulesTab);
    connect(this, &MainWindow::allLoaded, module, &XModule::allLoaded);
    connect(module, &XModule::normalDestroyed, this, &MainWindow::moduleNormalDestroyed);
    XModulesList.append(module);
    scheduleSave();
}

void MainWindow::moduleNormalDestroyed(QString name)
{
    normallyDestroyedModules.append(name);
}

void MainWindow::xWidgetGroupMake()
{
    bool ok = false;
    const QString name = XInputDialog::getText(
        this, tr("Make new group"), tr("Group name"), QLineEdit::Normal, tr("New Group"), &ok);
    if (!ok)
        return;
    if (name.isEmpty()) {
        QMessageBox::information(this, tr("Make new group"), tr("String is empty"), QMessageBox::Ok);
        return;
    }
    if (XWidgetsPanel->getGroupByName(name)) {
        QMessageBox::information(this, tr("Make new group"), tr("Name is busy"), QMessageBox::Ok);
        return;
    }
    auto* record = new XWidgetGroupSettings;
    record->name = name;
    XWidgetGroupSettingsList.append(record);
    xWidgetGroupAdd();
}

void MainWindow::xWidgetGroupAdd()
{
    if (XWidgetGroupSettingsList.isEmpty())
        return;
    XWidgetGroupSettings* record = XWidgetGroupSettingsList.last();
    auto* group = new XWidgetGroup(record, XWidgetsPanel);
    // The record lives exactly as long as its group, which points into it: it
    // goes when the group is gone, whether deleted or destroyed with the panel.
    connect(group, &QObject::destroyed, [record] {
        XWidgetGroupSettingsList.removeOne(record);
        delete record;
    });
    connect(group, &XWidgetGroup::groupDelete, this, &MainWindow::xWidgetGroupDelete);
    connect(group, &XWidgetGroup::makeStandartWidgetClicked, this, &MainWindow::xWidgetStandartMake);
    XWidgetsPanel->groups->append(group);
    scheduleSave();
}

void MainWindow::xWidgetGroupDelete(XWidgetGroup* group)
{
    const int index = XWidgetsPanel->groups->indexOf(group);
    if (index < 0)
        return;
    // The journal comes up with its own step; until then there is no channel.
    if (XMainJournalItem) {
        XMainJournalItem->add(
            tr("Group <%1> deleted").arg(group->settings->name), JournalItem::ITEM_LEVEL_NONE);
    }
    group->deleteLater();
    XWidgetsPanel->groups->removeAt(index);
    // Out of the list at once, so it is not saved; freed only with the
    // group, which may still paint or see the pointer before it goes.
    if (index < XWidgetGroupSettingsList.count())
        XWidgetGroupSettingsList.removeAt(index);
    scheduleSave();
}

QString MainWindow::makeNewWidgetDialog()
{
    bool ok = false;
    const QString id = XInputDialog::getText(
        this, tr("Make new widget"), tr("Widget ID"), QLineEdit::Normal, tr("NewWidget"), &ok);
    if (!ok)
        return QString();
    const QString refusal = XWidgetIdCheck::refusal(id);
    if (!refusal.isEmpty()) {
        QMessageBox::information(this, tr("Make new widget"), refusal);
        return QString();
    }
    if (XWidgetsPanel->getXWidgetByID(id)) {
        QMessageBox::information(this, tr("Make new widget"), tr("ID is busy"));
        return QString();
    }
    return id;
}

void MainWindow::xWidgetStandartMake()
{
    const QString id = makeNewWidgetDialog();
    if (id.isEmpty())
        return;
    auto* record = new XWidgetStandartSettings;
    record->base.id = id;
    if (auto* group = qobject_cast<XWidgetGroup*>(sender()))
        record->base.group = group->settings->name;
    XWidgetStandartSettingsList.append(record);
    xWidgetStandartAdd();
}

void MainWindow::xWidgetStandartAdd()
{
    XWidgetStandartSettings* record = XWidgetStandartSettingsList.last();
    auto* journal = new JournalExchangeItem(record->base.id);
    if (XJournalModel)
        XJournalModel->addSource(journal);
    auto* widget = new XWidgetStandart(record, journal, XWidgetsPanel);
    connect(widget, &XWidgetStandart::deleteMe, this, &MainWindow::xWidgetStandartDelete);
    connect(this, &MainWindow::allLoaded, widget, &XWidgetStandart::allLoadedSlot);
    connect(widget, &XWidgetStandart::scriptParametersChanged, this, &MainWindow::scheduleSave);
    // The record lives exactly as long as its widget, which points into it:
    // it goes when the widget is gone, whether deleted or destroyed with the panel.
    connect(widget, &QObject::destroyed, [widget, record] {
        XWidgetStandartList.removeOne(widget);
        XWidgetStandartSettingsList.removeOne(record);
        delete record;
    });
    XWidgetStandartList.append(widget);
    scheduleSave();
}

void MainWindow::xWidgetStandartDelete(XWidgetStandart* xsw)
{
    const int i = XWidgetStandartList.indexOf(xsw);
    if (i < 0)
        return;
    XWidgetStandartList.removeAt(i);
    xsw->deleteLater();
    // The record leaves the list now; it is freed once the widget is gone.
    if (i < XWidgetStandartSettingsList.size())
        XWidgetStandartSettingsList.removeAt(i);
    scheduleSave();
}

void MainWindow::tabCurrentChanged(int index)
{
    if (XJournalModel && index == ui->tabWidget->indexOf(ui->tab_Journal))
        XJournalModel->resetErrors();
}

void MainWindow::journalSettingsChanged()
{
    if (XJournalModel)
        XJournalModel->setMaxRows(ui->journalMaxRow->value());
    // Fewer rows, or the file switched on.
    m_journalWholeDue = true;
    journalChanged();
    settings->beginGroup(QLatin1String(JOURNAL_GROUP));
    settings->setValue(QLatin1String(JOURNAL_MAX_ROW_KEY), ui->journalMaxRow->value());
    settings->setValue(QLatin1String(JOURNAL_SAVE_TO_FILE_KEY), ui->saveJournalToFile->isChecked());
    settings->setValue(QLatin1String(JOURNAL_AUTO_SCROLL_KEY), ui->journalAutoScroll->isChecked());
    settings->endGroup();
}

void MainWindow::on_clearJournal_clicked()
{
    if (XJournalModel)
        XJournalModel->clear();
    m_journalWholeDue = true;
    journalChanged();
}

void MainWindow::journalSectionResized(int logicalIndex, int, int newSize)
{
    settings->beginGroup(QLatin1String(JOURNAL_GROUP));
    settings->setValue(journalColumnWidthKey(logicalIndex), newSize);
    settings->endGroup();
}

void MainWindow::journalAppended()
{
    if (ui->journalAutoScroll->isChecked())
        ui->journalTableView->scrollToBottom();
}

void MainWindow::journalIconUpdated()
{
    if (XJournalModel)
        ui->tabWidget->setTabIcon(ui->tabWidget->indexOf(ui->tab_Journal), XJournalModel->errorIcon());
}

void MainWindow::trayShowMess(QString title, QString msg)
{
    trayIcon->showMessage(title, msg, QSystemTrayIcon::NoIcon, TRAY_MESSAGE_TIMEOUT_MS);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->journalTableView && event->type() == QEvent::Show && ui->journalAutoScroll->isChecked())
        ui->journalTableView->scrollToBottom();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId) {
        if (applicationData->sharedValue() == 1)
            activateWindow();
        applicationData->setSharedValue(0);
        watchUsers();
    }
    QMainWindow::timerEvent(event);
}
