#pragma once

#include "environmentproxy.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class WebqueryTransferLoop;

// A module's HTTP transfers. They run on the program's one transfer thread
// (WebqueryTransferLoop), so that nothing a server sends, or leaves unsent,
// can hold up the GUI thread, and so that a module costs no thread of its
// own.
//
// Threads: the object is made, called and destroyed in the GUI thread;
// finished() is emitted in the transfer thread and reaches the module as a
// queued call.
class WebqueryTransfers : public QObject
{
    Q_OBJECT

public:
    // NoResources: the program itself lacked a descriptor or memory for the
    // transfer; the server had no part in it.
    enum Outcome { Answered, Failed, TooLarge, TimedOut, NoResources };
    // An answer goes whole into the tab, the component and every browser
    // that shows it; counted as it is taken in, i.e. after decompression.
    static constexpr qint64 MAX_ANSWER_SIZE = 4 * 1024 * 1024;

    explicit WebqueryTransfers(QObject* parent = nullptr);
    // What is still running or waiting is dropped, unreported.
    ~WebqueryTransfers() override;

    // Sends an HTTP GET of the URL. Its end comes as finished(id, ...),
    // TimedOut at the latest when the deadline has passed, however long the
    // request waited for a connection.
    void get(quint64 id, const QUrl& url, const QDeadlineTimer& deadline);
    // Ends every transfer, running or waiting, without reporting it.
    void dropAll();

signals:
    // The whole body of an answer (an error page too); for a failure, the
    // reason as libcurl gives it and libcurl's error code (a CURLcode).
    void finished(quint64 id, int outcome, const QByteArray& body, const QString& reason, int error);

private:
    const EnvironmentProxy m_proxy;
    std::shared_ptr<WebqueryTransferLoop> m_loop;
    quint64 m_client = 0;
};
