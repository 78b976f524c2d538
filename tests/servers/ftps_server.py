"""FTP server with explicit TLS for the transfer tests, on 127.0.0.1 only, over Debian's
pyftpdlib and python3-openssl.

  ftps_server.py ROOT USER PASSWORD CERTFILE KEYFILE LOG
Prints its port on the first line of standard output. The certificate and key are read
again for every connection, so a test can change them between logins. Each command as the
client sent it ("PASS" without its argument) is appended to LOG.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, certfile, keyfile, log = sys.argv[1:7]


class Handler(TLS_FTPHandler):
    def __init__(self, *args, **kwargs):
        type(self).ssl_context = None
        super().__init__(*args, **kwargs)

    def pre_process_command(self, line, cmd, arg):
        with open(log, "a") as out:
            out.write((cmd if cmd == "PASS" or not arg else cmd + " " + arg) + "\n")
        return super().pre_process_command(line, cmd, arg)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.certfile = certfile
Handler.keyfile = keyfile
Handler.passive_ports = None
Handler.permit_foreign_addresses = False
logging.basicConfig(level=logging.CRITICAL)
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
