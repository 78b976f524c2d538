"""A JSON picture host for the upload tests, on 127.0.0.1 only.

Prints its port on the first line of standard output, then serves until killed. The key is
the first argument; every request line is appended to the log file given as second argument,
if any.

  POST|PUT|PATCH /upload   needs the key as "Authorization: Client-ID KEY", "Authorization: Bearer
                      KEY" or "X-Api-Key: KEY" (else 401 with {"error":{"message":...}}).
                      The file comes in the field named by the query's "field" (default
                      "file") of a multipart/form-data, form-urlencoded (base64) or JSON
                      (base64) body; any other body is the file itself, named by the query's
                      "name". Over the query's "max" bytes (default 8 MiB) the answer is 413
                      with an HTML page, as a front proxy gives. Query "format": "json" (the
                      default) answers
                        {"success":true,"data":{"id","link","thumb":{"url"},"deletehash",
                         "delete","name","type","size","fields","query","method","agent"}}
                      with every "/" written "\\/"; "text" answers the bare link and a new
                      line; "xml" answers <upload><link>...</link><thumb>...</thumb></upload>.
                      The upload's id is also in the header "X-Upload-Id".
  POST|PUT /moved     307 to /upload with the same query, as a host that moved its API does
                      (with an "X-Upload-Id" header of its own)
  GET /i/ID.EXT       the uploaded bytes (404 once deleted); /t/ID.EXT the same, as thumbnail
  GET /info/ID        what the upload's request brought: the JSON "data" of its answer
  GET /delete/HASH    deletes the upload, as a deletion link opened in a browser does
  DELETE /delete/HASH the same, with the key required as for an upload
                      (404 {"error":{"message":"No such upload"}} for an unknown hash)
"""
import base64
import json
import secrets
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

KEY = sys.argv[1] if len(sys.argv) > 1 else "key"
LOG = sys.argv[2] if len(sys.argv) > 2 else None
UPLOADS = {}  # id -> (bytes, content type)
INFO = {}  # id -> the "data" of the upload's answer
DELETIONS = {}  # hash -> id
LOCK = threading.Lock()


def multipart(body, content_type):
    """The parts of a multipart/form-data body: (name, file name or None, type, bytes)."""
    boundary = None
    for piece in content_type.split(";")[1:]:
        name, _, value = piece.strip().partition("=")
        if name.lower() == "boundary":
            boundary = value.strip('"').encode()
    if not boundary:
        return []
    parts = []
    for chunk in body.split(b"--" + boundary)[1:]:
        if chunk.startswith(b"--"):
            break
        head, _, data = chunk[2:].partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        name, filename, ptype = None, None, "text/plain"
        for line in head.decode("utf-8", "replace").split("\r\n"):
            key, _, value = line.partition(":")
            if key.lower() == "content-disposition":
                for param in value.split(";")[1:]:
                    pkey, _, pvalue = param.strip().partition("=")
                    if pkey == "name":
                        name = pvalue.strip('"')
                    elif pkey == "filename":
                        filename = pvalue.strip('"')
            elif key.lower() == "content-type":
                ptype = value.strip()
        parts.append((name, filename, ptype, data))
    return parts


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def log_request_line(self):
        if LOG:
            with open(LOG, "a") as log:
                log.write(self.requestline + "\n")

    def reply(self, code, body, content_type="application/json", headers=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def json_reply(self, code, value, headers=()):
        # Hosts written in PHP escape every slash; a link cut out between two texts keeps them.
        self.reply(code, json.dumps(value).replace("/", "\\/"), headers=headers)

    def error(self, code, message):
        self.json_reply(code, {"success": False, "error": {"message": message, "code": code}})

    def keyed(self):
        given = [self.headers.get("X-Api-Key", "")]
        auth = self.headers.get("Authorization", "")
        for scheme in ("Client-ID ", "Bearer "):
            if auth.startswith(scheme):
                given.append(auth[len(scheme):])
        return KEY in given

    def body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_GET(self):
        self.log_request_line()
        path = urlsplit(self.path).path
        if path.startswith("/i/") or path.startswith("/t/"):
            ident = path[3:].partition(".")[0]
            with LOCK:
                found = UPLOADS.get(ident)
            if found is None:
                self.error(404, "No such picture")
            else:
                self.reply(200, found[0], found[1])
        elif path.startswith("/delete/"):
            self.delete_upload(path[len("/delete/"):])
        elif path.startswith("/info/"):
            with LOCK:
                found = INFO.get(path[len("/info/"):])
            if found is None:
                self.error(404, "No such upload")
            else:
                self.json_reply(200, found)
        else:
            self.error(404, "Unknown address")

    def do_DELETE(self):
        self.log_request_line()
        path = urlsplit(self.path).path
        self.body()
        if not path.startswith("/delete/"):
            self.error(405, "Nothing to delete here")
        elif not self.keyed():
            self.error(401, "Invalid API key")
        else:
            self.delete_upload(path[len("/delete/"):])

    def delete_upload(self, deletehash):
        with LOCK:
            ident = DELETIONS.pop(deletehash, None)
            if ident is not None:
                UPLOADS.pop(ident, None)
        if ident is None:
            self.error(404, "No such upload")
        else:
            self.json_reply(200, {"success": True})

    def do_PUT(self):
        self.do_POST()

    def do_PATCH(self):
        self.do_POST()

    def do_POST(self):
        self.log_request_line()
        url = urlsplit(self.path)
        query = dict(parse_qsl(url.query, keep_blank_values=True))
        body = self.body()
        if url.path == "/moved":
            target = "/upload" + ("?" + url.query if url.query else "")
            self.reply(307, '{"moved": true}',
                       headers=[("Location", target), ("X-Upload-Id", "moved")])
            return
        if url.path != "/upload":
            self.error(404, "Unknown address")
            return
        if not self.keyed():
            self.error(401, "Invalid API key")
            return
        if len(body) > int(query.get("max", 8 << 20)):
            page = ("<html><head><title>413 Request Entity Too Large</title></head><body>"
                    "<center><h1>413 Request Entity Too Large</h1></center>"
                    "<hr><center>nginx</center>" + "<!-- padding -->" * 20 + "</body></html>")
            self.reply(413, page, "text/html")
            return
        field = query.get("field", "file")
        ctype = self.headers.get("Content-Type", "")
        lower = ctype.lower()
        fields, data, name, ptype = {}, None, query.get("name", ""), "application/octet-stream"
        try:
            if lower.startswith("multipart/form-data"):
                for pname, filename, parttype, value in multipart(body, ctype):
                    if pname == field and filename is not None:
                        data, name, ptype = value, filename, parttype
                    else:
                        fields[pname] = value.decode("utf-8", "replace")
            elif lower.startswith("application/x-www-form-urlencoded"):
                fields = dict(parse_qsl(body.decode(), keep_blank_values=True))
                if field in fields:
                    data = base64.b64decode(fields.pop(field), validate=True)
            elif lower.startswith("application/json"):
                fields = json.loads(body)
                if field in fields:
                    data = base64.b64decode(fields.pop(field), validate=True)
                fields = {k: str(v) for k, v in fields.items()}
            else:
                data, ptype = body, ctype or ptype
        except ValueError as e:
            self.error(400, "Unreadable body: " + str(e))
            return
        if not data:
            self.error(400, 'No file in the field "' + field + '"')
            return
        name = name or fields.get("name", "")
        ext = name.rpartition(".")[2] if "." in name else "bin"
        ident = secrets.token_hex(4)
        deletehash = secrets.token_hex(8)
        with LOCK:
            UPLOADS[ident] = (data, ptype)
            DELETIONS[deletehash] = ident
        root = "http://127.0.0.1:%d" % self.server.server_address[1]
        link = "%s/i/%s.%s" % (root, ident, ext)
        thumb = "%s/t/%s.%s" % (root, ident, ext)
        data_answer = {
            "id": ident, "link": link, "thumb": {"url": thumb}, "deletehash": deletehash,
            "delete": root + "/delete/" + deletehash, "name": name, "type": ptype,
            "size": len(data), "fields": fields, "query": query, "method": self.command,
            "agent": self.headers.get("User-Agent", "")}
        with LOCK:
            INFO[ident] = data_answer
        headers = [("X-Upload-Id", ident)]
        answer = query.get("format", "json")
        if answer == "text":
            self.reply(200, link + "\n", "text/plain", headers)
        elif answer == "xml":
            self.reply(200, "<upload><link>%s</link><thumb>%s</thumb></upload>" % (link, thumb),
                       "application/xml", headers)
        else:
            self.json_reply(200, {"success": True, "data": data_answer}, headers)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
