#include "freeport.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QVector>

namespace {
const int LOWEST_PORT = 10000;
const int HIGHEST_PORT = 65535;
// Used when the system does not say where its client ports lie: Linux's default.
const int DEFAULT_CLIENT_PORTS_FIRST = 32768;
const int DEFAULT_CLIENT_PORTS_LAST = 60999;
const char CLIENT_PORT_RANGE[] = "/proc/sys/net/ipv4/ip_local_port_range";
}

quint16 freeServerPort()
{
    int first = DEFAULT_CLIENT_PORTS_FIRST;
    int last = DEFAULT_CLIENT_PORTS_LAST;
    QFile range { QString::fromLatin1(CLIENT_PORT_RANGE) };
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = range.readAll().simplified().split(' ');
        bool firstRead = false;
        bool lastRead = false;
        const int readFirst = fields.value(0).toInt(&firstRead);
        const int readLast = fields.value(1).toInt(&lastRead);
        if (firstRead && lastRead && readFirst <= readLast) {
            first = readFirst;
            last = readLast;
        }
    }
    return freeServerPort(first, last);
}

quint16 freeServerPort(int clientPortsFirst, int clientPortsLast)
{
    QVector<quint16> ports;
    for (int port = LOWEST_PORT; port <= HIGHEST_PORT; ++port) {
        if (port < clientPortsFirst || port > clientPortsLast)
            ports.append(quint16(port));
    }
    if (ports.isEmpty())
        return 0;
    // Tests run side by side start at different places, so that two of them
    // rarely try the same port.
    const int offset = int(QCoreApplication::applicationPid() * 7919 % ports.size());
    for (int i = 0; i < ports.size(); ++i) {
        const quint16 port = ports.at((offset + i) % ports.size());
        // Bound as the servers bind theirs.
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port))
            return port;
    }
    return 0;
}
