#!/usr/bin/env python3
"""Local servers for the product-list download tests, all on 127.0.0.1.

Started by a test binary with pipes on stdin and stdout; it stops when its
stdin closes, and after ten minutes whatever happens.  It makes a throwaway
certificate authority and server certificates with openssl, then serves:

  good        HTTPS, certificate of the trusted authority for 127.0.0.1 and
              localhost; answers from a script of responses
  wrong_host  HTTPS, trusted authority, certificate for another host name
  untrusted   HTTPS, certificate of an authority nobody trusts
  silent      TCP only: accepts connections and never says a word
  proxy       an HTTP proxy that tunnels CONNECT to 127.0.0.1, optionally
              asking for Basic credentials
  proxy6      the same proxy on the IPv6 loopback address ::1 (port 0 when
              the machine has no IPv6 loopback)

On start it prints one line:
  ready ca=PATH good=PORT wrong_host=PORT untrusted=PORT silent=PORT proxy=PORT
        proxy6=PORT
Then it reads one JSON command a line and answers:
  {"cmd": "script", "responses": [RESPONSE, ...]}      -> ok
      RESPONSE: {"status": 200, "body_hex": "..", "headers": [["K", "V"]],
                 "chunked": false, "announced_length": N, "hang": false}
      The good server answers its GETs with these in order, then with 500.
  {"cmd": "proxy_credentials", "value": "user:password" or null}  -> ok
  {"cmd": "reset"}   forget the traffic, the script and the credentials -> ok
  {"cmd": "report"}  the traffic seen, in order, then "end":
      connection SERVER ID TLS          (TLS: yes, no or pending)
      request SERVER ID METHOD PATH AUTHORIZATION
      proxy SERVER METHOD TARGET PROXY-AUTHORIZATION   (SERVER: proxy or proxy6)
  (a missing header reads "-"; the header is the rest of the line)
"""

import base64
import http.server
import json
import os
import select
import shutil
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

LIFETIME_SECONDS = 600
SOCKET_TIMEOUT_SECONDS = 30
HANG_SECONDS = 120


class Traffic:
    """What the servers have seen and what they are to answer."""

    def __init__(self):
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.reset()

    def reset(self):
        with self.lock:
            self.connections = []  # [server, id, tls]
            self.requests = []  # (server, id, method, path, authorization)
            self.proxy = []  # (server, method, target, proxy-authorization)
            self.script = []
            self.proxy_credentials = None

    def open_connection(self, server):
        with self.lock:
            connection_id = len(self.connections) + 1
            self.connections.append([server, connection_id, "pending"])
            return connection_id

    def mark_tls(self, connection_id, tls):
        with self.lock:
            self.connections[connection_id - 1][2] = "yes" if tls else "no"

    def record_request(self, server, connection_id, method, path, authorization):
        with self.lock:
            self.requests.append((server, connection_id, method, path, authorization or "-"))

    def next_response(self):
        with self.lock:
            if self.script:
                return self.script.pop(0)
        return {"status": 500, "body_hex": b"unscripted".hex()}

    def record_proxy(self, server, method, target, authorization):
        with self.lock:
            self.proxy.append((server, method, target, authorization or "-"))

    def report(self):
        # Give connections that are closing a moment to show whether they
        # ever spoke TLS.
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            with self.lock:
                if all(c[2] != "pending" for c in self.connections):
                    break
            time.sleep(0.01)
        with self.lock:
            lines = ["connection %s %d %s" % tuple(c) for c in self.connections]
            lines += ["request %s %d %s %s %s" % r for r in self.requests]
            lines += ["proxy %s %s %s %s" % p for p in self.proxy]
        return lines


TRAFFIC = Traffic()


class ScriptedHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = SOCKET_TIMEOUT_SECONDS

    def __init__(self, request, client_address, server, connection_id):
        self.connection_id = connection_id
        super().__init__(request, client_address, server)

    def log_message(self, *args):
        pass

    def do_GET(self):
        TRAFFIC.record_request(self.server.name, self.connection_id, "GET", self.path,
                               self.headers.get("Authorization"))
        if self.server.name != "good":
            self.answer({"status": 200, "body_hex": b"not this server\r\n".hex()})
            return
        self.answer(TRAFFIC.next_response())

    def answer(self, response):
        if response.get("hang"):
            TRAFFIC.stopping.wait(HANG_SECONDS)
            self.close_connection = True
            return
        body = bytes.fromhex(response.get("body_hex", ""))
        self.send_response(response["status"])
        for name, value in response.get("headers", []):
            self.send_header(name, value)
        if response.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), 7):
                piece = body[start:start + 7]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        announced = response.get("announced_length", len(body))
        self.send_header("Content-Length", str(announced))
        if announced != len(body):
            # The bytes past the announced length would otherwise be read as
            # the start of the next answer on this connection.
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        if announced != len(body):
            self.close_connection = True


class TlsServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True

    def __init__(self, name, context):
        self.name = name
        self.context = context
        super().__init__(("127.0.0.1", 0), ScriptedHandler)

    def finish_request(self, request, client_address):
        connection_id = TRAFFIC.open_connection(self.name)
        request.settimeout(SOCKET_TIMEOUT_SECONDS)
        # Headers and body go out in separate writes; without this each
        # answer would wait for the client's delayed acknowledgement.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            TRAFFIC.mark_tls(connection_id, False)
            return
        TRAFFIC.mark_tls(connection_id, True)
        ScriptedHandler(tls, client_address, self, connection_id)

    def handle_error(self, request, client_address):
        pass


class SilentHandler(socketserver.BaseRequestHandler):
    def handle(self):
        TRAFFIC.open_connection("silent")
        TRAFFIC.stopping.wait(HANG_SECONDS)


class ProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        client.settimeout(SOCKET_TIMEOUT_SECONDS)
        head = b""
        while b"\r\n\r\n" not in head:
            piece = client.recv(4096)
            if not piece or len(head) > 65536:
                return
            head += piece
        head, rest = head.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        method, target, _ = lines[0].split(" ", 2)
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        authorization = headers.get("proxy-authorization")
        TRAFFIC.record_proxy(self.server.name, method, target, authorization)

        required = TRAFFIC.proxy_credentials
        if required is not None and authorization != "Basic " + base64.b64encode(
                required.encode()).decode():
            client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                           b"Proxy-Authenticate: Basic realm=\"test proxy\"\r\n"
                           b"Content-Length: 0\r\nConnection: close\r\n\r\n")
            return
        host, _, port = target.rpartition(":")
        if method != "CONNECT" or host not in ("127.0.0.1", "localhost"):
            client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n"
                           b"Connection: close\r\n\r\n")
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        except OSError:
            client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                           b"Connection: close\r\n\r\n")
            return
        with upstream:
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if rest:
                upstream.sendall(rest)
            tunnel(client, upstream)


def tunnel(a, b):
    """Copies bytes both ways until either side closes."""
    peers = {a: b, b: a}
    while True:
        readable, _, _ = select.select(list(peers), [], [], SOCKET_TIMEOUT_SECONDS)
        if not readable:
            return
        for sock in readable:
            try:
                data = sock.recv(65536)
            except OSError:
                return
            if not data:
                return
            peers[sock].sendall(data)


class ThreadingServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True

    def __init__(self, handler, name="", host="127.0.0.1"):
        self.name = name
        if ":" in host:
            self.address_family = socket.AF_INET6
        super().__init__((host, 0), handler)

    def handle_error(self, request, client_address):
        pass


def serve_on_ipv6_loopback(handler, name):
    """The port of a server on ::1, or 0 when the machine has no IPv6 loopback."""
    try:
        server = ThreadingServer(handler, name, "::1")
    except OSError:
        return 0
    return serve(server)


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_authority(directory, name):
    with open(os.path.join(directory, name + ".cnf"), "w") as config:
        config.write("[req]\ndistinguished_name = dn\nprompt = no\n"
                     "[dn]\nCN = Sonvexa %s test authority\n"
                     "[ext]\nbasicConstraints = critical, CA:TRUE\n"
                     "keyUsage = critical, keyCertSign, cRLSign\n"
                     "subjectKeyIdentifier = hash\n" % name)
    openssl("req", "-x509", "-new", "-config", name + ".cnf", "-extensions", "ext",
            "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", cwd=directory)


def make_server_certificate(directory, name, authority, alt_names, serial):
    with open(os.path.join(directory, name + ".cnf"), "w") as config:
        config.write("[req]\ndistinguished_name = dn\nprompt = no\n"
                     "[dn]\nCN = %s\n"
                     "[ext]\nbasicConstraints = CA:FALSE\n"
                     "keyUsage = critical, digitalSignature\n"
                     "extendedKeyUsage = serverAuth\n"
                     "subjectKeyIdentifier = hash\n"
                     "authorityKeyIdentifier = keyid\n"
                     "subjectAltName = %s\n" % (name, alt_names))
    openssl("req", "-new", "-config", name + ".cnf", "-newkey", "ec",
            "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", name + ".key", "-out", name + ".csr", cwd=directory)
    openssl("x509", "-req", "-in", name + ".csr", "-CA", authority + ".pem",
            "-CAkey", authority + ".key", "-set_serial", str(serial), "-days", "2",
            "-extfile", name + ".cnf", "-extensions", "ext", "-out", name + ".pem",
            cwd=directory)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, name + ".pem"),
                            os.path.join(directory, name + ".key"))
    return context


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    watchdog = threading.Timer(LIFETIME_SECONDS, lambda: os._exit(2))
    watchdog.daemon = True
    watchdog.start()
    directory = tempfile.mkdtemp(prefix="sonvexa-servers-")
    try:
        make_authority(directory, "trusted")
        make_authority(directory, "rogue")
        good = make_server_certificate(directory, "good", "trusted",
                                       "IP:127.0.0.1, DNS:localhost", 1)
        wrong_host = make_server_certificate(directory, "wrong_host", "trusted",
                                             "DNS:other-host.example.invalid", 2)
        untrusted = make_server_certificate(directory, "untrusted", "rogue",
                                            "IP:127.0.0.1, DNS:localhost", 3)
        ports = {
            "good": serve(TlsServer("good", good)),
            "wrong_host": serve(TlsServer("wrong_host", wrong_host)),
            "untrusted": serve(TlsServer("untrusted", untrusted)),
            "silent": serve(ThreadingServer(SilentHandler)),
            "proxy": serve(ThreadingServer(ProxyHandler, "proxy")),
            "proxy6": serve_on_ipv6_loopback(ProxyHandler, "proxy6"),
        }
        print("ready ca=%s %s" % (os.path.join(directory, "trusted.pem"),
                                  " ".join("%s=%d" % item for item in ports.items())),
              flush=True)
        for line in sys.stdin:
            command = json.loads(line)
            kind = command["cmd"]
            if kind == "script":
                with TRAFFIC.lock:
                    TRAFFIC.script = list(command["responses"])
            elif kind == "proxy_credentials":
                with TRAFFIC.lock:
                    TRAFFIC.proxy_credentials = command["value"]
            elif kind == "reset":
                TRAFFIC.reset()
            elif kind == "report":
                for report_line in TRAFFIC.report():
                    print(report_line)
                print("end", flush=True)
                continue
            print("ok", flush=True)
    finally:
        TRAFFIC.stopping.set()
        shutil.rmtree(directory, ignore_errors=True)
    os._exit(0)


if __name__ == "__main__":
    main()
