/*
 * A non-native file dialog for kit files that shows, under the file list, a preview of the kit the
 * current file holds. Each change of the current file drops the old preview and loads the new file
 * through loadKit(), which moves the components so the leftmost and topmost sit at the margin and
 * sizes the base to enclose them; showPreview() then builds a widget over that record. Sizes and
 * dates in the list pass through a locale proxy, and the columns are fitted when the dialog is
 * shown and each time a folder finishes loading. A preview's record is freed only after its widget
 * is destroyed.
 */
#include "xwidgetstandartkitfiledialog.h"

#include "standartwidgetkit.h"
#include "xwidgetstandartcomponentsettings.h"
#include "xwidgetstandartkitfiledialogiconprovider.h"
#include "xwidgetstandartkitfiledialogxwidgetstandart.h"
#include "xwidgetstandartsettings.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <climits>

namespace {
// Column numbers in the file model's columns; only these two get the program's locale.
const int SIZE_COLUMN = 1;
const int DATE_COLUMN = 3;

// The file model writes sizes and dates in the system's locale; the program's
// own (the chosen language) is the one its operator reads.
class ProgramLocaleFiles : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only a file-system source knows sizes and dates: any other model, role or an invalid
        // index gets the source's own data.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == DATE_COLUMN)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        // Folders have no size of their own, so they keep the source's text.
        if (index.column() == SIZE_COLUMN && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source));
        return QIdentityProxyModel::data(index, role);
    }
};

// Frees the icon provider once the file model is gone: the model asks it for
// icons from a worker thread of its own, which only the model's end stops.
// Children go in the order they came, and the model, made by the base
// class, came before this one.
class IconProviderOwner : public QObject
{
public:
    IconProviderOwner(XWidgetStandartKitFileDialogIconProvider* provider, QObject* parent)
        : QObject(parent)
        , m_provider(provider)
    {
    }
    ~IconProviderOwner() override { delete m_provider; }

private:
    XWidgetStandartKitFileDialogIconProvider* m_provider = nullptr;
};

const char* const KIT_SUFFIX = ".swkit";
const int LAYOUT_HAND = 2;
// Free space around the components of a kit.
const int KIT_MARGIN = 5;
}

XWidgetStandartKitFileDialog::XWidgetStandartKitFileDialog(
    QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    init();
}

XWidgetStandartKitFileDialog::XWidgetStandartKitFileDialog(QWidget* parent, Qt::WindowFlags flags)
    : QFileDialog(parent, flags)
{
    init();
}

XWidgetStandartKitFileDialog::~XWidgetStandartKitFileDialog()
{
    clearPreview();
}

void XWidgetStandartKitFileDialog::init()
{
    // Only the non-native dialog has the grid layout the preview is added to and the tree view
    // that fitFileColumns() looks for.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilter(tr("Standart widget kit (*.swkit)"));

    m_previewBox = new QCheckBox(tr("Preview"), this);
    previewArea = new QScrollArea(this);
    previewContainer = new QWidget;
    previewArea->setWidget(previewContainer);
    // The check box and the preview area take two new rows below the dialog's own widgets, each
    // spanning every column.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(m_previewBox, row, 0, 1, grid->columnCount());
        grid->addWidget(previewArea, row + 1, 0, 1, grid->columnCount());
    }

    connect(m_previewBox, &QCheckBox::toggled, this, &XWidgetStandartKitFileDialog::previewChanged);
    connect(this, &QFileDialog::currentChanged, this, &XWidgetStandartKitFileDialog::fileChanged);
    m_iconProvider = new XWidgetStandartKitFileDialogIconProvider;
    // The model must exist before the owner is made, so that it is destroyed before the owner
    // deletes the provider.
    Q_ASSERT(findChild<QFileSystemModel*>(QString(), Qt::FindDirectChildrenOnly));
    new IconProviderOwner(m_iconProvider, this);
    setIconProvider(m_iconProvider);
    // The box starts unchecked, so this emits toggled and previewChanged(true) runs.
    m_previewBox->setChecked(true);
    previewArea->setVisible(true);

    setProxyModel(new ProgramLocaleFiles(this));
    if (auto* files = findChild<QFileSystemModel*>()) {
        // Queued: the fit runs from the event loop, after the loading has been handled by the
        // view.
        connect(files, &QFileSystemModel::directoryLoaded, this, &XWidgetStandartKitFileDialog::fitFileColumns,
            Qt::QueuedConnection);
    }
}

void XWidgetStandartKitFileDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // Deferred to the event loop: fitFileColumns() does nothing while the view is not yet visible.
    QTimer::singleShot(0, this, &XWidgetStandartKitFileDialog::fitFileColumns);
}

// Widens each visible column but the name to its need, never narrowing it, then grows the dialog
// when those columns and the name's need overflow the viewport. Example: viewport 600, other
// columns 450, name needs 200: shortfall 50, the dialog grows by 50, capped at the screen's
// available width.
void XWidgetStandartKitFileDialog::fitFileColumns()
{
    auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->isVisible())
        return;
    QHeaderView* header = view->header();
    const QAbstractItemView* rows = view;
    auto needed = [&](int column) {
        // A column needs the wider of its widest row and its header text.
        return std::max(rows->sizeHintForColumn(column), header->sectionSizeHint(column));
    };
    int others = 0;
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        header->resizeSection(column, std::max(header->sectionSize(column), needed(column)));
        others += header->sectionSize(column);
    }
    const int shortfall = others + needed(0) - view->viewport()->width();
    if (shortfall > 0) {
        const QScreen* shown = screen();
        // Without a screen there is no cap: the dialog grows by the full shortfall.
        const int widest = shown ? shown->availableGeometry().width() : width() + shortfall;
        resize(std::min(width() + shortfall, widest), height());
    }
    // The name takes what is left.
    header->resizeSection(0, std::max(needed(0), view->viewport()->width() - others));
}

QString XWidgetStandartKitFileDialog::getOpenFileName(bool* accepted)
{
    setFileMode(QFileDialog::ExistingFile);
    return runFor(QFileDialog::AcceptOpen, accepted);
}

QString XWidgetStandartKitFileDialog::getSaveFileName(bool* accepted)
{
    // A kit may be saved under a new name.
    setFileMode(QFileDialog::AnyFile);
    return runFor(QFileDialog::AcceptSave, accepted);
}

QString XWidgetStandartKitFileDialog::runFor(AcceptMode mode, bool* accepted)
{
    setAcceptMode(mode);
    // The first selected path is returned whether or not the dialog was accepted; only *accepted
    // tells whether it was chosen.
    const bool ok = exec() == QDialog::Accepted;
    if (accepted)
        *accepted = ok;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// Returns null for a path without the kit suffix or a kit that fails to load, otherwise a new
// record the caller owns. Example with normalise: components at (20,30) sized 40x10 and at (50,35)
// sized 10x10 move by (-15,-25) to (5,5) and (35,10); right 45, bottom 20, base 50x25.
XWidgetStandartSettings* XWidgetStandartKitFileDialog::loadKit(const QString& path, bool normalise)
{
    if (!path.endsWith(QLatin1String(KIT_SUFFIX)))
        return nullptr;
    auto* record = new XWidgetStandartSettings;
    // The kit reads its components straight into the record's list.
    StandartWidgetKit kit(&record->components);
    if (!kit.load(path)) {
        delete record;
        return nullptr;
    }
    record->layout = LAYOUT_HAND;

    const QList<XWidgetStandartComponentSettings*>& components = record->components;
    // For an empty kit both loops do nothing and the base becomes a KIT_MARGIN square.
    if (normalise && !components.isEmpty()) {
        int left = INT_MAX;
        int top = INT_MAX;
        for (const XWidgetStandartComponentSettings* component : components) {
            left = qMin(left, component->position.x());
            top = qMin(top, component->position.y());
        }
        const QPoint shift(KIT_MARGIN - left, KIT_MARGIN - top);
        for (XWidgetStandartComponentSettings* component : components)
            component->position += shift;
    }

    // Starting at 0, the base always reaches back to the origin, even for components left where
    // they were.
    int right = 0;
    int bottom = 0;
    for (const XWidgetStandartComponentSettings* component : components) {
        right = qMax(right, component->position.x() + component->size.width());
        bottom = qMax(bottom, component->position.y() + component->size.height());
    }
    record->base.size = QSize(right + KIT_MARGIN, bottom + KIT_MARGIN);
    return record;
}

void XWidgetStandartKitFileDialog::clearPreview()
{
    // Nothing to do when no preview is shown; the destructor relies on this.
    if (!preview)
        return;
    XWidgetStandartSettings* record = previewSettings;
    // The record goes only once the widget that reads it is gone.
    connect(preview, &QObject::destroyed, [record]() { delete record; });
    preview->hide();
    preview->deleteLater();
    preview = nullptr;
    previewSettings = nullptr;
}

void XWidgetStandartKitFileDialog::showPreview(XWidgetStandartSettings* settings)
{
    clearPreview();
    previewSettings = settings;
    // One more margin on each side of the base, so that the scroll area reaches all of the base.
    preview = new XWidgetStandartKitFileDialogXWidgetStandart(settings, previewContainer);
    previewContainer->resize(
        settings->base.size.width() + KIT_MARGIN, settings->base.size.height() + KIT_MARGIN);
}

void XWidgetStandartKitFileDialog::fileChanged(QString path)
{
    // Cleared first, so a path that is no kit leaves the preview empty and not showing the
    // previous one.
    clearPreview();
    if (XWidgetStandartSettings* record = loadKit(path, true))
        showPreview(record);
}

void XWidgetStandartKitFileDialog::previewChanged(bool s)
{
    // Only the area is hidden: previews are still built while it is.
    previewArea->setVisible(s);
}
