#!/usr/bin/env python3
"""web/serve.py's answers, as a browser asks: the site's files with their
types, gzipped where the browser takes gzip and the file is text or
WebAssembly, never an image, every one marked to be revalidated, and a
HEAD answered with a GET's headers and no body.

    serve_test.py SERVE_PY

Exit status 0 when every answer is right, 1 otherwise."""
import functools
import gzip
import http.client
import http.server
import io
import os
import runpy
import socket
import sys
import tempfile
import threading

# name: the type it is served with, and its bytes
FILES = {
    "index.html": ("text/html; charset=utf-8", b"<!DOCTYPE html><title>x</title>" * 40),
    "page.js": ("text/javascript", b"console.log('ese1');\n" * 40),
    "ese1.wasm": ("application/wasm", b"\0asm\1\0\0\0" + bytes(range(256)) * 8),
    "icon-192.png": ("image/png", b"\x89PNG\r\n\x1a\n" + bytes(200)),
}

# path, Accept-Encoding (None: no such header), then the answer: status,
# gzipped, the file. Each is asked by GET, then by HEAD.
CASES = [
    ("/", "gzip, br", 200, True, "index.html"),
    ("/page.js", "gzip", 200, True, "page.js"),
    ("/ese1.wasm", "br, gzip", 200, True, "ese1.wasm"),
    ("/ese1.wasm", None, 200, False, "ese1.wasm"),
    # gzip goes where it is acceptable (a qvalue above 0, coding names
    # in any case, x-gzip the same as gzip, * for any coding not named)
    # and identity is not preferred to it; identity where nothing is.
    ("/page.js", "", 200, False, "page.js"),
    ("/page.js", "identity", 200, False, "page.js"),
    ("/page.js", "deflate, br", 200, False, "page.js"),
    ("/page.js", "gzip;q=0", 200, False, "page.js"),
    ("/page.js", "br, gzip ; Q=0.000", 200, False, "page.js"),
    ("/page.js", "*;q=0", 200, False, "page.js"),
    ("/page.js", "gzip;q=0.5, identity", 200, False, "page.js"),
    ("/page.js", "gzip;q=high", 200, False, "page.js"),
    ("/page.js", "gzip;q=0.5", 200, True, "page.js"),
    ("/page.js", "GZIP", 200, True, "page.js"),
    ("/page.js", "x-gzip", 200, True, "page.js"),
    ("/page.js", "*", 200, True, "page.js"),
    ("/page.js", "gzip, *;q=0", 200, True, "page.js"),
    ("/icon-192.png", "gzip", 200, False, "icon-192.png"),
    ("/missing.js", "gzip", 404, False, None),
]


def ask(port, method, path, headers):
    """The answer's status, headers and body, as the server sent them: the
    connection is read to its end, so that a body sent where none belongs
    (to a HEAD, say) is seen, which http.client would leave unread."""
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: 127.0.0.1", "Connection: close"]
    lines += ["%s: %s" % item for item in headers.items()]
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        answer = b""
        while chunk := connection.recv(65536):
            answer += chunk
    head, _, body = answer.partition(b"\r\n\r\n")
    status_line, _, fields = head.partition(b"\r\n")
    return int(status_line.split()[1]), http.client.parse_headers(io.BytesIO(fields + b"\r\n\r\n")), body


def check(port, path, accepted, status, gzipped, name):
    """The faults of the GET and HEAD answers to one case."""
    what = "%s (Accept-Encoding %r)" % (path, accepted)
    headers = {} if accepted is None else {"Accept-Encoding": accepted}
    got, fields, body = ask(port, "GET", path, headers)
    if got != status:
        return ["%s: status %d, not %d" % (what, got, status)]
    faults = []
    if fields["Cache-Control"] != "no-cache":
        faults.append("%s: Cache-Control %r" % (what, fields["Cache-Control"]))
    if name is not None:
        kind, data = FILES[name]
        if fields["Content-Type"] != kind:
            faults.append("%s: Content-Type %r, not %r" % (what, fields["Content-Type"], kind))
        encoded = fields["Content-Encoding"] == "gzip"
        if encoded != gzipped:
            faults.append("%s: %s" % (what, "gzipped" if encoded else "not gzipped"))
        elif (gzip.decompress(body) if encoded else body) != data:
            faults.append("%s: not the file's bytes" % what)
        if fields["Content-Length"] != str(len(body)):
            faults.append("%s: Content-Length %r for %d bytes" % (what, fields["Content-Length"], len(body)))
        # A cache that keeps a gzipped answer must know to give it only
        # to those who take gzip.
        if encoded and fields["Vary"] != "Accept-Encoding":
            faults.append("%s: Vary %r" % (what, fields["Vary"]))
    # HEAD: the headers GET gave, Content-Length included, and no body.
    got, head_fields, head_body = ask(port, "HEAD", path, headers)
    if got != status:
        faults.append("%s: HEAD status %d, not %d" % (what, got, status))
    for field in sorted(set(fields) | set(head_fields), key=str.lower):
        if field.lower() != "date" and fields.get_all(field) != head_fields.get_all(field):
            faults.append("%s: HEAD %s %r, GET %r" % (what, field, head_fields[field], fields[field]))
    if head_body:
        faults.append("%s: HEAD answered with %d bytes of body" % (what, len(head_body)))
    return faults


def main(argv):
    # serve.py's definitions, without running its main.
    site_handler = runpy.run_path(argv[1], run_name="serve")["SiteHandler"]
    faults = []
    with tempfile.TemporaryDirectory() as site:
        for name, (_, data) in FILES.items():
            with open(os.path.join(site, name), "wb") as file:
                file.write(data)
        class Quiet(site_handler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            for case in CASES:
                faults += check(server.server_address[1], *case)
        finally:
            server.shutdown()
            server.server_close()
    for fault in faults:
        print("FAIL " + fault)
    if not faults:
        print("PASS %d answers of web/serve.py, each to GET and HEAD: types, gzip where it belongs, "
              "Cache-Control: no-cache" % len(CASES))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
