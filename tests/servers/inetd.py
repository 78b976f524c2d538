"""Serves a program that speaks on its standard input and output, as inetd does, on
127.0.0.1 only: for tests of servers that cannot report a port they picked themselves
(Debian's vsftpd binds only a port named in its config, and a port picked here and handed to
it could be taken by another test's server in between).

  inetd.py [--fsize-limit BYTES] PROGRAM [ARGS...]
Prints its port on the first line of standard output, then runs PROGRAM once for every
connection, with the connection as its standard input and output.
--fsize-limit caps every file the sessions write (RLIMIT_FSIZE): a write past it fails as on
a full disk (vsftpd: "451 Failure writing to local file."), leaving what was written.
"""
import resource
import signal
import socket
import subprocess
import sys

args = sys.argv[1:]
limit = None
if args[:1] == ["--fsize-limit"]:
    limit = int(args[1])
    args = args[2:]
children = []


def session_limits():
    if limit is not None:
        # A write past the limit then fails with EFBIG instead of ending the session.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))


def stop(*_):
    for child in children:
        if child.poll() is None:
            child.terminate()
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    children = [c for c in children if c.poll() is None]
    children.append(subprocess.Popen(args, stdin=connection, stdout=connection,
                                     stderr=subprocess.DEVNULL, preexec_fn=session_limits))
    connection.close()
