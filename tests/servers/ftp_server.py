"""FTP server for the transfer tests, on 127.0.0.1 only, over Debian's pyftpdlib.

  ftp_server.py ROOT USER PASSWORD PERMS LOG [FAULTS]
Prints its port on the first line of standard output. Each command as the client sent it
("CWD /pics", "PASS" without its argument) and each accepted login ("LOGIN name") is
appended to LOG.
FAULTS, read before every command, holds lines "KEY<TAB>REPLY": a command whose word is KEY,
or whose whole line is KEY ("STOR b.jpg"), is answered with REPLY and not carried out. The
REPLY "!drop" instead makes the file the command names, empty, and closes the connection
without a word, as a server whose disk or link fails in the middle of a store.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, perms, log = sys.argv[1:6]
faults = sys.argv[6] if len(sys.argv) > 6 else None


def note(line):
    with open(log, "a") as out:
        out.write(line + "\n")


def fault_for(cmd, arg):
    if not faults:
        return None
    try:
        with open(faults) as source:
            lines = source.read().splitlines()
    except FileNotFoundError:
        return None
    whole = cmd + " " + arg if arg else cmd
    for line in lines:
        key, _, reply = line.partition("\t")
        if key in (cmd, whole):
            return reply
    return None


class Handler(FTPHandler):
    def on_login(self, username):
        note("LOGIN " + username)

    def pre_process_command(self, line, cmd, arg):
        note(cmd if cmd == "PASS" or not arg else cmd + " " + arg)
        reply = fault_for(cmd, arg)
        if reply == "!drop":
            open(self.fs.ftp2fs(self.fs.ftpnorm(arg)), "wb").close()
            self.close()
            return None
        if reply is not None:
            self.respond(reply)
            return None
        return super().pre_process_command(line, cmd, arg)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm=perms)
Handler.authorizer = authorizer
Handler.passive_ports = None
Handler.permit_foreign_addresses = False
logging.basicConfig(level=logging.CRITICAL)
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
