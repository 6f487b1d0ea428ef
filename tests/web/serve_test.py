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
# page.js, once changed
CHANGED = b"console.log('ese1, changed');\n" * 40

# path, Accept-Encoding (None: no such header), then the answer: status,
# gzipped, the file. Each is asked by GET, then by HEAD.
CASES = [
    ("/", "gzip, br", None, 200, True, "index.html"),
    ("/page.js", "gzip", None, 200, True, "page.js"),
    ("/ese1.wasm", "br, gzip", None, 200, True, "ese1.wasm"),
    ("/ese1.wasm", None, None, 200, False, "ese1.wasm"),
    # gzip goes where it is acceptable (a qvalue above 0, coding names
    # in any case, x-gzip the same as gzip, * for any coding not named)
    # and identity is not preferred to it; identity where nothing is.
    ("/page.js", "", None, 200, False, "page.js"),
    ("/page.js", "identity", None, 200, False, "page.js"),
    ("/page.js", "deflate, br", None, 200, False, "page.js"),
    ("/page.js", "gzip;q=0", None, 200, False, "page.js"),
    ("/page.js", "br, gzip ; Q=0.000", None, 200, False, "page.js"),
    ("/page.js", "*;q=0", None, 200, False, "page.js"),
    ("/page.js", "gzip;q=0.5, identity", None, 200, False, "page.js"),
    ("/page.js", "gzip;q=high", None, 200, False, "page.js"),
    ("/page.js", "gzip;q=0.5", None, 200, True, "page.js"),
    ("/page.js", "GZIP", None, 200, True, "page.js"),
    ("/page.js", "x-gzip", None, 200, True, "page.js"),
    ("/page.js", "*", None, 200, True, "page.js"),
    ("/page.js", "gzip, *;q=0", None, 200, True, "page.js"),
    ("/icon-192.png", "gzip", None, 200, False, "icon-192.png"),
    # A browser's second visit: a 304, with no body, where its validator
    # still names what it would be sent. A strong ETag names the bytes
    # sent, so the gzipped answer's is not the identity answer's.
    ("/page.js", "gzip", {"If-None-Match": "{gzip}"}, 304, True, "page.js"),
    ("/page.js", "gzip", {"If-None-Match": "W/{gzip}"}, 304, True, "page.js"),
    ("/page.js", "gzip", {"If-None-Match": '"other", {gzip}'}, 304, True, "page.js"),
    ("/page.js", "gzip", {"If-None-Match": "*"}, 304, True, "page.js"),
    ("/page.js", "gzip", {"If-None-Match": "{identity}"}, 200, True, "page.js"),
    ("/page.js", None, {"If-None-Match": "{identity}"}, 304, False, "page.js"),
    ("/page.js", None, {"If-None-Match": "{gzip}"}, 200, False, "page.js"),
    ("/", "gzip, br", {"If-None-Match": "{gzip}"}, 304, True, "index.html"),
    ("/page.js", "gzip", {"If-Modified-Since": "{date}"}, 304, True, "page.js"),
    ("/page.js", "gzip", {"If-Modified-Since": "Sun, 06 Nov 1994 08:49:37 GMT"}, 200, True, "page.js"),
    ("/page.js", "gzip", {"If-Modified-Since": "yesterday"}, 200, True, "page.js"),
    # If-None-Match, where there is one, decides alone.
    ("/page.js", "gzip", {"If-None-Match": '"other"', "If-Modified-Since": "{date}"}, 200, True, "page.js"),
    ("/icon-192.png", "gzip", {"If-None-Match": "{identity}"}, 304, False, "icon-192.png"),
    ("/icon-192.png", None, {"If-Modified-Since": "{date}"}, 304, False, "icon-192.png"),
    ("/icon-192.png", None, {"If-None-Match": '"other"'}, 200, False, "icon-192.png"),
    ("/missing.js", "gzip", None, 404, False, None),
    ("/missing.js", "gzip", {"If-None-Match": "*"}, 404, False, None),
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


def validators(port, path):
    """The ETags of path's answers gzipped and not, and its Last-Modified."""
    _, gzipped, _ = ask(port, "GET", path, {"Accept-Encoding": "gzip"})
    _, identity, _ = ask(port, "GET", path, {})
    return {"gzip": gzipped["ETag"], "identity": identity["ETag"], "date": identity["Last-Modified"]}


def check(port, path, accepted, conditions, status, gzipped, name):
    """The faults of the GET and HEAD answers to one case."""
    headers = {} if accepted is None else {"Accept-Encoding": accepted}
    known = validators(port, path)
    headers.update((field, value.format(**known)) for field, value in (conditions or {}).items())
    what = "%s (%s)" % (path, ", ".join("%s %r" % item for item in headers.items()) or "no headers")
    got, fields, body = ask(port, "GET", path, headers)
    if got != status:
        return ["%s: status %d, not %d" % (what, got, status)]
    faults = []
    if fields["Cache-Control"] != "no-cache":
        faults.append("%s: Cache-Control %r" % (what, fields["Cache-Control"]))
    if name is not None:
        # The validators a browser keeps; a 304 gives those of the answer
        # it stands for.
        etag = fields["ETag"]
        if etag is None or not (etag.startswith('"') and etag.endswith('"') and len(etag) > 2):
            faults.append("%s: ETag %r, not a strong one" % (what, etag))
        if status == 200 and fields["Last-Modified"] is None:
            faults.append("%s: no Last-Modified" % what)
        # What a text or WebAssembly file's answer holds depends on
        # Accept-Encoding, gzipped or not, 304 or 200: a cache must know,
        # so as to give a gzipped answer only to those who take gzip, and
        # the file as it is only to those who asked for it so. An image's
        # answer depends on nothing.
        vary = None if name.endswith(".png") else "Accept-Encoding"
        if fields["Vary"] != vary:
            faults.append("%s: Vary %r, not %r" % (what, fields["Vary"], vary))
    if status == 304:
        if etag != known["gzip" if gzipped else "identity"]:
            faults.append("%s: 304 with ETag %r, not %r" % (what, etag, known["gzip" if gzipped else "identity"]))
        if body:
            faults.append("%s: 304 with %d bytes of body" % (what, len(body)))
    elif name is not None:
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


def check_change(port, site):
    """The faults of the answers to a browser's validators once the file
    has changed: a 200, the new bytes, and new validators."""
    known = validators(port, "/page.js")
    with open(os.path.join(site, "page.js"), "wb") as file:
        file.write(CHANGED)
    # Later than the first, by more than Last-Modified's second.
    modified = os.stat(os.path.join(site, "page.js")).st_mtime + 10
    os.utime(os.path.join(site, "page.js"), (modified, modified))
    faults = []
    for field, validator, kept in (("If-None-Match", "ETag", known["gzip"]),
                                   ("If-Modified-Since", "Last-Modified", known["date"])):
        what = "/page.js changed (%s %r)" % (field, kept)
        got, fields, body = ask(port, "GET", "/page.js", {"Accept-Encoding": "gzip", field: kept})
        if got != 200:
            faults.append("%s: status %d, not 200" % (what, got))
        elif gzip.decompress(body) != CHANGED:
            faults.append("%s: not the new bytes" % what)
        if fields[validator] in (None, kept):
            faults.append("%s: %s %r" % (what, validator, fields[validator]))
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
            faults += check_change(server.server_address[1], site)
        finally:
            server.shutdown()
            server.server_close()
    for fault in faults:
        print("FAIL " + fault)
    if not faults:
        print("PASS %d answers of web/serve.py, each to GET and HEAD, and a changed file: types, "
              "gzip where it belongs, Cache-Control: no-cache, 304 where the validator holds" % len(CASES))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
