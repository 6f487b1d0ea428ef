#!/usr/bin/env python3
"""Serves the site as a server should send it: each file with its type,
gzipped where the browser takes gzip and the file is text or WebAssembly,
and marked to be revalidated at every visit (Cache-Control: no-cache),
because the files' names carry no version: the browser keeps them, and
asks the server whether they changed, by the ETag or Last-Modified it was
sent; a 304 with no body says they did not.

    python3 web/serve.py [SITE [PORT [ADDRESS]]]

serves build-web/site on 127.0.0.1:8000 unless told otherwise, until
Ctrl-C."""
import datetime
import email.utils
import functools
import gzip
import hashlib
import http.server
import os
import re
import sys

# The files worth compressing: text, and WebAssembly, which halves.
COMPRESSED = {".html", ".js", ".mjs", ".css", ".json", ".svg", ".wasm"}

QVALUE = re.compile(r"0(\.[0-9]{0,3})?|1(\.0{0,3})?")


def takes_gzip(accepted):
    """Whether to send gzip to a request whose Accept-Encoding is
    accepted (None where it has none: the file then goes as it is).
    gzip, or x-gzip, which is the same, or * for any coding not named,
    must have a qvalue above 0 and no lower than identity's; names go in
    any case, and an entry with a malformed qvalue counts for nothing."""
    if accepted is None:
        return False
    weights = {}
    for entry in accepted.split(","):
        coding, *parameters = (part.strip().lower() for part in entry.split(";"))
        weight = 1.0
        for parameter in parameters:
            name, _, value = parameter.partition("=")
            if name.strip() == "q":
                weight = float(value) if QVALUE.fullmatch(value.strip()) else None
        if coding and weight is not None:
            weights["gzip" if coding == "x-gzip" else coding] = weight
    anything = weights.get("*", 0)
    gzipped = weights.get("gzip", anything)
    return gzipped > 0 and gzipped >= weights.get("identity", anything)


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".html": "text/html; charset=utf-8",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".wasm": "application/wasm",
        ".json": "application/json",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if path.endswith("/"):
            path += "index.html"
        if not os.path.isfile(path):
            # Directories' redirects and listings, and the files not found.
            return super().send_head()
        try:
            with open(path, "rb") as file:
                body = file.read()
                modified = os.fstat(file.fileno()).st_mtime
        except OSError:
            return super().send_head()
        negotiated = any(path.endswith(extension) for extension in COMPRESSED)
        compress = negotiated and takes_gzip(self.headers.get("Accept-Encoding"))
        if compress:
            body = gzip.compress(body, compresslevel=9, mtime=0)
        # A strong validator names the bytes sent: the gzipped answer's
        # differs from the file's.
        etag = '"%s"' % hashlib.sha256(body).hexdigest()[:32]
        unchanged = self.unchanged(etag, modified)
        self.send_response(304 if unchanged else 200)
        self.send_header("ETag", etag)
        if negotiated:
            # Gzipped or not, the answer depends on Accept-Encoding.
            self.send_header("Vary", "Accept-Encoding")
        if not unchanged:
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Last-Modified", self.date_time_string(modified))
            if compress:
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not unchanged and self.command != "HEAD":
            self.wfile.write(body)
        return None

    def unchanged(self, etag, modified):
        """Whether the browser's copy is the answer it would be sent, by
        If-None-Match (weakly compared) where it has one, else by
        If-Modified-Since."""
        tags = self.headers.get_all("If-None-Match")
        if tags:
            return any(tag.strip() in ("*", etag, "W/" + etag) for tag in ",".join(tags).split(","))
        since = self.headers["If-Modified-Since"]
        if since is None:
            return False
        try:
            since = email.utils.parsedate_to_datetime(since)
        except (TypeError, IndexError, OverflowError, ValueError):
            return False  # not a date: the file is sent
        if since.tzinfo is None:
            since = since.replace(tzinfo=datetime.timezone.utc)
        # Last-Modified gives whole seconds.
        return int(modified) <= since.timestamp()


def main(argv):
    site = argv[1] if len(argv) > 1 else "build-web/site"
    port = int(argv[2]) if len(argv) > 2 else 8000
    address = argv[3] if len(argv) > 3 else "127.0.0.1"
    handler = functools.partial(SiteHandler, directory=site)
    try:
        server = http.server.ThreadingHTTPServer((address, port), handler)
    except OSError as error:
        print("serve.py: %s:%d: %s" % (address, port, error.strerror), file=sys.stderr)
        return 1
    with server:
        print("serving %s on http://%s:%d/" % (site, address, port), flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
