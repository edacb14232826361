#pragma once

#include "settings.h"
#include "xwidgetstandartcomponentbaseclass.h"

#include <QList>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QVariant>

class Item;

// A text label whose text and colour follow the component's value through an
// ordered list of conditions.
class XwpLabel : public XWidgetStandartComponentBaseClass
{
    Q_OBJECT

public:
    XwpLabel();
    ~XwpLabel() override;

    void setEditMode(bool on) override;
    QVariantMap getMap() override;
    void setMap(QVariantMap map) override;
    QString webObject(bool isWritable) override;
    QVariant webVariant(QVariant value, bool isWritable) override;
    QObject* getInsideObject(QString obName) override;
    bool haveSettingsDialog() override;
    QByteArray settingsDialog(QByteArray geometry) override;
    void setName(QString newName) override;
    void setWritable(bool on) override;
    void setValue(QVariant v) override;
    void setReturnValue(QVariant v) override;
    QVariant getValue() override;

    void setValueProcess(QVariant v);
    bool isStaticValue() const;
    void acceptSettings();

private:
    const Item* chooseItem(const QVariant& v) const;
    QString colorName() const;

    QString name;
    bool writable = false;
    QVariant returnValue;
    Settings settings;
    // Owned by the widget the layout is placed in, which may go first.
    QPointer<QLabel> label;
    QList<Item*> items;

    // What the browser is given of the label's text: the whole text, of which
    // the label shows the head, or what a script wrote into the label itself.
    QString webText() const;

    // The whole text, and what of it the label was given.
    QString m_text;
    QString m_shownText;

    // The last web reply and what it was made from.
    QVariant m_webReply;
    QString m_webReplyText;
    qint64 m_webReplyPaletteKey = 0;
    QPalette::ColorGroup m_webReplyColorGroup = QPalette::NColorGroups;
};
