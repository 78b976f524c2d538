"""Serves a program that speaks on its standard input and output, as inetd does, on
127.0.0.1 only: for tests of servers that cannot report a port they picked themselves.

  inetd.py PROGRAM [ARGS...]
Prints its port on the first line of standard output, then runs PROGRAM once for every
connection, with the connection as its standard input and output.
"""
import signal
import socket
import subprocess
import sys

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)
children = []


def stop(*_):
    for child in children:
        if child.poll() is None:
            child.terminate()
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)
while True:
    connection, _ = listener.accept()
    children = [c for c in children if c.poll() is None]
    children.append(subprocess.Popen(sys.argv[1:], stdin=connection, stdout=connection,
                                     stderr=subprocess.DEVNULL))
    connection.close()
