/*
 * Tests how a standard widget runs its script: each test writes scripts/widget.js into this test's
 * application folder, builds a ScriptedWidget around a settings record, and reads back journal
 * entries, component values and script results. A message handler, installed once, sends the
 * script_config category's messages into the same event list as the journal, so the order of
 * configuration and evaluation can be checked. init cleans the folder and points s_events at the
 * test's list, and cleanup detaches it. Tests tune the record before create, because the widget is
 * built from it. The rows cover missing scripts, text decoding, errors at the critical level, the
 * value hook, the XObj interface, parameters kept across main-window runs, and memory the engine
 * holds after a run.
 */
#include "applicationdata.h"
#include "journalexchangeitem.h"
#include "mainwindow.h"
#include "testappfolder.h"
#include "xstoredfile.h"
#include "xwidgetstandart.h"
#include "xwidgetstandartcomponent.h"
#include "xwidgetstandartcomponentbaseclass.h"
#include "xwidgetstandartcomponentsettings.h"
#include "xwidgetstandartsettings.h"

#include <QApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QScriptEngine>
#include <QtTest>

#include <memory>

namespace {
// Built into this test's own widgets_components_lib by its CMakeLists.txt.
const QString VALUE_LIB = QStringLiteral("FixtureValue");
// The widget ID, which is also the journal source in every expected entry.
const QString WIDGET_ID = QStringLiteral("w1");
const QString SCRIPT_NAME = QStringLiteral("widget.js");
// The journal level expected for script errors, the last field of a w1/text/level entry.
const int CRITICAL = 3;

// How a value reaches alpha in fromSetter: from its setter object, from the debug dialog's model,
// or through the widget's name.
enum Road { FromSetter, FromDebugDialog, WidgetName };

// What the script configuration library reports, next to what the scripts
// journal, in the order both happen.
QStringList* s_events = nullptr;
// Saved when recordMessage is installed; every message outside script_config goes on to it.
QtMessageHandler s_previousHandler = nullptr;

// Messages of the script_config category are captured only while s_events points at a list; while
// it is null they too go to the previous handler.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (s_events && qstrcmp(context.category, "script_config") == 0) {
        s_events->append(QStringLiteral("config: ") + message);
        return;
    }
    s_previousHandler(type, context, message);
}

}

// Lets Road serve as a column type in test data.
Q_DECLARE_METATYPE(Road)

// A standard widget with two value components "alpha" and "beta" and the
// script of this test's <app>/scripts/widget.js, and what it journals.
class ScriptedWidget : public QObject
{
    Q_OBJECT

public:
    // Builds only the record: alpha and beta use the FixtureValue library, and alpha is connected
    // to beta. The widget waits for create, so a test can change the record first.
    explicit ScriptedWidget(const QString& scriptName = SCRIPT_NAME)
        : journal(WIDGET_ID)
    {
        record.base.id = WIDGET_ID;
        record.scriptName = scriptName;
        for (const QString& name : { QStringLiteral("alpha"), QStringLiteral("beta") }) {
            auto* component = new XWidgetStandartComponentSettings;
            component->name = name;
            component->libName = VALUE_LIB;
            record.components.append(component);
        }
        record.components.first()->connectToComponent = QStringLiteral("beta");
        // Each journal item is written as source/text/level, added to the event list when one is
        // active, and then deleted here.
        connect(&journal, &JournalExchangeItem::addSignal, this, [this](JournalItem* item) {
            entries.append(QStringLiteral("%1/%2/%3").arg(item->source, item->text).arg(item->level));
            if (s_events)
                s_events->append(QStringLiteral("journal: ") + item->text);
            delete item;
        });
    }

    void create()
    {
        parent.resize(400, 300);
        // Builds the widget under the sized parent with this record and journal; calling it again
        // replaces the widget.
        widget.reset(new XWidgetStandart(&record, &journal, &parent));
    }

    XWidgetStandartComponent* component(const QString& name) const
    {
        // Looks up a component by its settings name; a name that is not found gives null.
        for (XWidgetStandartComponent* c : widget->components) {
            if (c->settings->name == name)
                return c;
        }
        return nullptr;
    }

    // Evaluates in the widget's engine and turns an uncaught exception into text starting with
    // "uncaught: ", so every result can be compared as a string.
    QString evaluate(const QString& expression) const
    {
        const QScriptValue result = widget->engine->evaluate(expression);
        return widget->engine->hasUncaughtException()
            ? QStringLiteral("uncaught: ") + widget->engine->uncaughtException().toString()
            : result.toString();
    }

    XWidgetStandartSettings record;
    JournalExchangeItem journal;
    QWidget parent;
    // Declared last so it is destroyed first, while the record, journal and parent it was built
    // with still exist.
    std::unique_ptr<XWidgetStandart> widget;
    QStringList entries;
};

class tst_XWidgetStandartScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void configurationBeforeEvaluation();
    void noScript_data();
    void noScript();
    void scriptText_data();
    void scriptText();
    void evaluationError_data();
    void evaluationError();
    void signalHandlerException();
    void valueHandler_data();
    void valueHandler();
    void fromSetter_data();
    void fromSetter();
    void scriptInterface_data();
    void scriptInterface();
    void loadedSignalsAndParametersAcrossRuns();
    void garbageOfRunsCollected_data();
    void garbageOfRunsCollected();
    void largeValuesReleasedAfterTheHook();

private:
    // Every test writes the same file name under the application folder's scripts folder.
    static void writeScript(const QByteArray& text)
    {
        TestAppFolder::writeOwnFile(QStringLiteral("scripts/") + SCRIPT_NAME, text);
    }
    // Emits the component's own signal, as a module or dialog would, so the value goes through the
    // widget and its script hook.
    static void send(XWidgetStandartComponent* component, const QVariant& value, QObject* sender)
    {
        emit component->setValueHandlerSignal(component, value, sender);
    }

    // Filled through s_events while a test runs; init empties it.
    QStringList m_events;
};

void tst_XWidgetStandartScript::initTestCase()
{
    // Turns on the debug messages of script_config, so the configuration call shows up in the
    // event list.
    QLoggingCategory::setFilterRules(QStringLiteral("script_config.debug=true"));
    // Installed once for the whole run; the previous handler is kept for every other message.
    s_previousHandler = qInstallMessageHandler(recordMessage);
}

void tst_XWidgetStandartScript::init()
{
    // Each test starts with an empty application folder, so no script from an earlier test is
    // found.
    TestAppFolder::cleanOwnFolder();
    m_events.clear();
    s_events = &m_events;
}

void tst_XWidgetStandartScript::cleanup()
{
    s_events = nullptr;
}

void tst_XWidgetStandartScript::configurationBeforeEvaluation()
{
    writeScript("XObj.journalAdd(\"evaluated\");\n");
    ScriptedWidget w;
    w.create();

    const QString dir = QCoreApplication::applicationDirPath();
    const QVariantMap expected { { QStringLiteral("scriptLocation"), dir + QStringLiteral("/scripts") },
        { QStringLiteral("scriptFileName"), SCRIPT_NAME }, { QStringLiteral("applicationLocation"), dir } };
    QString configured;
    // Builds the expected message with QDebug from the same values, so spacing and quoting match
    // what the library logs; trimmed drops the surrounding blanks.
    QDebug(&configured) << "configuring" << w.widget->engine << "with" << expected;
    // The configuration message comes before the script's first journal entry, so the engine is
    // configured before the script runs.
    QCOMPARE(m_events,
        QStringList(
            { QStringLiteral("config: ") + configured.trimmed(), QStringLiteral("journal: evaluated") }));
}

void tst_XWidgetStandartScript::noScript_data()
{
    QTest::addColumn<QString>("scriptName");
    QTest::newRow("no script name") << QString();
    QTest::newRow("file does not exist") << QStringLiteral("absent.js");
}

void tst_XWidgetStandartScript::noScript()
{
    QFETCH(QString, scriptName);
    // A handler is written but never used: with no name, or a name whose file is missing, no
    // script is loaded.
    writeScript("function componentSetValueHandler(name, value) { return \"replaced\"; }\n");
    ScriptedWidget w(scriptName);
    w.create();

    // Nothing is configured or journaled, and the value reaches alpha unchanged.
    QVERIFY(m_events.isEmpty());
    // A widget without a script has no engine to pay for.
    QVERIFY(!w.widget->engine);
    send(w.component(QStringLiteral("alpha")), 5, nullptr);
    QCOMPARE(w.component(QStringLiteral("alpha"))->lastSetValue(), QVariant(5));
    QVERIFY(!w.widget->engine);
    // Without an engine, the script object has no valid XObj property.
    QVERIFY(!w.widget->getScriptObject().property(QStringLiteral("XObj")).isValid());
}

void tst_XWidgetStandartScript::scriptText_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("entries");

    // The file is read as UTF-8, so the two-byte sequences become ü and ß in the journal.
    QTest::newRow("UTF-8") << QByteArray("XObj.journalAdd(\"Gr\xc3\xbc\xc3\x9f"
                                         "e\");\n")
                           << QStringList { QStringLiteral("w1/Grüße/0") };
    // The explicit length keeps the zero byte and the broken text after it in the file; only what
    // comes before the zero is run.
    QTest::newRow("text ends at the first zero byte")
        << QByteArray("XObj.journalAdd(\"before\");\n\0XObj.journalAdd(\"after\"); (", 49)
        << QStringList { QStringLiteral("w1/before/0") };
    QTest::newRow("file path as name, first line 1")
        << QByteArray("try { throw new Error(\"where\"); }\n"
                      "catch (e) { XObj.journalAdd(e.fileName + \":\" + e.lineNumber); }\n")
        << QStringList { QStringLiteral("w1/%1:1/0")
                             .arg(TestAppFolder::ownFilePath(QStringLiteral("scripts/") + SCRIPT_NAME)) };
}

void tst_XWidgetStandartScript::scriptText()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, entries);
    writeScript(script);
    ScriptedWidget w;
    w.create();
    QCOMPARE(w.entries, entries);
}

void tst_XWidgetStandartScript::evaluationError_data()
{
    // The failing line is the seventh of the script, after six lines that define the handler and
    // comment on it.
    QTest::addColumn<QByteArray>("line7");
    QTest::addColumn<QString>("entry");

    QTest::newRow("thrown error") << QByteArray("throw new Error(\"seven\");")
                                  << QStringLiteral("Script: line 7, Error: seven");
    QTest::newRow("unknown function")
        << QByteArray("nothingLikeThis();")
        << QStringLiteral("Script: line 7, ReferenceError: Can't find variable: "
                          "nothingLikeThis");
    QTest::newRow("syntax error") << QByteArray("var = ;")
                                  << QStringLiteral("Script: line 7, SyntaxError: Parse error");
}

void tst_XWidgetStandartScript::evaluationError()
{
    QFETCH(QByteArray, line7);
    QFETCH(QString, entry);
    writeScript("function componentSetValueHandler(name, value) {\n"
                "    return \"replaced\";\n"
                "}\n"
                "// The handler above is defined, but the script\n"
                "// does not finish,\n"
                "// so it is never installed.\n"
        + line7 + "\n");
    ScriptedWidget w;
    w.create();

    // One critical entry names the line and the error, and the value then passes unchanged because
    // the handler was never installed.
    QCOMPARE(w.entries, QStringList { QStringLiteral("w1/%1/%2").arg(entry).arg(CRITICAL) });
    send(w.component(QStringLiteral("alpha")), 5, nullptr);
    QCOMPARE(w.component(QStringLiteral("alpha"))->lastSetValue(), QVariant(5));
}

void tst_XWidgetStandartScript::signalHandlerException()
{
    writeScript("XObj.clicked.connect(function () {\n"
                "    throw new Error(\"click failed\");\n"
                "});\n");
    ScriptedWidget w;
    w.create();
    QVERIFY(w.entries.isEmpty());

    QTest::mouseClick(w.widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseClick(w.widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Each click journals the error at the line of the throw, and the handler stays connected
    // after throwing, so two clicks give two entries.
    const QString entry = QStringLiteral("w1/Script: line 2, Error: click failed/%1").arg(CRITICAL);
    QCOMPARE(w.entries, QStringList({ entry, entry }));
}

void tst_XWidgetStandartScript::valueHandler_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QVariant>("delivered");
    QTest::addColumn<int>("entries");

    // The handler receives the component name, the value and whether it came from the setter; its
    // return value is what the component takes.
    const QByteArray identity
        = "function componentSetValueHandler(name, value, fromSetter) { return value; }\n";
    QTest::newRow("returns its second argument, number") << identity << QVariant(5) << QVariant(5) << 0;
    QTest::newRow("returns its second argument, text") << identity << QVariant("on") << QVariant("on") << 0;
    QTest::newRow("returns its second argument, invalid") << identity << QVariant() << QVariant() << 0;
    // Returning nothing delivers an invalid value, not the one sent.
    QTest::newRow("returns nothing") << QByteArray("function componentSetValueHandler(name, value) { }\n")
                                     << QVariant(5) << QVariant() << 0;
    QTest::newRow("replaces the value")
        << QByteArray("function componentSetValueHandler(name, value) { return name + \"=\" + value; }\n")
        << QVariant(5) << QVariant("alpha=5") << 0;
    // With no handler, or with one that is not a function, the value passes unchanged.
    QTest::newRow("no handler") << QByteArray("var unrelated = 1;\n") << QVariant(5) << QVariant(5) << 0;
    QTest::newRow("handler that is no function")
        << QByteArray("var componentSetValueHandler = 3;\n") << QVariant(5) << QVariant(5) << 0;
    // A thrown value is delivered as the result, and no journal entry is made.
    QTest::newRow("thrown value is delivered, not reported")
        << QByteArray("function componentSetValueHandler(name, value) { throw \"refused\"; }\n")
        << QVariant(5) << QVariant("refused") << 0;
    // Assigning the handler when standartWidgetsLoaded fires comes too late, so the value passes
    // unchanged.
    QTest::newRow("handler defined only later is never seen") << QByteArray(
        "XObj.standartWidgetsLoaded.connect(function () {\n"
        "    componentSetValueHandler = function () { return \"late\"; };\n"
        "});\n") << QVariant(5) << QVariant(5) << 0;
}

void tst_XWidgetStandartScript::valueHandler()
{
    QFETCH(QByteArray, script);
    QFETCH(QVariant, sent);
    QFETCH(QVariant, delivered);
    QFETCH(int, entries);
    writeScript(script);
    ScriptedWidget w;
    // Cleared before create, so alpha's value is passed on to no other component.
    w.record.components.first()->connectToComponent.clear();
    w.create();
    // Fired by hand, so the late-definition row gets its chance before the value is sent.
    w.widget->standartWidgetsLoadedSlot();

    XWidgetStandartComponent* alpha = w.component(QStringLiteral("alpha"));
    send(alpha, sent, nullptr);
    QCOMPARE(alpha->lastSetValue(), delivered);
    // The widget's variables hold the same delivered value under the component's name.
    QCOMPARE(w.widget->variables.value(QStringLiteral("alpha")), delivered);
    QCOMPARE(w.entries.size(), entries);
}

void tst_XWidgetStandartScript::fromSetter_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<bool>("alphaHasSetter");
    QTest::addColumn<QStringList>("calls");

    // alpha and beta are linked: a value that alpha takes as its own passes on
    // to beta, with alpha as the sender.
    QTest::newRow("the setter's value, then the connected component")
        << FromSetter << true << QStringList { "alpha:true", "beta:false" };
    // A sender other than alpha's setter gives fromSetter false, and while alpha has a setter the
    // value stops at alpha.
    QTest::newRow("debug road to a component with a setter")
        << FromDebugDialog << true << QStringList { "alpha:false" };
    QTest::newRow("debug road, then the connected component")
        << FromDebugDialog << false << QStringList { "alpha:false", "beta:false" };
    // Naming the widget on beta calls the hook for beta first, and then for alpha, which is linked
    // to it.
    QTest::newRow("the widget's name, then the connected component")
        << WidgetName << false << QStringList { "beta:false", "alpha:false" };
}

void tst_XWidgetStandartScript::fromSetter()
{
    QFETCH(Road, road);
    QFETCH(bool, alphaHasSetter);
    QFETCH(QStringList, calls);
    writeScript("function componentSetValueHandler(name, value, fromSetter) {\n"
                "    XObj.journalAdd(name + \":\" + fromSetter);\n"
                "    return value;\n"
                "}\n");
    ScriptedWidget w;
    w.record.name = QStringLiteral("Pump 1");
    w.create();
    QVERIFY(w.entries.isEmpty());
    // Stands in for a module that owns alpha's value and for the debug
    // dialog's table model.
    QObject module;
    QObject debugModel;
    XWidgetStandartComponent* alpha = w.component(QStringLiteral("alpha"));
    // module becomes alpha's setter only in these rows; the FromSetter row depends on it.
    if (alphaHasSetter)
        alpha->setSetter(&module);

    switch (road) {
    case FromSetter:
        send(alpha, 7, &module);
        break;
    case FromDebugDialog:
        send(alpha, 7, &debugModel);
        break;
    case WidgetName:
        // The record is changed after create, and setNameToComponent picks the change up when it
        // is called.
        w.record.setNameOnComponent = QStringLiteral("beta");
        w.widget->setNameToComponent();
        break;
    }
    // Each expected call becomes a journal entry of w1 at level 0.
    QStringList expected;
    for (const QString& call : calls)
        expected.append(QStringLiteral("w1/%1/0").arg(call));
    QCOMPARE(w.entries, expected);
}

void tst_XWidgetStandartScript::scriptInterface_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QStringList>("entries");

    const QVariantMap stored { { "kept", "yes" } };
    // Adds a row whose expected parameters default to the stored ones, unchanged, and whose
    // expected journal defaults to empty.
    auto row = [&](const char* name, const char* expression, const char* result,
                   const QVariantMap& parameters = QVariantMap { { "kept", "yes" } },
                   const QStringList& entries = QStringList()) {
        QTest::newRow(name) << QString::fromUtf8(expression) << QString::fromUtf8(result) << parameters
                            << entries;
    };

    // alpha names a component, so variableSet refuses it and the value 4 stays.
    row("variableSet on a component name is refused",
        "XObj.component(\"alpha\").setValue(4, null);"
        "[XObj.variableSet(\"alpha\", 1), XObj.variable(\"alpha\")].join()",
        "false,4");
    row("variableSet on a script variable",
        "XObj.variableAppend(\"v\", 1);"
        "[XObj.variableSet(\"v\", 2), XObj.variable(\"v\")].join()",
        "true,2");
    // An unknown name is neither set nor added; the list still holds only the two component names.
    row("variableSet on an unknown name adds nothing",
        "[XObj.variableSet(\"u\", 1), XObj.variablesList().join()].join(\"|\")", "false|alpha,beta");
    row("variableAppend of an existing name keeps the value",
        "[XObj.variableAppend(\"v\", 1), XObj.variableAppend(\"v\", 2), XObj.variable(\"v\"),"
        " XObj.variableAppend(\"alpha\")].join()",
        "true,false,1,false");
    // Reading an unknown name adds it with an undefined value.
    row("variable of an unknown name adds it",
        "[XObj.variable(\"x\") === undefined, XObj.variablesList().join()].join(\"|\")", "true|alpha,beta,x");
    // Sorted by code unit, so Zed, with its upper-case Z, comes before alpha.
    row("variablesList in ascending order",
        "XObj.variableAppend(\"b0\"); XObj.variableAppend(\"Zed\"); XObj.variablesList().join()",
        "Zed,alpha,b0,beta");
    row("getScriptParameter default is not added", "XObj.getScriptParameter(\"p\", 5)", "5");
    row("getScriptParameter without default", "XObj.getScriptParameter(\"p\") === undefined", "true");
    row("getScriptParameter of a stored parameter", "XObj.getScriptParameter(\"kept\", 5)", "yes");
    // Both the new parameter and the changed one land in the record's scriptParameters.
    row("setScriptParameter adds to the record",
        "XObj.setScriptParameter(\"p\", 6); XObj.setScriptParameter(\"kept\", \"no\");"
        "XObj.getScriptParameter(\"p\", 5)",
        "6", QVariantMap { { "kept", "no" }, { "p", 6 } });
    row("journalAdd with a text alone posts with level 0", "XObj.journalAdd(\"note\")", "undefined", stored,
        { "w1/note/0" });
    row("journalAdd with a level", "XObj.journalAdd(\"bad\", 2)", "undefined", stored, { "w1/bad/2" });
    // Positions count from 1: 1 and 2 give components, while 0, 3 and 1.5 give null, as does an
    // unknown name.
    row("component and getComponent by name and by position",
        "[XObj.component(\"beta\") === null, XObj.component(1) === null, XObj.getComponent(2) === null,"
        " XObj.component(\"gamma\") === null, XObj.component(0) === null, XObj.component(3) === null,"
        " XObj.component(1.5) === null].join()",
        "false,false,false,true,true,true,true");
    row("a component's value set by the script reaches its connected component",
        "XObj.component(\"alpha\").setValue(4, XObj); XObj.variable(\"beta\")", "4");
    row("getScriptObject is the global object", "var marker = 8; XObj.getScriptObject().marker", "8");
    row("id of the base widget", "XObj.id()", "w1");
    // Signals are numbered in append order from 0: emitting stop by name gives 1 with data 5,
    // emitting 0 gives go, and an unknown name gives -1 with undefined data.
    row("script signals of the base widget",
        "var got = [];"
        "XObj.xsignal.connect(function (name, number, data) { got.push(name + number + data); });"
        "[XObj.xsignalAppend(\"go\"), XObj.xsignalAppend(\"stop\"), XObj.xsignalList().join()].join();"
        "XObj.xsignalEmit(\"stop\", 5); XObj.xsignalEmit(0, 6); XObj.xsignalEmit(\"none\");"
        "got.join()",
        "stop15,go06,none-1undefined");
    // Only existing script variables are set and returned: v becomes 2, the component alpha is
    // left out, and the unknown w is not added.
    row("exchangeData of the base widget sets script variables only",
        "XObj.variableAppend(\"v\", 1); var m = XObj.exchangeData({ v: 2, alpha: 3, w: 4 });"
        "[m.v, m.alpha === undefined, \"w\" in m].join()",
        "2,true,false");
    row("getOtherWidget of an unknown ID", "XObj.getOtherWidget(\"nobody\") === null", "true");
    row("animationDo", "XObj.animationDo(10); XObj.animationDo(); \"ran\"", "ran");
    // Private slots are not visible as properties, while allLoadedSlot and the clicked signal are.
    row("private slots are not reachable",
        "[typeof XObj.scriptHandlerException, typeof XObj.debugChanged, typeof XObj.allLoadedSlot,"
        " typeof XObj.clicked.connect].join()",
        "undefined,undefined,function,function");
}

void tst_XWidgetStandartScript::scriptInterface()
{
    QFETCH(QString, expression);
    QFETCH(QString, result);
    QFETCH(QVariantMap, parameters);
    QFETCH(QStringList, entries);
    // A script made of one comment line, so the widget has an engine but nothing runs before the
    // test's own evaluation.
    writeScript("// Everything happens in the test's own evaluations.\n");
    ScriptedWidget w;
    w.record.scriptParameters = QVariantMap { { "kept", "yes" } };
    w.create();

    QCOMPARE(w.evaluate(expression), result);
    // Scripts change the record itself, which must equal the row's expected parameters.
    QCOMPARE(w.record.scriptParameters, parameters);
    QCOMPARE(w.entries, entries);
}

void tst_XWidgetStandartScript::loadedSignalsAndParametersAcrossRuns()
{
    writeScript("function count(name) {\n"
                "    XObj.setScriptParameter(name, XObj.getScriptParameter(name, 0) + 1);\n"
                "}\n"
                "XObj.standartWidgetsLoaded.connect(function () { count(\"standartWidgetsLoaded\"); });\n"
                "XObj.allLoaded.connect(function () { count(\"allLoaded\"); });\n");
    // The stored widget file names the script and holds one parameter; it is read back after each
    // run.
    const QString swPath
        = TestAppFolder::ownFilePath(QStringLiteral("standart_widgets/") + WIDGET_ID + QStringLiteral(".sw"));
    TestAppFolder::writeOwnFile(QStringLiteral("standart_widgets/") + WIDGET_ID + QStringLiteral(".sw"),
        QStringLiteral("{\"base\": {\"id\": \"%1\"}, \"scriptName\": \"%2\","
                       " \"scriptParameters\": {\"kept\": \"yes\"}}")
            .arg(WIDGET_ID, SCRIPT_NAME)
            .toUtf8());

    // One ApplicationData serves both runs.
    ApplicationData applicationData;
    for (int run = 1; run <= 2; ++run) {
        {
            // Each run builds and destroys a main window, and the parameters are read from the
            // file only after it is gone.
            MainWindow window(&applicationData);
        }
        QVariantMap stored;
        QVERIFY(XStoredFile::readJsonObject(swPath, &stored));
        // The counters equal the run number, so each signal fired once per run and the second run
        // started from what the first one stored.
        const QVariantMap expected { { "kept", "yes" }, { "allLoaded", run },
            { "standartWidgetsLoaded", run } };
        QCOMPARE(stored.value(QStringLiteral("scriptParameters")).toMap(), expected);
    }
}

void tst_XWidgetStandartScript::garbageOfRunsCollected_data()
{
    QTest::addColumn<bool>("click");
    QTest::newRow("a click") << true;
    QTest::newRow("a value through the value hook") << false;
}

// A run that allocates little never brings the engine to its own collection:
// what it leaves must not wait for that.
void tst_XWidgetStandartScript::garbageOfRunsCollected()
{
    QFETCH(bool, click);
    writeScript("var held = null;\n"
                "function componentSetValueHandler(name, value) { held = null; return value; }\n"
                "XObj.clicked.connect(function () { held = null; });\n");
    ScriptedWidget w;
    w.create();
    // The engine is taken after create, when the script has already run once.
    QScriptEngine* engine = w.widget->engine;
    // A QObject owned by the script engine and reachable only through held; the QPointer turns
    // null once the object is deleted.
    QPointer<QObject> dropped = new QObject;
    engine->globalObject().setProperty(
        QStringLiteral("held"), engine->newQObject(dropped, QScriptEngine::ScriptOwnership));

    // Either road runs script code that sets held to null.
    if (click)
        w.widget->mainClick();
    else
        send(w.component(QStringLiteral("alpha")), 5, nullptr);
    QCOMPARE(w.evaluate(QStringLiteral("held")), QStringLiteral("null"));
    // Waits, with the event loop turning, until the dropped object is deleted, which happens only
    // after the engine collects garbage.
    QTRY_VERIFY(dropped.isNull());
}

// Each value the hook sees stays with the engine until it collects, and a
// module's answer may be megabytes: a few answers, not hundreds, may wait.
void tst_XWidgetStandartScript::largeValuesReleasedAfterTheHook()
{
    // Sixteen values of 4 MB each, 64 MB in all, sent to alpha alone.
    const int valueCount = 16;
    const int valueSize = 4 * 1024 * 1024;
    writeScript("function componentSetValueHandler(name, value) { return value; }\n");
    ScriptedWidget w;
    // alpha is not connected to beta, so every value stays with alpha.
    w.record.components.first()->connectToComponent.clear();
    w.create();
    XWidgetStandartComponent* alpha = w.component(QStringLiteral("alpha"));

    QVector<QByteArray> values;
    for (int i = 0; i < valueCount; ++i) {
        values.append(QByteArray(valueSize, char('a' + i)));
        send(alpha, values.last(), nullptr);
    }
    // The last value is held by alpha, so the count below leaves it out.
    QCOMPARE(alpha->lastSetValue().toByteArray(), values.last());
    // A value whose data is still shared with another holder is not detached; the count is how
    // many of the earlier values are still held somewhere.
    const auto stillHeld = [&values]() {
        int held = 0;
        for (int i = 0; i < values.size() - 1; ++i)
            held += values.at(i).isDetached() ? 0 : 1;
        return held;
    };
    // Without a turn of the event loop: the engine collected on its own.
    QVERIFY2(stillHeld() <= valueCount / 2, qPrintable(QString::number(stillHeld())));
    // With the event loop turning, every earlier value must be let go.
    QTRY_COMPARE(stillHeld(), 0);
}

QTEST_MAIN(tst_XWidgetStandartScript)
#include "tst_xwidgetstandartscript.moc"
