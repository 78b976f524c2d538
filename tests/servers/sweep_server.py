"""Picture hosts for the link-health sweep, on loopback addresses only.

Usage: sweep_server.py [--hosts N] [--delay MS]
Listens on one port on 127.0.0.1 .. 127.0.0.N (N at most 4; 127.0.0.x are all this machine)
and prints that port on its first line of standard output, then serves until killed. Every
answer waits MS milliseconds first (0 by default). Paths:
  /pic/NAME             200 image/png, a picture of its own with an ETag of its own
  /octet/NAME           200 application/octet-stream holding a picture (a HEAD cannot tell)
  /junk/NAME            200 application/octet-stream holding no picture
  /html/NAME            200 text/html
  /status/CODE/NAME     that status
  /chain/NAME           301 to /chain2/NAME, which is 302 to /pic/NAME
  /gone/NAME            302 to /removed.png, one picture shared by every such address
  /samebytes/NAME       200 application/octet-stream, the same picture bytes for every NAME
  /nohead/NAME          405 to a HEAD, a picture to a GET
  /slow/NAME            answers nothing for 60 s
  /busy/N/NAME          429 with "Retry-After: 1" to the first N requests for it, then /pic
  /busydate/N/NAME      the same with Retry-After as the date three seconds ahead
Two paths are not answers of a host and neither wait nor count:
  /_stats               JSON: the most requests seen in flight at once per address and on
                        all of them ("all"), the requests seen per path with their times
  /_reset               forgets all of that
"""
import json
import sys
import threading
import time
import zlib
from email.utils import formatdate
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def png(seed):
    """A small valid PNG whose pixels depend on seed."""
    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")
    raw = b"\x00" + bytes((seed >> shift) & 0xFF for shift in (0, 8, 16))
    ihdr = (1).to_bytes(4, "big") + (1).to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


REMOVED = png(0xABCDEF)
HOSTS = 1
DELAY = 0.0
args = sys.argv[1:]
while args:
    if args[0] == "--hosts":
        HOSTS = max(1, min(4, int(args[1])))
    elif args[0] == "--delay":
        DELAY = int(args[1]) / 1000.0
    args = args[2:]

lock = threading.Lock()
in_flight = {}
max_in_flight = {}
seen = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.handle_request()

    def do_GET(self):
        self.handle_request()

    def handle_request(self):
        if self.path in ("/_stats", "/_reset"):
            with lock:
                if self.path == "/_reset":
                    max_in_flight.clear()
                    seen.clear()
                body = json.dumps({"maxInFlight": max_in_flight, "seen": seen}).encode()
            self.reply(200, body, [("Content-Type", "application/json")])
            return
        host = self.server.server_address[0]
        with lock:
            for key in (host, "all"):
                in_flight[key] = in_flight.get(key, 0) + 1
                max_in_flight[key] = max(max_in_flight.get(key, 0), in_flight[key])
            seen.setdefault(self.path, []).append([self.command, time.time()])
            hits = len(seen[self.path])
        try:
            if DELAY:
                time.sleep(DELAY)
            self.answer(hits)
        finally:
            with lock:
                in_flight[host] -= 1
                in_flight["all"] -= 1

    def answer(self, hits):
        parts = self.path.split("/")
        kind = parts[1] if len(parts) > 1 else ""
        name = parts[-1]
        if kind == "pic":
            seed = zlib.crc32(name.encode())
            self.reply(200, png(seed), [("Content-Type", "image/png"), ("ETag", '"%x"' % seed)])
        elif kind == "removed.png":
            self.reply(200, REMOVED, [("Content-Type", "image/png"), ("ETag", '"removed"')])
        elif kind == "octet":
            self.reply(200, png(zlib.crc32(name.encode())),
                       [("Content-Type", "application/octet-stream")])
        elif kind == "samebytes":
            self.reply(200, REMOVED, [("Content-Type", "application/octet-stream")])
        elif kind == "junk":
            self.reply(200, b"this is not a picture at all",
                       [("Content-Type", "application/octet-stream")])
        elif kind == "html":
            self.reply(200, b"<html><body>Not here</body></html>",
                       [("Content-Type", "text/html; charset=utf-8")])
        elif kind == "status":
            self.reply(int(parts[2]), b"status", [("Content-Type", "text/plain")])
        elif kind == "chain":
            self.reply(301, headers=[("Location", "/chain2/" + name)])
        elif kind == "chain2":
            self.reply(302, headers=[("Location", "/pic/" + name)])
        elif kind == "gone":
            self.reply(302, headers=[("Location", "/removed.png")])
        elif kind == "nohead":
            if self.command == "HEAD":
                self.reply(405, headers=[("Allow", "GET")])
            else:
                self.reply(200, png(zlib.crc32(name.encode())))
        elif kind == "slow":
            time.sleep(60)
            self.reply(200, b"late")
        elif kind in ("busy", "busydate"):
            if hits <= int(parts[2]):
                wait = "1" if kind == "busy" else formatdate(time.time() + 3, usegmt=True)
                self.reply(429, b"slow down", [("Retry-After", wait)])
            else:
                self.reply(302, headers=[("Location", "/pic/" + name)])
        else:
            self.reply(404, b"no such path")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128


def main():
    servers = []
    for attempt in range(50):
        try:
            first = Server(("127.0.0.1", 0), Handler)
            port = first.server_address[1]
            servers = [first]
            for n in range(2, HOSTS + 1):
                servers.append(Server(("127.0.0.%d" % n, port), Handler))
            break
        except OSError:
            for s in servers:
                s.server_close()
            servers = []
    if not servers:
        sys.exit("no port free on every address")
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print(port, flush=True)
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
