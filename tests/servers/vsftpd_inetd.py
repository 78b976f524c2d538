"""Debian's vsftpd for the transfer tests, on 127.0.0.1 only.

  vsftpd_inetd.py CONFIG [FILE_SIZE_LIMIT]
Listens on a port the system picks on 127.0.0.1, prints it on the first line of standard
output, and hands each connection to a fresh "/usr/sbin/vsftpd CONFIG" in vsftpd's inetd mode
(the config says listen=NO), which serves that one session on its standard input and output.
vsftpd's own listener binds only a port named in its config, and a port picked here and
handed to it could be taken by another test's server in between.
FILE_SIZE_LIMIT, in bytes, caps every file the sessions write (RLIMIT_FSIZE): a store past
it fails as on a full disk ("451 Failure writing to local file."), leaving what was written.
"""
import resource
import signal
import socket
import subprocess
import sys

config = sys.argv[1]
limit = int(sys.argv[2]) if len(sys.argv) > 2 else None
sessions = []


def session_limits():
    if limit is not None:
        # A write past the limit then fails with EFBIG instead of ending the session.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))


def stop(*_):
    for session in sessions:
        if session.poll() is None:
            session.terminate()
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    sessions = [s for s in sessions if s.poll() is None]
    sessions.append(subprocess.Popen(["/usr/sbin/vsftpd", config], stdin=connection,
                                     stdout=connection, stderr=subprocess.DEVNULL,
                                     close_fds=True, preexec_fn=session_limits))
    connection.close()
