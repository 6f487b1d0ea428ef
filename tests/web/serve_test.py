#!/usr/bin/env python3
"""web/serve.py's answers, as a browser asks: the site's files with their
types, gzipped where the browser takes gzip and the file is text or
WebAssembly, never an image, and every one marked to be revalidated.

    serve_test.py SERVE_PY

Exit status 0 when every answer is right, 1 otherwise."""
import functools
import gzip
import http.client
import http.server
import os
import runpy
import sys
import tempfile
import threading

FILES = {
    "index.html": b"<!DOCTYPE html><title>x</title>" * 40,
    "page.js": b"console.log('ese1');\n" * 40,
    "ese1.wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 8,
    "icon-192.png": b"\x89PNG\r\n\x1a\n" + bytes(200),
}

# path, Accept-Encoding, then the answer: status, type, gzipped, the file
CASES = [
    ("/", "gzip, br", 200, "text/html; charset=utf-8", True, "index.html"),
    ("/page.js", "gzip", 200, "text/javascript", True, "page.js"),
    ("/ese1.wasm", "br, gzip", 200, "application/wasm", True, "ese1.wasm"),
    ("/ese1.wasm", "", 200, "application/wasm", False, "ese1.wasm"),
    ("/icon-192.png", "gzip", 200, "image/png", False, "icon-192.png"),
    ("/missing.js", "gzip", 404, None, False, None),
]


def main(argv):
    # serve.py's definitions, without running its main.
    site_handler = runpy.run_path(argv[1], run_name="serve")["SiteHandler"]
    faults = []
    with tempfile.TemporaryDirectory() as site:
        for name, data in FILES.items():
            with open(os.path.join(site, name), "wb") as file:
                file.write(data)
        class Quiet(site_handler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            for path, accepted, status, kind, gzipped, name in CASES:
                connection = http.client.HTTPConnection("127.0.0.1", server.server_address[1], timeout=10)
                connection.request("GET", path, headers={"Accept-Encoding": accepted} if accepted else {})
                response = connection.getresponse()
                body = response.read()
                connection.close()
                what = "%s (Accept-Encoding %r)" % (path, accepted)
                if response.status != status:
                    faults.append("%s: status %d, not %d" % (what, response.status, status))
                    continue
                if response.getheader("Cache-Control") != "no-cache":
                    faults.append("%s: Cache-Control %r" % (what, response.getheader("Cache-Control")))
                if name is None:
                    continue
                if response.getheader("Content-Type") != kind:
                    faults.append("%s: Content-Type %r, not %r" % (what, response.getheader("Content-Type"), kind))
                encoded = response.getheader("Content-Encoding") == "gzip"
                if encoded != gzipped:
                    faults.append("%s: %s" % (what, "gzipped" if encoded else "not gzipped"))
                if (gzip.decompress(body) if encoded else body) != FILES[name]:
                    faults.append("%s: not the file's bytes" % what)
        finally:
            server.shutdown()
            server.server_close()
    for fault in faults:
        print("FAIL " + fault)
    if not faults:
        print("PASS %d answers of web/serve.py: types, gzip where it belongs, Cache-Control: no-cache" % len(CASES))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
