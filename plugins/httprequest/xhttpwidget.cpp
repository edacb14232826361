/*
 * The module's tab is built and wired here: the constructor lays out the widget and component
 * selectors, a status box with the last request and answer, the request table and the extra-end
 * controls, fills them from the settings, and only then connects the two signals that would write
 * the component back or make the module rebind. Each control's slot writes its value straight into
 * the shared Settings. componentUpdated also emits componentUpdatedSignal, and removeClicked turns
 * the table's current row into removeItem. loadFromSettings sizes only the columns the header
 * already has, so it does nothing to widths before the table has a model.
 */
#include "xhttpwidget.h"

#include "settings.h"
#include "xwidgetpanel.h"
#include "xwidgetsglobals.h"
#include "xwidgetstandart.h"
#include "xwidgetstandartcomponent.h"
#include "xwidgetstandartcomponentsettings.h"
#include "xtablefit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
// A request as it usually reads, for the columns' first widths.
const char TYPICAL_NAME[] = "Pump on";
const char TYPICAL_REQUEST[] = "http://192.168.100.200/relay?pump=on";
// The box lays out all it holds, each time it is given a text, in the
// window's thread: for a long line that costs far more than the line's
// length (a second for 64 K characters), so a large answer shows its head.
const int MAX_SHOWN_ANSWER = 4096;

// Expanding sideways and minimal in height, it pushes what follows it to the row's right end; each
// call makes a new item because a layout owns what addItem gives it.
QSpacerItem* stretchingSpacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Gives " (current date and time)" in the default text form, for the %1 of the status labels.
QString timePlace()
{
    return QStringLiteral(" (%1)").arg(QDateTime::currentDateTime().toString());
}
}

// The controls are made without parents and pass to this widget as the layouts below take them in;
// the widget-name field starts with the stored name.
XHttpWidget::XHttpWidget(Settings* settings)
    : m_settings(settings)
    , m_xwidgetEdit(new QLineEdit(settings->xwidget))
    , m_componentBox(new QComboBox)
    , m_setAnswerBox(new QCheckBox(tr("Set answer to component")))
    , m_lastRequestLabel(new QLabel)
    , m_lastAnswerLabel(new QLabel)
    , m_answerBox(new QPlainTextEdit)
    , m_table(new QTableView)
    , m_addButton(new QPushButton(tr("Add")))
    , m_removeButton(new QPushButton(tr("Remove")))
    , m_useExtraEndBox(new QCheckBox(tr("Use extra end")))
    , m_dividerLabel(new QLabel(tr("Divider")))
    , m_dividerEdit(new QLineEdit)
{
    auto* layout = new QVBoxLayout(this);

    auto* selectionRow = new QHBoxLayout;
    selectionRow->addWidget(new QLabel(tr("Widget")));
    selectionRow->addWidget(m_xwidgetEdit);
    selectionRow->addWidget(new QLabel(tr("Component")));
    selectionRow->addWidget(m_componentBox);
    selectionRow->addWidget(m_setAnswerBox);
    selectionRow->addItem(stretchingSpacer());
    layout->addLayout(selectionRow);

    auto* statusBox = new QGroupBox;
    auto* statusLayout = new QVBoxLayout(statusBox);
    statusLayout->addWidget(m_lastRequestLabel);
    statusLayout->addWidget(m_lastAnswerLabel);
    // A minimum vertical policy lets the answer box grow from its size hint without competing as
    // an expanding widget, so extra height goes to the table, which keeps the expanding policy it
    // has by default.
    QSizePolicy answerPolicy = m_answerBox->sizePolicy();
    answerPolicy.setVerticalPolicy(QSizePolicy::Minimum);
    m_answerBox->setSizePolicy(answerPolicy);
    statusLayout->addWidget(m_answerBox);
    layout->addWidget(statusBox);

    // The last column fills what is left; loadFromSettings and tableColumnResized never set or
    // store its width.
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);

    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(m_addButton);
    tableRow->addWidget(m_removeButton);
    tableRow->addItem(stretchingSpacer());
    tableRow->addWidget(m_useExtraEndBox);
    tableRow->addWidget(m_dividerLabel);
    tableRow->addWidget(m_dividerEdit);
    layout->addLayout(tableRow);

    connect(m_setAnswerBox, &QCheckBox::toggled, this, &XHttpWidget::setAnswerToComponentChanged);
    connect(
        m_table->horizontalHeader(), &QHeaderView::sectionResized, this, &XHttpWidget::tableColumnResized);
    connect(m_removeButton, &QPushButton::clicked, this, &XHttpWidget::removeClicked);
    connect(m_useExtraEndBox, &QCheckBox::toggled, this, &XHttpWidget::useExtraEndChanged);
    connect(m_dividerEdit, &QLineEdit::textChanged, this, &XHttpWidget::extraEndDividerChanged);
    // The divider's label and field follow the box; both start disabled to match the unchecked
    // box, and loadFromSettings' setChecked enables them through these connections.
    connect(m_useExtraEndBox, &QCheckBox::toggled, m_dividerLabel, &QWidget::setEnabled);
    connect(m_useExtraEndBox, &QCheckBox::toggled, m_dividerEdit, &QWidget::setEnabled);
    m_dividerLabel->setEnabled(false);
    m_dividerEdit->setEnabled(false);
    // Null texts give labels without a time stamp; the box stays empty because a null answer
    // equals the still-empty m_shownAnswer.
    setLastRequest(QString());
    setLastAnswer(QString());
    // The component list for the stored widget name must exist before the stored component can be
    // selected from it.
    xwidgetUpdate();
    // For a name the list lacks, setCurrentText changes nothing, and since componentUpdated is not
    // yet connected the stored name is kept rather than replaced by the first item.
    m_componentBox->setCurrentText(settings->component);
    // Connected last: filling the controls from the stored settings must not
    // overwrite the stored component or make the module rebind.
    connect(m_xwidgetEdit, &QLineEdit::textChanged, this, &XHttpWidget::xwidgetUpdate);
    connect(m_componentBox, &QComboBox::currentTextChanged, this, &XHttpWidget::componentUpdated);
}

// The header's signals are blocked while sizing, so tableColumnResized does not store a
// half-applied list of widths.
void XHttpWidget::loadFromSettings()
{
    m_setAnswerBox->setChecked(m_settings->setAnswerToComponent);
    QHeaderView* header = m_table->horizontalHeader();
    {
        const QSignalBlocker blocker(header);
        // The last column stretches: its width is never set.
        const int settable = header->count() - 1;
        // Stored widths beyond the settable columns are ignored: with a three-column header only
        // columns 0 and 1 take stored widths.
        for (int i = 0; i < m_settings->tableCollumnWith.size() && i < settable; ++i)
            header->resizeSection(i, m_settings->tableCollumnWith.at(i).toInt());
        // Columns the operator has not sized yet fit their titles and a typical row.
        const QList<int> typicalRow { XTableFit::cellTextWidth(m_table, QLatin1String(TYPICAL_NAME)),
            XTableFit::cellTextWidth(m_table, QLatin1String(TYPICAL_REQUEST)) };
        // Columns past the stored list only grow, to what their title and the typical row need.
        for (int i = m_settings->tableCollumnWith.size(); i < settable; ++i)
            header->resizeSection(i,
                std::max(header->sectionSize(i), XTableFit::neededColumnWidth(m_table, i, typicalRow)));
    }
    // setChecked emits toggled, which also enables the divider controls and writes useExtraEnd
    // back unchanged.
    m_useExtraEndBox->setChecked(m_settings->useExtraEnd);
    m_dividerEdit->setText(m_settings->extraEndDivider);
}

// Any non-null name, an empty one too, gets a time stamp.
void XHttpWidget::setLastRequest(QString name)
{
    m_lastRequestLabel->setText(tr("Last request%1: %2").arg(name.isNull() ? QString() : timePlace(), name));
}

void XHttpWidget::setLastAnswer(QString answer)
{
    m_lastAnswerLabel->setText(tr("Last answer%1:").arg(answer.isNull() ? QString() : timePlace()));
    QString shown = answer;
    // If the last kept unit starts a surrogate pair, one unit fewer is kept so the character stays
    // whole: the head is then 4095 units and the note counts answer.size() - 4095 more.
    if (answer.size() > MAX_SHOWN_ANSWER) {
        int cut = MAX_SHOWN_ANSWER;
        if (answer.at(cut - 1).isHighSurrogate())
            --cut;
        shown = answer.left(cut) + QLatin1Char('\n')
            + tr("[%1 more characters not shown]").arg(answer.size() - cut);
    }
    // An answer that repeats the last one leaves the box as it is, unless
    // the operator has written into it meanwhile.
    if (shown == m_shownAnswer && !m_answerBox->document()->isModified())
        return;
    m_shownAnswer = shown;
    m_answerBox->setPlainText(shown);
}

// Nothing happens without a current cell; the row is one of the view's model.
void XHttpWidget::removeClicked()
{
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid())
        emit removeItem(current.row());
}

void XHttpWidget::setAnswerToComponentChanged()
{
    m_settings->setAnswerToComponent = m_setAnswerBox->isChecked();
}

void XHttpWidget::useExtraEndChanged()
{
    m_settings->useExtraEnd = m_useExtraEndBox->isChecked();
}

// Called on every keystroke, so the stored divider always equals the field's text.
void XHttpWidget::extraEndDividerChanged()
{
    m_settings->extraEndDivider = m_dividerEdit->text();
}

// The header is read afresh on every resize of any column: with four columns, the widths of
// columns 0 to 2 are stored in order.
void XHttpWidget::tableColumnResized()
{
    QHeaderView* header = m_table->horizontalHeader();
    QList<QVariant> widths;
    for (int i = 0; i < header->count() - 1; ++i)
        widths.append(header->sectionSize(i));
    m_settings->tableCollumnWith = widths;
}

// Called on each edit of the widget name; once the constructor has connected componentUpdated,
// clearing and refilling the list emits currentTextChanged, so the stored component becomes the
// first listed name, or empty when the name is unknown or no panel exists.
void XHttpWidget::xwidgetUpdate()
{
    m_settings->xwidget = m_xwidgetEdit->text();
    XWidget* widget = XWidgetsPanel ? XWidgetsPanel->getXWidgetByID(m_settings->xwidget) : nullptr;
    m_componentBox->clear();
    // The host's type information is not ours: the class is checked by name.
    if (!widget || !widget->inherits("XWidgetStandart"))
        return;
    // The class-name check above is what the static_cast rests on.
    const auto* standart = static_cast<XWidgetStandart*>(widget);
    // Components without an object are left out of the list.
    for (const XWidgetStandartComponent* component : standart->components) {
        if (component->object)
            m_componentBox->addItem(component->settings->name);
    }
}

void XHttpWidget::componentUpdated()
{
    // The owner learns of the change through the signal and can bind the new component.
    m_settings->component = m_componentBox->currentText();
    emit componentUpdatedSignal();
}
