/*
 * Holds the web server's settings box and its connections object, and each time the box reports
 * loaded settings it stops listening and, if enabled, listens again. The connections object does
 * the listening; this class only restarts it, shows the state text in the box and sends failures
 * to the journal. After a successful listen it warns once per object when the descriptor limit is
 * below what the full number of connections sending files would need.
 */
#include "xserver.h"

#include "xserverconnections.h"
#include "xserverlistener.h"
#include "xserversettings.h"
#include "xserverwidget.h"

namespace {
// What every connection sending a file needs at once, with the program's own
// reserve: a descriptor limit below it is told of.
const qint64 DESCRIPTORS_WANTED = 2 * XServerListener::MAX_CONNECTIONS + XServerListener::RESERVED_DESCRIPTORS;
}

XServer::XServer(XServerSettings* settings, QObject* parent)
    : QTcpServer(parent)
    , m_settings(settings)
    , m_widget(new XServerWidget(settings))
    , m_connections(std::make_unique<XServerConnections>())
{
    connect(m_widget, &XServerWidget::settingsLoaded, this, &XServer::settingsLoaded);
}

XServer::~XServer()
{
    // The connections are torn down before the widget is deleted.
    m_connections.reset();
    // A box that nobody laid out is still ours.
    if (m_widget && !m_widget->parent())
        delete m_widget;
}

XServerWidget* XServer::widget() const
{
    return m_widget;
}

int XServer::activeConnections() const
{
    return m_connections->active();
}

bool XServer::isListening() const
{
    return m_connections->isListening();
}

quint16 XServer::serverPort() const
{
    return m_connections->port();
}

void XServer::settingsLoaded()
{
    // Connections already accepted go on.
    m_connections->stopListening();
    QString state;
    if (m_settings->enabled) {
        // An empty error string means the listen succeeded.
        const QString error = m_connections->listen(
            quint16(m_settings->port), m_settings->delay, m_settings->secureConnection);
        state = error.isEmpty() ? tr("Listening") : tr("Error") + QStringLiteral(". ") + error;
        if (error.isEmpty())
            journalDescriptorLimit();
        else
            emit journalEntry(tr("The web server cannot listen on port %1: %2").arg(m_settings->port).arg(error),
                JournalItem::ITEM_LEVEL_CRITICAL);
    } else {
        state = tr("Closed");
    }
    if (m_widget)
        m_widget->setStateText(state);
}

void XServer::journalDescriptorLimit()
{
    const qint64 limit = m_connections->descriptorLimit();
    // A limit of zero or less counts as unknown and is never reported; once reported, later
    // reloads stay silent.
    if (m_limitJournalled || limit <= 0 || limit >= DESCRIPTORS_WANTED)
        return;
    m_limitJournalled = true;
    // The places reported are the smaller of the connection maximum and the descriptor budget: a
    // budget of 40 against a maximum of 100 reports 40.
    const qint64 places = qMin<qint64>(XServerListener::MAX_CONNECTIONS, m_connections->descriptorBudget());
    emit journalEntry(tr("The program may have only %1 files and connections open at once (its descriptor "
                         "limit, raised as far as the system allows): the web server holds at most %2 "
                         "connections, fewer while it sends large files")
                          .arg(limit)
                          .arg(places),
        JournalItem::ITEM_LEVEL_WARNING);
}
