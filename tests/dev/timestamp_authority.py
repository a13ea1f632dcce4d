#!/usr/bin/env python3
"""An RFC 3161 timestamp authority on 127.0.0.1 for the release test: each POST of a timestamp
query is answered by `openssl ts -reply` with the given configuration. It writes the port it
listens on to PORT_FILE, and stops by itself after LIFETIME seconds.

    timestamp_authority.py CONFIG PORT_FILE LIFETIME
"""
import http.server
import os
import subprocess
import sys
import tempfile
import time

config, port_file, lifetime = sys.argv[1], sys.argv[2], float(sys.argv[3])


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as folder:
            query_file = os.path.join(folder, "query.tsq")
            reply_file = os.path.join(folder, "reply.tsr")
            with open(query_file, "wb") as out:
                out.write(query)
            answered = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file,
                 "-out", reply_file], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if answered.returncode != 0:
                self.send_error(400, "not a timestamp query")
                return
            with open(reply_file, "rb") as reply:
                body = reply.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
server.timeout = 1
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
deadline = time.monotonic() + lifetime
while time.monotonic() < deadline:
    server.handle_request()
