/*
 * Checks freeServerPort(first, last) against four client port ranges: each row's port must be
 * nonzero, lie outside the range and take a listening server, or be 0 where the range leaves no
 * candidate.
 */
#include "freeport.h"

#include <QTcpServer>
#include <QtTest>

class tst_FreePort : public QObject
{
    Q_OBJECT

private slots:
    void outsideClientPorts_data();
    void outsideClientPorts();
};

void tst_FreePort::outsideClientPorts_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("found");

    QTest::newRow("Linux's default range") << 32768 << 60999 << true;
    QTest::newRow("range from below the lowest server port") << 1024 << 60999 << true;
    QTest::newRow("range in the middle") << 20000 << 40000 << true;
    // Candidates run from 10000 to 65535, all inside this range, so none is left and 0 comes back.
    QTest::newRow("range over every port from the lowest on") << 1024 << 65535 << false;
}

void tst_FreePort::outsideClientPorts()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, found);
    const quint16 port = freeServerPort(first, last);
    if (!found) {
        QCOMPARE(port, quint16(0));
        return;
    }
    QVERIFY2(port != 0 && (port < first || port > last), QByteArray::number(port));
    QTcpServer server;
    // A server listening on the port shows it was still free.
    QVERIFY(server.listen(QHostAddress::Any, port));
}

QTEST_MAIN(tst_FreePort)
#include "tst_freeport.moc"
