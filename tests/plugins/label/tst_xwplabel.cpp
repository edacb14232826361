/*
 * Qt Test cases for the XwpLabel component. Each test builds a label from a list of condition
 * maps, feeds it values and reads back the inner QLabel's text and palette colour. Other tests
 * check the settings map as XwpLabel, Item and Settings read and write it, and the reply map and
 * constructor text the label produces for the browser. LabelFixture places each label in a host
 * widget before setMap, then finds the QLabel through getInsideObject("value"). Most test bodies
 * depend on that QLabel. Each data-driven test has a _data slot that adds columns and rows, and a
 * body that QFETCHes those columns by the same names.
 */
#include "item.h"
#include "settings.h"
#include "xwplabel.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Builds one condition map with the four keys Item::setMap reads. The colour defaults to an empty
// string, which the rows below treat as no colour at all.
QVariantMap item(int condition, const QString& value, const QString& text, const QString& color = QString())
{
    return { { "condition", condition }, { "value", value }, { "text", text }, { "color", color } };
}

// Keys each entry by its decimal index ("0", "1", …), the form the "items" entry of the settings
// map takes. QVariantMap orders keys as strings, so "10" sorts before "2". Readers must look
// entries up by index, not walk the keys in order.
QVariantMap indexed(const QVariantList& list)
{
    QVariantMap map;
    for (int i = 0; i < list.size(); ++i)
        map.insert(QString::number(i), list.at(i));
    return map;
}

// A label placed in a widget as the host places it, so its QLabel has a parent.
struct LabelFixture
{
    // The label's layout joins the host's layout before setMap, so the QLabel it makes ends up
    // with the host as parent widget. The "font" key is added only when a font is passed, so
    // labels without one never see it. text stays null if the inside object is not a QLabel.
    explicit LabelFixture(const QVariantList& items = {}, const QFont* font = nullptr)
    {
        auto* layout = new QVBoxLayout(&host);
        // addLayout hands the label to the host's layout, so the host deletes the label when the
        // fixture goes. The fixture never deletes it itself.
        layout->addLayout(label);
        QVariantMap map { { "items", indexed(items) } };
        if (font)
            map.insert("font", font->toString());
        label->setMap(map);
        text = qobject_cast<QLabel*>(label->getInsideObject("value"));
    }

    // Rows that expect no colour require this to be an invalid QColor, not a default palette
    // colour.
    QColor color(QPalette::ColorGroup group = QPalette::Active) const
    {
        return text->palette().color(group, QPalette::WindowText);
    }

    // Declared before label and text, so it is built first and destroyed last. Destroying it takes
    // the layout, the label and the QLabel with it.
    QWidget host;
    XwpLabel* label = new XwpLabel;
    QLabel* text = nullptr;
};

// The first matching entry wins. For 12, Equally 5 fails and More 10 passes, giving "more" in
// blue. Invalid values go to Undefined, and anything unmatched goes to Other.
QVariantList standardConditions()
{
    return {
        item(Item::Undefined, "", "undefined", "red"),
        item(Item::Equally, "5", "equal", "green"),
        item(Item::More, "10", "more", "blue"),
        item(Item::Other, "", "other", "gray"),
    };
}
}

// Each private slot is one test. A slot named X_data supplies the rows for slot X.
class tst_XwpLabel : public QObject
{
    Q_OBJECT

private slots:
    void rendering_data();
    void rendering();
    void itemFromMap();
    void settingsMapRoundTrip();
    void settingsMapGapEndsList();
    void setMapReplacesConditions();
    void isStaticValue_data();
    void isStaticValue();
    void webReplyFollowsChanges_data();
    void webReplyFollowsChanges();
    void constructorText_data();
    void constructorText();
    void constructorTextRunsInScript_data();
    void constructorTextRunsInScript();
    void insideObject();
    void returnValueAndWritable();
    void editModeLetsMouseThrough();
    void labelGoesWithAComponentNeverPlaced();
    void largeValueShownAsItsHead();
};

void tst_XwpLabel::rendering_data()
{
    QTest::addColumn<QVariantList>("items");
    QTest::addColumn<QVariantList>("earlierValues");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedColor");

    const QVariantList list = standardConditions();
    const QVariantList none;
    QTest::newRow("invalid value shows Undefined") << list << none << QVariant() << ""
                                                   << "undefined"
                                                   << "red";
    QTest::newRow("integer 5 shows Equally") << list << none << QVariant(5) << ""
                                             << "equal"
                                             << "green";
    QTest::newRow("string 5 shows Equally") << list << none << QVariant("5") << ""
                                            << "equal"
                                            << "green";
    QTest::newRow("12 shows More") << list << none << QVariant(12) << ""
                                   << "more"
                                   << "blue";
    QTest::newRow("7 shows Other") << list << none << QVariant(7) << ""
                                   << "other"
                                   << "gray";
    QTest::newRow("string abc shows Other") << list << none << QVariant("abc") << ""
                                            << "other"
                                            << "gray";

    // The Equally bound "5.0" is compared as text against "5" and fails. The More bound 4.5 is
    // read as a number, and 5 > 4.5, so More matches. No colour is given, so the colour must be
    // invalid.
    QTest::newRow("Equally 5.0 is text, More 4.5 takes 5")
        << QVariantList { item(Item::Equally, "5.0", "equal"), item(Item::More, "4.5", "more") } << none
        << QVariant(5) << ""
        << "more"
        << "";
    // Read with the next row: an invalid value falls to Less as 0 only when no empty Equally entry
    // is present, even though Less comes first here.
    QTest::newRow("invalid value without Undefined matches empty Equally")
        << QVariantList { item(Item::Less, "1", "less"), item(Item::Equally, "", "empty") } << none
        << QVariant() << ""
        << "empty"
        << "";
    QTest::newRow("invalid value counts as 0 for Less")
        << QVariantList { item(Item::Less, "1", "less", "#00ff00") } << none << QVariant() << ""
        << "less"
        << "#00ff00";
    // Both entries match 5, since 5 < 10 and 5 > 0. The earlier one in the list is shown.
    QTest::newRow("Less before More wins for 5")
        << QVariantList { item(Item::Less, "10", "less"), item(Item::More, "0", "more") } << none
        << QVariant(5) << ""
        << "less"
        << "";
    // "abc" can't be read as a number, so More is passed over rather than matching, and Other
    // takes the value.
    QTest::newRow("bound that is no number is passed over")
        << QVariantList { item(Item::More, "abc", "more"), item(Item::Other, "", "other") } << none
        << QVariant(5) << ""
        << "other"
        << "";
    // The earlier value 1 first shows "one" in red. Then 2 matches nothing, and both the old text
    // and the old colour must be cleared, not left in place.
    QTest::newRow("no match clears earlier text and colour")
        << QVariantList { item(Item::Equally, "1", "one", "red") } << QVariantList { 1 } << QVariant(2) << ""
        << ""
        << "";
    // Code 7 lies outside the condition kinds, so it matches nothing, even an invalid value.
    QTest::newRow("code outside the table never matches")
        << QVariantList { item(7, "", "seven", "red") } << none << QVariant() << ""
        << ""
        << "";
    // QColor rejects the name, so the label gets an invalid colour rather than a fallback.
    QTest::newRow("unknown colour name gives no colour")
        << QVariantList { item(Item::Other, "", "x", "nosuchcolour") } << none << QVariant(1) << ""
        << "x"
        << "";

    // The value marker is replaced by the value's own text. A double 1/3 shows as 0.333333, and an
    // integer shows with no grouping.
    const QVariantList valueOnly { item(Item::Other, "", "%%value%%") };
    QTest::newRow("one third with six digits") << valueOnly << none << QVariant(1.0 / 3) << ""
                                               << "0.333333"
                                               << "";
    QTest::newRow("integer in plain form") << valueOnly << none << QVariant(1234567) << ""
                                           << "1234567"
                                           << "";
    QTest::newRow("string in plain form") << valueOnly << none << QVariant("abc") << ""
                                          << "abc"
                                          << "";
    QTest::newRow("invalid value shows nothing") << valueOnly << none << QVariant() << ""
                                                 << ""
                                                 << "";

    const QVariantList named { item(Item::Other, "", "%%name%%: %%value%%") };
    // The name is set after the value and still appears, so setName must redraw with the current
    // value.
    QTest::newRow("name given after the value") << named << none << QVariant(3) << "Tank"
                                                << "Tank: 3"
                                                << "";
    // A name holding the value marker has it replaced as well: "%%value%%: %%value%%" becomes "3:
    // 3".
    QTest::newRow("value marker inside the name is replaced too")
        << named << none << QVariant(3) << "%%value%%"
        << "3: 3"
        << "";
}

void tst_XwpLabel::rendering()
{
    QFETCH(QVariantList, items);
    QFETCH(QVariantList, earlierValues);
    QFETCH(QVariant, value);
    QFETCH(QString, name);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedColor);

    LabelFixture fixture(items);
    // Each earlier value must show some text, so the clearing rows start from a label that really
    // shows something.
    for (const QVariant& earlier : qAsConst(earlierValues)) {
        fixture.label->setValue(earlier);
        QVERIFY(!fixture.text->text().isEmpty());
    }
    fixture.label->setValue(value);
    if (!name.isEmpty())
        fixture.label->setName(name);

    QCOMPARE(fixture.text->text(), expectedText);
    // All three colour groups are checked, so a colour set in the Active group only would fail.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        if (expectedColor.isEmpty())
            QVERIFY(!fixture.color(group).isValid());
        else
            QCOMPARE(fixture.color(group), QColor(expectedColor));
    }
}

// Item alone. An exact round trip comes first, then loose input.
void tst_XwpLabel::itemFromMap()
{
    Item condition;
    condition.setMap(item(Item::Less, "1.5", "low", "red"));
    QCOMPARE(condition.getMap(), item(Item::Less, "1.5", "low", "red"));

    // A condition that isn't a number falls back to Equally. The integer text 12 becomes the
    // string "12", and missing keys leave empty strings.
    condition.setMap({ { "condition", "abc" }, { "text", 12 } });
    QCOMPARE(condition.condition, int(Item::Equally));
    QCOMPARE(condition.text, QString("12"));
    QVERIFY(condition.value.isEmpty());
    QVERIFY(condition.color.isEmpty());

    // A code outside the known kinds is kept as given, not clamped.
    condition.setMap({ { "condition", 9 } });
    QCOMPARE(condition.getMap().value("condition").toInt(), 9);
}

void tst_XwpLabel::settingsMapRoundTrip()
{
    QVariantList twelve;
    // Twelve entries, so two-digit keys "10" and "11" are covered. i % 5 cycles through condition
    // codes 0 to 4.
    for (int i = 0; i < 12; ++i)
        twelve << item(i % 5, QString::number(i), QStringLiteral("text %1").arg(i), "red");
    QFont font("DejaVu Sans");
    font.setPointSize(17);
    font.setItalic(true);

    LabelFixture first(twelve, &font);
    const QVariantMap map = first.label->getMap();
    // getMap writes exactly these two keys. keys() returns them sorted.
    QCOMPARE(map.keys(), (QStringList { "font", "items" }));
    const QVariantMap items = map.value("items").toMap();
    QCOMPARE(items.size(), 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(items.value(QString::number(i)).toMap(), twelve.at(i).toMap());

    // The second label starts empty and takes the whole map later. The font must then reach its
    // QLabel.
    LabelFixture second;
    second.label->setMap(map);
    QCOMPARE(second.label->getMap(), map);
    QCOMPARE(second.text->font().toString(), font.toString());

    // Settings must read the same map into the same twelve entries and font.
    Settings settings;
    settings.setMap(map);
    QCOMPARE(settings.items.size(), 12);
    QCOMPARE(settings.items.at(10), twelve.at(10).toMap());
    QCOMPARE(settings.font, font);
}

void tst_XwpLabel::settingsMapGapEndsList()
{
    Settings settings;
    settings.items << item(Item::Other, "", "stale");
    const QFont before = settings.font;
    // Keys "0", "1" and "3" are given. Reading stops at the first missing index, "2", so "3" is
    // dropped. The stale entry is replaced, not added to. An invalid font value leaves the font as
    // it was.
    settings.setMap({ { "font", QVariant() },
        { "items",
            QVariantMap { { "0", item(Item::Equally, "a", "A") }, { "1", item(Item::Equally, "b", "B") },
                { "3", item(Item::Equally, "d", "D") } } } });
    QCOMPARE(settings.items.size(), 2);
    QCOMPARE(settings.items.at(1).value("text").toString(), QString("B"));
    QCOMPARE(settings.font, before);

    // An empty map clears the list.
    settings.setMap({});
    QVERIFY(settings.items.isEmpty());
}

void tst_XwpLabel::setMapReplacesConditions()
{
    // A second setMap after a value was shown must redraw at once with the new list and drop the
    // old entry.
    LabelFixture fixture({ item(Item::Other, "", "first") });
    fixture.label->setValue(1);
    fixture.label->setMap({ { "items", indexed({ item(Item::Other, "", "second") }) } });
    QCOMPARE(fixture.text->text(), QString("second"));
    QCOMPARE(fixture.label->getMap().value("items").toMap().size(), 1);
}

void tst_XwpLabel::isStaticValue_data()
{
    QTest::addColumn<QVariantList>("items");
    QTest::addColumn<bool>("expected");

    // A label counts as static when its text can never change: no entries, or a single entry
    // without the exact-case "%%value%%" marker. Any two entries make it not static.
    QTest::newRow("no conditions") << QVariantList() << true;
    QTest::newRow("one condition without the value marker, not matching")
        << QVariantList { item(Item::Equally, "never", "fixed") } << true;
    QTest::newRow("one condition with the value marker")
        << QVariantList { item(Item::Other, "", "is %%value%%") } << false;
    QTest::newRow("value marker of another case is plain text")
        << QVariantList { item(Item::Other, "", "%%VALUE%%") } << true;
    QTest::newRow("two conditions") << QVariantList { item(Item::Equally, "1", "one"),
        item(Item::Other, "", "other") }
                                    << false;
}

void tst_XwpLabel::isStaticValue()
{
    QFETCH(QVariantList, items);
    QFETCH(bool, expected);

    LabelFixture fixture(items);
    fixture.label->setValue(1);
    QCOMPARE(fixture.label->isStaticValue(), expected);

    // For a static label the reply is invalid. Otherwise it holds only "t", the shown text, and
    // "c". The variant passed in never shows up in "t".
    const QVariant web = fixture.label->webVariant(QVariant("ignored"), true);
    if (expected) {
        QVERIFY(!web.isValid());
    } else {
        const QVariantMap map = web.toMap();
        QCOMPARE(map.keys(), (QStringList { "c", "t" }));
        QCOMPARE(map.value("t").toString(), fixture.text->text());
        // The rows give no colour, and the reply then carries black rather than an empty name.
        QCOMPARE(map.value("c").toString(), QString("#000000"));
    }
}

void tst_XwpLabel::webReplyFollowsChanges_data()
{
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<QString>("typedText");
    QTest::addColumn<QColor>("paintedColor");

    // Each row changes one thing between the two replies. 1 and 2 both show "same" but in red and
    // blue. 3 and 4 both go to Other as "v 3" and "v 4" in gray.
    QTest::newRow("same text, other colour") << QVariant(1) << QVariant(2) << QString() << QColor();
    QTest::newRow("other text, same colour") << QVariant(3) << QVariant(4) << QString() << QColor();
    // The value stays the same, but the text or colour is changed on the QLabel directly. The
    // reply must follow what the widget shows, not what the conditions gave.
    QTest::newRow("text set on the label itself") << QVariant(1) << QVariant(1) << "typed" << QColor();
    QTest::newRow("colour set on the label itself")
        << QVariant(1) << QVariant(1) << QString() << QColor(Qt::green);
}

void tst_XwpLabel::webReplyFollowsChanges()
{
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(QString, typedText);
    QFETCH(QColor, paintedColor);

    LabelFixture fixture({ item(Item::Equally, "1", "same", "red"), item(Item::Equally, "2", "same", "blue"),
        item(Item::Other, "", "v %%value%%", "gray") });
    // Reads the widget's current state each time it is called. The colour is in #rrggbb form, as
    // the reply carries it.
    const auto shown = [&]() {
        return QVariantMap { { "t", fixture.text->text() }, { "c", fixture.color().name() } };
    };
    fixture.label->setValue(first);
    const QVariantMap before = fixture.label->webVariant(QVariant(), false).toMap();
    QCOMPARE(before, shown());

    fixture.label->setValue(second);
    if (!typedText.isEmpty())
        fixture.text->setText(typedText);
    if (paintedColor.isValid()) {
        QPalette palette = fixture.text->palette();
        palette.setColor(QPalette::WindowText, paintedColor);
        fixture.text->setPalette(palette);
    }
    const QVariantMap after = fixture.label->webVariant(QVariant(), false).toMap();
    QCOMPARE(after, shown());
    // Makes sure each row really changed something between the two replies.
    QVERIFY(after != before);
}

void tst_XwpLabel::constructorText_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QVariantList>("items");
    QTest::addColumn<QString>("expected");

    // A pixel-sized font gives a "px" size and a point-sized one gives "pt". Only Bold gives
    // 'bold', so DemiBold comes out 'normal'. The colour name Red becomes #ff0000.
    QFont pixels("DejaVu Sans");
    pixels.setPixelSize(14);
    QFont bold("DejaVu Serif", 12, QFont::Bold);
    QFont demiBold("DejaVu Serif", 12, QFont::DemiBold);
    const QVariantList plain { item(Item::Other, "", "Pump on", "Red") };

    QTest::newRow("pixel font") << pixels << plain
                                << "new Vistag('14px', 'DejaVu Sans', 'normal', {t:'Pump on', c:'#ff0000'})";
    QTest::newRow("bold font") << bold << plain
                               << "new Vistag('12pt', 'DejaVu Serif', 'bold', {t:'Pump on', c:'#ff0000'})";
    QTest::newRow("demibold is normal")
        << demiBold << plain << "new Vistag('12pt', 'DejaVu Serif', 'normal', {t:'Pump on', c:'#ff0000'})";
    QTest::newRow("no colour gives black")
        << bold << QVariantList { item(Item::Other, "", "x") }
        << "new Vistag('12pt', 'DejaVu Serif', 'bold', {t:'x', c:'#000000'})";
    // Inside the single-quoted string, the quote, backslash, CR and LF are escaped with
    // backslashes, and "</" becomes "<\/".
    QTest::newRow("quote, backslash, line break and closing tag escaped")
        << bold << QVariantList { item(Item::Other, "", "It's a\\b\r\n</script>", "blue") }
        << "new Vistag('12pt', 'DejaVu Serif', 'bold', {t:'It\\'s a\\\\b\\r\\n<\\/script>', c:'#0000ff'})";
    // Marker-like "%1" and "%5" in user text must come through as they are.
    QTest::newRow("markers inside the text stay text")
        << bold << QVariantList { item(Item::Other, "", "%1 and %5") }
        << "new Vistag('12pt', 'DejaVu Serif', 'bold', {t:'%1 and %5', c:'#000000'})";
}

void tst_XwpLabel::constructorText()
{
    QFETCH(QFont, font);
    QFETCH(QVariantList, items);
    QFETCH(QString, expected);

    LabelFixture fixture(items, &font);
    fixture.label->setValue(1);
    // The argument makes no difference to the constructor text.
    QCOMPARE(fixture.label->webObject(true), expected);
    QCOMPARE(fixture.label->webObject(false), expected);
}

void tst_XwpLabel::constructorTextRunsInScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Level 5";
    QTest::newRow("quotes") << "It's \"full\"";
    QTest::newRow("code after a quote") << "'});alert(1);//";
    // Includes U+2028, which ES5 treats as a line terminator, so it can't appear raw inside a
    // string literal.
    QTest::newRow("line breaks") << QString("one\ntwo\r\nthree") + QChar(0x2028) + "four";
    QTest::newRow("backslashes") << "C:\\temp\\";
    QTest::newRow("closing script tag") << "</script><script>alert(1)</script>";
}

// The browser runs the constructor text against the library's own class; the
// text must arrive unchanged, whatever it holds.
void tst_XwpLabel::constructorTextRunsInScript()
{
    QFETCH(QString, text);

    QFile classFile(VISTAG_WEB_CLASS_FILE);
    QVERIFY(classFile.open(QIODevice::ReadOnly));
    QScriptEngine engine;
    // The class file is evaluated first, so Vistag exists when the label's constructor text runs.
    engine.evaluate(QString::fromUtf8(classFile.readAll()));
    QVERIFY(!engine.hasUncaughtException());

    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    LabelFixture fixture({ item(Item::Other, "", "%%value%%", "green") }, &font);
    fixture.label->setValue(text);

    const QScriptValue made = engine.evaluate(fixture.label->webObject(true));
    // On failure, the engine's exception text is printed.
    QVERIFY2(!engine.hasUncaughtException(), qPrintable(engine.uncaughtException().toString()));
    QCOMPARE(made.property("text").toString(), text);
    QCOMPARE(made.property("color").toString(), QString("#008000"));
    QCOMPARE(made.property("fontSize").toString(), QString("20px"));
    QCOMPARE(made.property("fontWeight").toString(), QString("normal"));

    engine.globalObject().setProperty("label", made);
    // An object updates text and colour. undefined must neither throw nor wipe out the last
    // values.
    engine.evaluate("label.setWebValue({t: 'later', c: '#123456'}); label.setWebValue(undefined);");
    QVERIFY(!engine.hasUncaughtException());
    QCOMPARE(made.property("text").toString(), QString("later"));
    QCOMPARE(made.property("color").toString(), QString("#123456"));
}

void tst_XwpLabel::insideObject()
{
    LabelFixture fixture;
    QVERIFY(fixture.text);
    QCOMPARE(fixture.text->parentWidget(), &fixture.host);
    // Lookup is by exact name. "Value" and the empty name find nothing.
    QVERIFY(!fixture.label->getInsideObject("Value"));
    QVERIFY(!fixture.label->getInsideObject(""));
    QVERIFY(fixture.label->haveSettingsDialog());
}

void tst_XwpLabel::returnValueAndWritable()
{
    LabelFixture fixture({ item(Item::Other, "", "%%value%%") });
    QSignalSpy returned(fixture.label, &XWidgetStandartComponentBaseClass::returnValueUpdatedSignal);
    QSignalSpy updated(fixture.label, &XWidgetStandartComponentBaseClass::valueUpdated);

    // setValue emits valueUpdated once. The value then comes back from both lastSetValue and
    // getValue.
    fixture.label->setValue(7);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(fixture.label->lastSetValue(), QVariant(7));
    QCOMPARE(fixture.label->getValue(), QVariant(7));

    // setReturnValue emits its own signal but changes neither the shown text nor getValue while
    // the label is not writable.
    fixture.label->setReturnValue(9);
    QCOMPARE(returned.count(), 1);
    QCOMPARE(fixture.text->text(), QString("7"));
    QCOMPARE(fixture.label->getValue(), QVariant(7));

    // Once writable, getValue gives the stored return value. Setting an invalid one still emits.
    fixture.label->setWritable(true);
    QCOMPARE(fixture.label->getValue(), QVariant(9));
    fixture.label->setReturnValue(QVariant());
    QCOMPARE(returned.count(), 2);
    QVERIFY(!fixture.label->getValue().isValid());
}

void tst_XwpLabel::editModeLetsMouseThrough()
{
    LabelFixture fixture;
    // While editing, the QLabel lets mouse events pass through. Leaving edit mode takes that away
    // again.
    fixture.label->setEditMode(true);
    QVERIFY(fixture.label->editMode());
    QVERIFY(fixture.text->testAttribute(Qt::WA_TransparentForMouseEvents));
    fixture.label->setEditMode(false);
    QVERIFY(!fixture.text->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// A component made and dropped before the host placed it (a widget whose
// settings were cancelled) takes its label with it.
void tst_XwpLabel::labelGoesWithAComponentNeverPlaced()
{
    auto* component = new XwpLabel;
    // A QPointer turns null when the QLabel is destroyed, so it can show whether the QLabel
    // outlived the component.
    const QPointer<QObject> text = component->getInsideObject("value");
    QVERIFY(text);
    delete component;
    QVERIFY(text.isNull());

    // Once placed, the label belongs to the widget, which outlives the component.
    LabelFixture placed;
    const QPointer<QLabel> placedText = placed.text;
    // Deleting a placed label leaves the QLabel alive. The host still owns it and deletes it when
    // the fixture goes.
    delete placed.label;
    QVERIFY(!placedText.isNull());
}

// A module's answer may be megabytes: the browser gets the value's own
// characters, not a copy, and the label, which lays out all it holds in the
// window's thread, only as much as a screen could show.
void tst_XwpLabel::largeValueShownAsItsHead()
{
    // The QLabel keeps the first 16 × 1024 characters and adds a horizontal ellipsis.
    const int shownLength = 16 * 1024;
    LabelFixture fixture({ item(Item::Other, "", "%%value%%") });
    const QString answer = QString(1024 * 1024, QLatin1Char('x'));
    fixture.label->setValue(answer);

    QCOMPARE(fixture.text->text(), QString(shownLength, QLatin1Char('x')) + QChar(0x2026));
    const QVariantMap reply = fixture.label->webVariant(QVariant(), false).toMap();
    // Equal constData pointers show the reply shares the value's own buffer rather than holding a
    // copy.
    QCOMPARE(reply.value(QStringLiteral("t")).toString().constData(), answer.constData());
    // The constructor text carries the whole value, not the shortened head.
    QVERIFY(fixture.label->webObject(false).contains(answer));

    const QString shortAnswer = QStringLiteral("short");
    // A short value afterwards is shown in full with no ellipsis, so the cut depends on each
    // value's length.
    fixture.label->setValue(shortAnswer);
    QCOMPARE(fixture.text->text(), shortAnswer);
}

// Creates the application object the widgets need and runs each test slot in the order declared.
QTEST_MAIN(tst_XwpLabel)
#include "tst_xwplabel.moc"
