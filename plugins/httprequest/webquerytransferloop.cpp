#include "webquerytransferloop.h"

#include "namelookups.h"
#include "webquerytransfers.h"
#include "xdescriptors.h"

#include <QMutexLocker>

#include <curl/curl.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {
// Connections open at once for one module to one server, and to all
// servers. Its requests beyond them wait, each for a connection to its own
// server; their deadlines run meanwhile.
const int CONNECTIONS_PER_SERVER = 6;
const int CONNECTIONS_IN_ALL = 64;
// Connections kept open after their answer, for the next request to the same
// server, for all modules together; beyond them the oldest is closed.
const long IDLE_CONNECTIONS_KEPT = 64;
const char PROTOCOLS[] = "http,https";
// What a browser-like client says it is; some servers refuse a request
// that names no client.
const char USER_AGENT[] = "Mozilla/5.0";
// Credentials go to a server (or a proxy) only when it asks for them with
// one of these schemes, as Qt's network client sent them: with more than one
// allowed, libcurl first asks without them.
const long AUTHENTICATION_SCHEMES = CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;
// A scheme a server asked with that libcurl does not know.
const long UNKNOWN_SCHEME = 1L << 30;
// How long the addresses looked up for a name are used, as long as
// libcurl's own cache of them would.
const int ADDRESS_LIFE_MS = 60 * 1000;

// The sooner of two waits in milliseconds, -1 standing for none.
int earliest(int a, qint64 b)
{
    if (b < 0)
        return a;
    const int ms = int(qMin<qint64>(b, std::numeric_limits<int>::max()));
    return a < 0 ? ms : qMin(a, ms);
}

// The program's own lack: no descriptor or no memory left for a connection.
bool isLackOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

long schemeOf(const char* challenge, size_t length)
{
    const QByteArray name
        = QByteArray::fromRawData(challenge, int(length)).trimmed().split(' ').value(0).toLower();
    if (name == "basic")
        return CURLAUTH_BASIC;
    if (name == "digest")
        return CURLAUTH_DIGEST;
    if (name == "ntlm")
        return CURLAUTH_NTLM;
    return UNKNOWN_SCHEME;
}

// What to allow for a server (or proxy) that asked with these schemes
// before: one that asked with Basic alone gets the credentials with the
// request itself, as Qt's client sent them once asked; any other is asked
// first without them.
long schemesToAllow(const std::map<QByteArray, long>& asked, const QByteArray& key)
{
    const auto found = asked.find(key);
    return found != asked.end() && found->second == CURLAUTH_BASIC ? CURLAUTH_BASIC : AUTHENTICATION_SCHEMES;
}
}

class WebqueryTransferLoop::Worker
{
public:
    explicit Worker(WebqueryTransferLoop* owner);
    ~Worker();

    bool isReady() const { return m_multi; }
    void run();

private:
    // One transfer, from its request to its end; its body grows in
    // takeBody().
    struct Transfer
    {
        quint64 client = 0;
        quint64 id = 0;
        CURL* easy = nullptr;
        QDeadlineTimer deadline;
        QByteArray body;
        QByteArray connectHost;
        bool numericHost = false;
        QByteArray slot;
        QByteArray server;
        QByteArray proxy;
        // The addresses of connectHost, handed to libcurl's cache.
        curl_slist* addresses = nullptr;
        bool tooLarge = false;
        // The status of the latest answer head, and the schemes the server
        // (proxy) asked with in a 401 (407).
        int status = 0;
        long serverSchemes = 0;
        long proxySchemes = 0;
        // Why the latest socket could not be opened (an errno).
        int socketError = 0;
        std::set<curl_socket_t> sockets;
        bool lostSocket = false;
        char error[CURL_ERROR_SIZE] = {};
    };
    // A module.
    struct Client
    {
        // Cookies a server sets come back to it on the module's later requests.
        CURLSH* cookies = nullptr;
        // Transfers in libcurl's hands, by the host and port they connect to.
        std::map<QByteArray, int> transfersBySlot;
        int transfers = 0;
        // Read without adding an entry, which only a started transfer makes.
        int transfersTo(const QByteArray& slot) const
        {
            const auto found = transfersBySlot.find(slot);
            return found == transfersBySlot.end() ? 0 : found->second;
        }
        // Requests whose addresses are known, waiting for a connection of
        // the module's, in the order they came.
        std::deque<Request> waiting;
        // The schemes each server (proxy) asked with, by "scheme://host:port"
        // (the proxy's URL).
        std::map<QByteArray, long> serverAsked;
        std::map<QByteArray, long> proxyAsked;
    };
    // The addresses of a name, in the order they are tried, and how long
    // they may be used.
    struct Addresses
    {
        QList<QByteArray> list;
        QDeadlineTimer fresh;
    };

    // libcurl's callbacks, called in the transfer thread.
    static size_t takeBody(char* data, size_t size, size_t count, void* user);
    static size_t takeHeader(char* data, size_t size, size_t count, void* user);
    static int watchSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* socketData);
    static int setTimer(CURLM* multi, long timeoutMs, void* user);
    static curl_socket_t openSocket(void* user, curlsocktype purpose, curl_sockaddr* address);
    static int startLookup(void* resolverState, void* reserved, void* user);

    static QByteArray slotOf(const Request& request);
    Client& client(quint64 id);
    void take(const Command& command);
    void admit(const Request& request);
    void takeLookups();
    void askForNames();
    void startWaiting();
    void start(Client& client, const Request& request);
    void waitAndAct();
    void collectFinished();
    void runStalled();
    void expire();
    void promote(const QByteArray& name, const char* address);
    void finish(Transfer* transfer, int outcome, const QString& reason = QString(), int error = CURLE_OK);
    void release(Transfer* transfer);
    void dropClient(quint64 id);
    void removeClient(quint64 id);
    void reportEarly(const Request& request, int outcome, const QString& reason, int error);

    WebqueryTransferLoop* m_owner;
    CURLM* m_multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> m_transfers;
    std::map<quint64, Client> m_clients;
    // Clients with requests waiting for a connection.
    std::set<quint64> m_clientsWaiting;
    std::shared_ptr<NameLookups> m_lookups;
    std::shared_ptr<NameLookups::Client> m_lookupClient;
    // Requests whose host's addresses are being looked up, in the order
    // they came.
    std::vector<Request> m_waitingForAddresses;
    // Names being looked up, with the latest deadline asked for.
    std::map<QByteArray, QDeadlineTimer> m_asked;
    std::map<QByteArray, Addresses> m_addresses;
    // The sockets libcurl waits on and for what (poll events).
    std::map<curl_socket_t, short> m_sockets;
    QDeadlineTimer m_curlTimer { QDeadlineTimer::Forever };
    bool m_socketLost = false;
};

size_t WebqueryTransferLoop::Worker::takeBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + qint64(bytes) > WebqueryTransfers::MAX_ANSWER_SIZE) {
        transfer->tooLarge = true;
        // Anything but the size given ends the transfer here.
        return 0;
    }
    transfer->body.append(data, int(bytes));
    return bytes;
}

size_t WebqueryTransferLoop::Worker::takeHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    static const char STATUS[] = "HTTP/";
    static const char SERVER_ASKS[] = "www-authenticate:";
    static const char PROXY_ASKS[] = "proxy-authenticate:";
    if (bytes > sizeof STATUS && qstrncmp(data, STATUS, sizeof STATUS - 1) == 0) {
        const QByteArray line = QByteArray::fromRawData(data, int(bytes));
        transfer->status = line.mid(line.indexOf(' ') + 1, 3).toInt();
    } else if (transfer->status == 401 && bytes > sizeof SERVER_ASKS
        && qstrnicmp(data, SERVER_ASKS, sizeof SERVER_ASKS - 1) == 0) {
        transfer->serverSchemes |= schemeOf(data + sizeof SERVER_ASKS - 1, bytes - (sizeof SERVER_ASKS - 1));
    } else if (transfer->status == 407 && bytes > sizeof PROXY_ASKS
        && qstrnicmp(data, PROXY_ASKS, sizeof PROXY_ASKS - 1) == 0) {
        transfer->proxySchemes |= schemeOf(data + sizeof PROXY_ASKS - 1, bytes - (sizeof PROXY_ASKS - 1));
    }
    return bytes;
}

int WebqueryTransferLoop::Worker::watchSocket(
    CURL* easy, curl_socket_t socket, int what, void* user, void* socketData)
{
    Q_UNUSED(socketData)
    auto* worker = static_cast<Worker*>(user);
    Transfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    if (what == CURL_POLL_REMOVE) {
        worker->m_sockets.erase(socket);
        if (transfer && transfer->sockets.erase(socket) && transfer->sockets.empty()) {
            transfer->lostSocket = true;
            worker->m_socketLost = true;
        }
        return 0;
    }
    // Sockets of libcurl's own making (those of a name lookup) are made
    // close-on-exec as soon as they are heard of; connections are opened so.
    if (!worker->m_sockets.count(socket))
        XDescriptors::markCloseOnExec(socket);
    short events = 0;
    if (what & CURL_POLL_IN)
        events |= POLLIN;
    if (what & CURL_POLL_OUT)
        events |= POLLOUT;
    worker->m_sockets[socket] = events;
    if (transfer) {
        transfer->sockets.insert(socket);
        transfer->lostSocket = false;
    }
    return 0;
}

int WebqueryTransferLoop::Worker::setTimer(CURLM* multi, long timeoutMs, void* user)
{
    Q_UNUSED(multi)
    static_cast<Worker*>(user)->m_curlTimer = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                            : QDeadlineTimer(timeoutMs, Qt::PreciseTimer);
    return 0;
}

int WebqueryTransferLoop::Worker::startLookup(void* resolverState, void* reserved, void* user)
{
    Q_UNUSED(resolverState)
    Q_UNUSED(reserved)
    // Host names are looked up beforehand and their addresses handed over:
    // a lookup of libcurl's own, in a thread of its own that outlives the
    // transfer, is refused. Numeric addresses need none.
    return static_cast<Transfer*>(user)->numericHost ? 0 : 1;
}

curl_socket_t WebqueryTransferLoop::Worker::openSocket(
    void* user, curlsocktype purpose, curl_sockaddr* address)
{
    Q_UNUSED(purpose)
    const int descriptor = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (descriptor < 0) {
        static_cast<Transfer*>(user)->socketError = errno;
        return CURL_SOCKET_BAD;
    }
    return descriptor;
}

WebqueryTransferLoop::Worker::Worker(WebqueryTransferLoop* owner)
    : m_owner(owner)
    , m_lookups(NameLookups::shared())
    , m_lookupClient(std::make_shared<NameLookups::Client>([owner] { owner->wake(); }))
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // libcurl opens a pair of sockets of its own here, not close-on-exec,
    // and tells nobody which. Every other descriptor of the program is
    // close-on-exec already, so all are marked.
    m_multi = curl_multi_init();
    XDescriptors::markAllCloseOnExec();
    if (!m_multi)
        return;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, watchSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, setTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, IDLE_CONNECTIONS_KEPT);
}

WebqueryTransferLoop::Worker::~Worker()
{
    // A lookup still running ends later, unheard.
    m_lookupClient->detach();
    while (!m_clients.empty())
        removeClient(m_clients.begin()->first);
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void WebqueryTransferLoop::Worker::run()
{
    for (;;) {
        QVector<Command> commands;
        {
            QMutexLocker lock(&m_owner->m_inboxMutex);
            if (m_owner->m_stop)
                return;
            commands.swap(m_owner->m_inbox);
        }
        for (const Command& command : qAsConst(commands))
            take(command);
        takeLookups();
        askForNames();
        startWaiting();
        waitAndAct();
        collectFinished();
        runStalled();
        expire();
    }
}

WebqueryTransferLoop::Worker::Client& WebqueryTransferLoop::Worker::client(quint64 id)
{
    Client& found = m_clients[id];
    if (!found.cookies) {
        found.cookies = curl_share_init();
        if (found.cookies)
            curl_share_setopt(found.cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    return found;
}

void WebqueryTransferLoop::Worker::take(const Command& command)
{
    switch (command.kind) {
    case Command::Get:
        admit(command.request);
        break;
    case Command::DropAll:
        dropClient(command.request.client);
        break;
    case Command::RemoveClient:
        removeClient(command.request.client);
        break;
    }
}

QByteArray WebqueryTransferLoop::Worker::slotOf(const Request& request)
{
    return request.connectHost + ':' + QByteArray::number(request.connectPort);
}

void WebqueryTransferLoop::Worker::reportEarly(
    const Request& request, int outcome, const QString& reason, int error)
{
    m_owner->report(request.client, request.id, outcome, QByteArray(), reason, error);
}

void WebqueryTransferLoop::Worker::admit(const Request& request)
{
    if (request.deadline.hasExpired()) {
        reportEarly(request, WebqueryTransfers::TimedOut, QString(), CURLE_OPERATION_TIMEDOUT);
        return;
    }
    const auto known = m_addresses.find(request.connectHost);
    if (request.numericHost || (known != m_addresses.end() && !known->second.fresh.hasExpired())) {
        client(request.client).waiting.push_back(request);
        m_clientsWaiting.insert(request.client);
        return;
    }
    m_waitingForAddresses.push_back(request);
}

void WebqueryTransferLoop::Worker::takeLookups()
{
    for (const NameLookups::Result& result : m_lookupClient->takeResults()) {
        m_asked.erase(result.name);
        if (result.status == NameLookups::Result::Found)
            m_addresses[result.name] = { result.addresses, QDeadlineTimer(ADDRESS_LIFE_MS) };
        else if (result.status == NameLookups::Result::NotFound)
            m_addresses.erase(result.name);
        std::vector<Request> waiting;
        for (const Request& request : m_waitingForAddresses) {
            if (request.connectHost != result.name) {
                waiting.push_back(request);
            } else if (result.status == NameLookups::Result::Found) {
                client(request.client).waiting.push_back(request);
                m_clientsWaiting.insert(request.client);
            } else if (result.status == NameLookups::Result::NotFound) {
                const bool proxy = !request.proxy.isEmpty();
                reportEarly(request, WebqueryTransfers::Failed,
                    QStringLiteral("Could not resolve %1: %2 (%3)")
                        .arg(proxy ? QStringLiteral("proxy") : QStringLiteral("host"),
                            QString::fromLatin1(result.name), result.reason),
                    proxy ? CURLE_COULDNT_RESOLVE_PROXY : CURLE_COULDNT_RESOLVE_HOST);
            } else {
                // Not looked up: its deadline had passed. Asked for again.
                waiting.push_back(request);
            }
        }
        m_waitingForAddresses.swap(waiting);
    }
}

void WebqueryTransferLoop::Worker::askForNames()
{
    for (const Request& request : m_waitingForAddresses) {
        if (request.deadline.hasExpired())
            continue;
        const auto asked = m_asked.find(request.connectHost);
        if (asked != m_asked.end() && !(asked->second < request.deadline))
            continue;
        // A lookup holds one of the server's connections: it starts only
        // beside fewer than that many transfers of the module to the host.
        if (asked == m_asked.end()
            && client(request.client).transfersTo(slotOf(request)) >= CONNECTIONS_PER_SERVER)
            continue;
        m_lookups->lookUp(m_lookupClient, request.connectHost, request.deadline);
        m_asked[request.connectHost] = request.deadline;
    }
}

void WebqueryTransferLoop::Worker::startWaiting()
{
    for (auto id = m_clientsWaiting.begin(); id != m_clientsWaiting.end();) {
        Client& waitingClient = client(*id);
        std::deque<Request> stillWaiting;
        while (!waitingClient.waiting.empty()) {
            const Request request = std::move(waitingClient.waiting.front());
            waitingClient.waiting.pop_front();
            if (waitingClient.transfers < CONNECTIONS_IN_ALL
                && waitingClient.transfersTo(slotOf(request)) < CONNECTIONS_PER_SERVER)
                start(waitingClient, request);
            else
                stillWaiting.push_back(request);
        }
        waitingClient.waiting.swap(stillWaiting);
        id = waitingClient.waiting.empty() ? m_clientsWaiting.erase(id) : std::next(id);
    }
}

void WebqueryTransferLoop::Worker::start(Client& client, const Request& request)
{
    const qint64 remaining = request.deadline.remainingTime();
    if (remaining == 0) {
        reportEarly(request, WebqueryTransfers::TimedOut, QString(), CURLE_OPERATION_TIMEDOUT);
        return;
    }
    QByteArray addresses;
    if (!request.numericHost) {
        const auto known = m_addresses.find(request.connectHost);
        if (known == m_addresses.end()) {
            m_waitingForAddresses.push_back(request);
            return;
        }
        addresses = known->second.list.join(',');
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        reportEarly(request, WebqueryTransfers::NoResources,
            QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)), CURLE_OUT_OF_MEMORY);
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->client = request.client;
    transfer->id = request.id;
    transfer->easy = easy;
    transfer->deadline = request.deadline;
    transfer->connectHost = request.connectHost;
    transfer->numericHost = request.numericHost;
    transfer->slot = slotOf(request);
    transfer->server = request.server;
    transfer->proxy = request.proxy;
    if (!addresses.isEmpty()) {
        // Every address of the name, in the order they are to be tried.
        const QByteArray entry
            = request.connectHost + ':' + QByteArray::number(request.connectPort) + ':' + addresses;
        transfer->addresses = curl_slist_append(nullptr, entry.constData());
    }
    ++client.transfers;
    ++client.transfersBySlot[transfer->slot];
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, PROTOCOLS);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, PROTOCOLS);
    // A redirect is an answer of its own, as the module has always taken it.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Inflated as it streams in, so takeBody() counts what the answer becomes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, USER_AGENT);
    // The proxy is chosen as Qt's client chose it, not by libcurl's reading
    // of the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.constData());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!request.proxyUser.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxyUser.constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxyPassword.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, schemesToAllow(client.serverAsked, request.server));
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, schemesToAllow(client.proxyAsked, request.proxy));
    curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer->addresses);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, startLookup);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, transfer.get());
    if (remaining > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(remaining));
    if (client.cookies)
        curl_easy_setopt(easy, CURLOPT_SHARE, client.cookies);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    Transfer* started = transfer.get();
    m_transfers.emplace(easy, std::move(transfer));
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        finish(started, WebqueryTransfers::Failed, QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT)),
            CURLE_FAILED_INIT);
}

void WebqueryTransferLoop::Worker::waitAndAct()
{
    std::vector<pollfd> polled { { m_owner->m_wakeRead, POLLIN, 0 } };
    for (const auto& socket : m_sockets)
        polled.push_back({ socket.first, socket.second, 0 });
    int timeoutMs = earliest(-1, m_curlTimer.remainingTime());
    for (const auto& transfer : m_transfers)
        timeoutMs = earliest(timeoutMs, transfer.second->deadline.remainingTime());
    for (const Request& request : m_waitingForAddresses)
        timeoutMs = earliest(timeoutMs, request.deadline.remainingTime());
    for (const quint64 id : m_clientsWaiting) {
        for (const Request& request : m_clients[id].waiting)
            timeoutMs = earliest(timeoutMs, request.deadline.remainingTime());
    }
    if (poll(polled.data(), polled.size(), timeoutMs) < 0 && errno != EINTR)
        return;

    if (polled.front().revents) {
        char drained[64];
        while (read(m_owner->m_wakeRead, drained, sizeof drained) > 0) { }
    }
    int running = 0;
    for (size_t i = 1; i < polled.size(); ++i) {
        const pollfd& entry = polled.at(i);
        // An earlier action may have closed it since.
        if (!entry.revents || !m_sockets.count(entry.fd))
            continue;
        int mask = 0;
        if (entry.revents & (POLLIN | POLLHUP))
            mask |= CURL_CSELECT_IN;
        if (entry.revents & POLLOUT)
            mask |= CURL_CSELECT_OUT;
        if (entry.revents & (POLLERR | POLLNVAL))
            mask |= CURL_CSELECT_ERR;
        curl_multi_socket_action(m_multi, entry.fd, mask, &running);
    }
    if (m_curlTimer.hasExpired()) {
        curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
        // libcurl calls setTimer() only when its next time-out changes. One
        // that it reported in whole milliseconds, rounded down, may not have
        // been due a moment ago, and is not reported again: it is asked for.
        long nextMs = -1;
        curl_multi_timeout(m_multi, &nextMs);
        setTimer(m_multi, nextMs, this);
    }
}

void WebqueryTransferLoop::Worker::runStalled()
{
    if (!std::exchange(m_socketLost, false))
        return;
    // libcurl gives up on one address of a name (a connection that timed
    // out or was refused) and closes its socket, but tries the next address
    // only when the transfer runs again, which nothing asks for when neither
    // a socket nor a time-out of it is due. Such transfers run once more, at
    // most once a turn and only when one has lost its last socket.
    bool stalled = false;
    for (const auto& transfer : m_transfers) {
        if (std::exchange(transfer.second->lostSocket, false) && transfer.second->sockets.empty())
            stalled = true;
    }
    if (!stalled)
        return;
    int running = 0;
    CURL_IGNORE_DEPRECATION(curl_multi_socket_all(m_multi, &running);)
    collectFinished();
}

void WebqueryTransferLoop::Worker::collectFinished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode result = message->data.result;
        const auto found = m_transfers.find(message->easy_handle);
        if (found == m_transfers.end())
            continue;
        Transfer* transfer = found->second.get();
        long connectError = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_OS_ERRNO, &connectError);
        const int lack = isLackOfResources(transfer->socketError) ? transfer->socketError
            : isLackOfResources(int(connectError))               ? int(connectError)
                                                                 : 0;
        if (result == CURLE_OK) {
            char* address = nullptr;
            if (curl_easy_getinfo(transfer->easy, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address)
                promote(transfer->connectHost, address);
            finish(transfer, WebqueryTransfers::Answered);
        } else if (transfer->tooLarge) {
            finish(transfer, WebqueryTransfers::TooLarge, QString(), result);
        } else if (result == CURLE_OUT_OF_MEMORY) {
            finish(transfer, WebqueryTransfers::NoResources, QString::fromUtf8(curl_easy_strerror(result)),
                result);
        } else if (result == CURLE_COULDNT_CONNECT && lack) {
            finish(transfer, WebqueryTransfers::NoResources,
                QStringLiteral("No connection could be opened: %1")
                    .arg(QString::fromLocal8Bit(strerror(lack))),
                result);
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            finish(transfer, WebqueryTransfers::TimedOut, QString(), result);
        } else {
            finish(transfer, WebqueryTransfers::Failed,
                QString::fromUtf8(transfer->error[0] ? transfer->error : curl_easy_strerror(result)), result);
        }
    }
}

void WebqueryTransferLoop::Worker::promote(const QByteArray& name, const char* address)
{
    // The address that answered is tried first from now on: a name whose
    // first address is dead costs the wait for it once, not at each request.
    const auto known = m_addresses.find(name);
    if (known == m_addresses.end())
        return;
    QList<QByteArray>& list = known->second.list;
    const QByteArray plain(address);
    for (int i = 1; i < list.size(); ++i) {
        if (list.at(i) == plain || list.at(i) == '[' + plain + ']') {
            list.move(i, 0);
            return;
        }
    }
}

void WebqueryTransferLoop::Worker::expire()
{
    // libcurl times out only the transfers it has started; those still
    // waiting for a connection or for their host's addresses end here.
    std::vector<Transfer*> expired;
    for (const auto& transfer : m_transfers) {
        if (transfer.second->deadline.hasExpired())
            expired.push_back(transfer.second.get());
    }
    for (Transfer* transfer : expired)
        finish(transfer, WebqueryTransfers::TimedOut, QString(), CURLE_OPERATION_TIMEDOUT);
    std::vector<Request> waiting;
    for (const Request& request : m_waitingForAddresses) {
        if (request.deadline.hasExpired())
            reportEarly(request, WebqueryTransfers::TimedOut, QString(), CURLE_OPERATION_TIMEDOUT);
        else
            waiting.push_back(request);
    }
    m_waitingForAddresses.swap(waiting);
    for (const quint64 id : m_clientsWaiting) {
        std::deque<Request>& queue = m_clients[id].waiting;
        for (auto request = queue.begin(); request != queue.end();) {
            if (request->deadline.hasExpired()) {
                reportEarly(*request, WebqueryTransfers::TimedOut, QString(), CURLE_OPERATION_TIMEDOUT);
                request = queue.erase(request);
            } else {
                ++request;
            }
        }
    }
}

void WebqueryTransferLoop::Worker::finish(Transfer* transfer, int outcome, const QString& reason, int error)
{
    const quint64 client = transfer->client;
    const quint64 id = transfer->id;
    QByteArray body;
    if (outcome == WebqueryTransfers::Answered)
        body.swap(transfer->body);
    const auto known = m_clients.find(client);
    if (known != m_clients.end()) {
        if (transfer->serverSchemes)
            known->second.serverAsked[transfer->server] = transfer->serverSchemes;
        if (transfer->proxySchemes)
            known->second.proxyAsked[transfer->proxy] = transfer->proxySchemes;
    }
    release(transfer);
    m_owner->report(client, id, outcome, body, reason, error);
}

void WebqueryTransferLoop::Worker::release(Transfer* transfer)
{
    CURL* easy = transfer->easy;
    curl_multi_remove_handle(m_multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(transfer->addresses);
    const auto known = m_clients.find(transfer->client);
    if (known != m_clients.end()) {
        Client& owner = known->second;
        --owner.transfers;
        const auto bySlot = owner.transfersBySlot.find(transfer->slot);
        if (bySlot != owner.transfersBySlot.end() && --bySlot->second <= 0)
            owner.transfersBySlot.erase(bySlot);
    }
    m_transfers.erase(easy);
}

void WebqueryTransferLoop::Worker::dropClient(quint64 id)
{
    std::vector<Transfer*> dropped;
    for (const auto& transfer : m_transfers) {
        if (transfer.second->client == id)
            dropped.push_back(transfer.second.get());
    }
    for (Transfer* transfer : dropped)
        release(transfer);
    m_waitingForAddresses.erase(std::remove_if(m_waitingForAddresses.begin(), m_waitingForAddresses.end(),
                                    [id](const Request& request) { return request.client == id; }),
        m_waitingForAddresses.end());
    m_clientsWaiting.erase(id);
    const auto known = m_clients.find(id);
    if (known == m_clients.end())
        return;
    known->second.waiting.clear();
    known->second.transfersBySlot.clear();
    known->second.transfers = 0;
}

void WebqueryTransferLoop::Worker::removeClient(quint64 id)
{
    dropClient(id);
    const auto known = m_clients.find(id);
    if (known == m_clients.end())
        return;
    if (known->second.cookies)
        curl_share_cleanup(known->second.cookies);
    m_clients.erase(known);
}

std::shared_ptr<WebqueryTransferLoop> WebqueryTransferLoop::shared()
{
    static std::mutex guard;
    static std::weak_ptr<WebqueryTransferLoop> current;
    std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<WebqueryTransferLoop> loop = current.lock();
    if (!loop) {
        loop = std::make_shared<WebqueryTransferLoop>();
        current = loop;
    }
    return loop;
}

WebqueryTransferLoop::WebqueryTransferLoop()
    : m_worker(std::make_unique<Worker>(this))
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = pipeEnds[0];
        m_wakeWrite = pipeEnds[1];
    }
    if (m_worker->isReady() && m_wakeRead >= 0)
        m_thread = std::thread([this] { m_worker->run(); });
}

WebqueryTransferLoop::~WebqueryTransferLoop()
{
    {
        QMutexLocker lock(&m_inboxMutex);
        m_stop = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    m_worker.reset();
    if (m_wakeRead >= 0)
        close(m_wakeRead);
    if (m_wakeWrite >= 0)
        close(m_wakeWrite);
}

quint64 WebqueryTransferLoop::addClient(WebqueryTransfers* client)
{
    QMutexLocker lock(&m_clientsMutex);
    const quint64 id = ++m_lastClient;
    m_clients.emplace(id, client);
    return id;
}

void WebqueryTransferLoop::removeClient(quint64 client)
{
    {
        QMutexLocker lock(&m_clientsMutex);
        m_clients.erase(client);
    }
    Command command;
    command.kind = Command::RemoveClient;
    command.request.client = client;
    post(command);
}

void WebqueryTransferLoop::get(const Request& request)
{
    Command command;
    command.request = request;
    post(command);
}

void WebqueryTransferLoop::dropAll(quint64 client)
{
    Command command;
    command.kind = Command::DropAll;
    command.request.client = client;
    post(command);
}

void WebqueryTransferLoop::post(Command command)
{
    {
        QMutexLocker lock(&m_inboxMutex);
        if (command.kind != Command::Get) {
            // What the client asked for and the thread has not taken yet
            // goes unstarted.
            const quint64 client = command.request.client;
            m_inbox.erase(std::remove_if(m_inbox.begin(), m_inbox.end(),
                              [client](const Command& queued) {
                                  return queued.kind == Command::Get && queued.request.client == client;
                              }),
                m_inbox.end());
        }
        m_inbox.append(std::move(command));
    }
    wake();
}

void WebqueryTransferLoop::report(
    quint64 client, quint64 id, int outcome, const QByteArray& body, const QString& reason, int error)
{
    QMutexLocker lock(&m_clientsMutex);
    const auto found = m_clients.find(client);
    if (found != m_clients.end())
        emit found->second->finished(id, outcome, body, reason, error);
}

void WebqueryTransferLoop::wake()
{
    if (m_wakeWrite < 0)
        return;
    // A full pipe wakes the thread as well as one more byte would.
    const char byte = 0;
    while (write(m_wakeWrite, &byte, 1) < 0 && errno == EINTR) { }
}
