"""Ports for the servers a tool starts: the program under test, nginx, Node.

A port handed out by bind(("127.0.0.1", 0)) comes from the range the system
takes client ports from, so the tool's own connections (hundreds of them,
from many loopback addresses) can hold it by the time the server binds it,
and the server then sits there not listening. These ports lie outside that
range and are checked free on the wildcard address, as the program binds its
port. Every wait on a server also makes sure that it is the one listening:
two tools (or two runs of one) may still pick the same port in the moment
between the check and the bind.
"""

import os
import random
import socket
import time

import childprocesses

CLIENT_PORT_RANGE = "/proc/sys/net/ipv4/ip_local_port_range"
# Linux's own default, for a system that does not say.
DEFAULT_CLIENT_PORTS = (32768, 60999)
# Below it lie the ports well-known services are configured on.
LOWEST_PORT = 10000
HIGHEST_PORT = 65535
LISTEN_STATE = "0A"
START_ATTEMPTS = 3
POLL_S = 0.1


def client_ports():
    """The first and last port the system gives outgoing connections."""
    try:
        with open(CLIENT_PORT_RANGE) as source:
            first, last = (int(field) for field in source.read().split())
        return first, last
    except (OSError, ValueError):
        return DEFAULT_CLIENT_PORTS


def server_ports():
    """Every port that no outgoing connection is given, from LOWEST_PORT on."""
    first, last = client_ports()
    return [port for port in range(LOWEST_PORT, HIGHEST_PORT + 1) if not first <= port <= last]


def free_on_wildcard(port):
    """Whether a server can listen on the port on all addresses now, bound as
    Qt's QTcpServer binds QHostAddress::Any (IPv6 and IPv4 in one socket,
    SO_REUSEADDR on)."""
    for family, address in ((socket.AF_INET6, "::"), (socket.AF_INET, "0.0.0.0")):
        try:
            candidate = socket.socket(family, socket.SOCK_STREAM)
        except OSError:
            continue
        with candidate:
            candidate.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            if family == socket.AF_INET6:
                candidate.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
            try:
                candidate.bind((address, port))
                candidate.listen(1)
                return True
            except OSError:
                return False
    return False


def free_server_port():
    """A port outside the client port range that nothing listens on now.
    Runs beside each other try the ports in orders of their own."""
    ports = server_ports()
    random.SystemRandom().shuffle(ports)
    for port in ports:
        if free_on_wildcard(port):
            return port
    raise RuntimeError("no free port outside the client port range %d-%d" % client_ports())


def listening_sockets(port):
    """The inodes of the sockets that listen on the port, any address."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as source:
                rows = source.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == LISTEN_STATE:
                inodes.add(fields[9])
    return inodes


def socket_inodes(pid):
    inodes = set()
    folder = "/proc/%d/fd" % pid
    try:
        names = os.listdir(folder)
    except OSError:
        return inodes
    for name in names:
        try:
            target = os.readlink(os.path.join(folder, name))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def listener_of(pid, port):
    """"own" when the process listens on the port, "other" when only other
    processes do (the process cannot bind it then), None when nobody does."""
    listening = listening_sockets(port)
    if not listening:
        return None
    return "own" if listening & socket_inodes(pid) else "other"


def start_serving(launch, serving, timeout):
    """Starts a server on a free port and waits until it serves there:
    launch(port) starts it and returns the process, serving(port) tells
    whether it answers. Only an answer while the process itself listens on
    the port counts; a port another program took in between is given up for
    another. (process, port); on every other way out the process is ended."""
    for _ in range(START_ATTEMPTS):
        port = free_server_port()
        process = launch(port)
        try:
            deadline = time.monotonic() + timeout
            while True:
                if process.poll() is not None:
                    raise RuntimeError("the server on port %d ended with %s" % (port, process.returncode))
                # What answers is looked up only then: the tables list every
                # socket of the machine.
                if serving(port):
                    listener = listener_of(process.pid, port)
                    if listener == "own":
                        return process, port
                    if listener == "other":
                        break
                if time.monotonic() > deadline:
                    raise RuntimeError("the server does not answer on port %d" % port)
                time.sleep(POLL_S)
        except BaseException:
            childprocesses.end(process)
            raise
        childprocesses.end(process)
    raise RuntimeError("other programs took %d free ports one after another" % START_ATTEMPTS)
