"""What the tools that lay out an application folder of their own share: the
demo's group, in the form QSettings writes it, and a signed-in request."""

import os
import socket

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST = "127.0.0.1"


def groups_section():
    """The [groups] section of the demo's settings.ini, "Boiler room"."""
    lines = open(os.path.join(ROOT, "demo", "settings.ini"), encoding="latin-1").read().splitlines()
    start = lines.index("[groups]")
    section = [lines[start]]
    for line in lines[start + 1:]:
        if line.startswith("["):
            break
        if line:
            section.append(line)
    return "\n".join(section) + "\n"


def signed_in_request(port, user, body, timeout):
    """POSTs the JSON body (bytes) as the user on a new connection; the whole answer."""
    request = (b"POST /" + user.encode() + b" HTTP/1.0\r\nContent-Length: " + str(len(body)).encode()
               + b"\r\n\r\n" + body)
    with socket.create_connection((HOST, port), timeout=timeout) as connection:
        connection.sendall(request)
        answer = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            answer += chunk
    return answer
