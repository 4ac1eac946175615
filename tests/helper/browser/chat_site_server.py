#!/usr/bin/env python3
"""The chat sites, on loopback: an HTTPS proxy for the browsers under test.

A browser sends `CONNECT chatgpt.com:443` (or claude.ai, ...); the connection is then
answered over TLS with the test certificate, and each GET is served from the pages
folder: `<folder>/<host>/<path>` holds the page's HTML. Each path asked for is appended
to `<folder>/requests.log`, so a test can tell what a page has fetched. Nothing is ever forwarded, so the
browsers reach no other machine. Prints the port it listens on, then serves until killed.

usage: chat_site_server.py CERT KEY PAGES_FOLDER
"""
import os
import socket
import ssl
import sys
import threading

cert, key, pages = sys.argv[1], sys.argv[2], sys.argv[3]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data.split(b"\r\n\r\n", 1)[0].decode("latin-1")


def respond(conn, status, body, kind="text/html; charset=utf-8"):
    conn.sendall((f"HTTP/1.1 {status}\r\nContent-Type: {kind}\r\nContent-Length: {len(body)}\r\n"
                  "Cache-Control: no-store\r\nConnection: keep-alive\r\n\r\n").encode() + body)


def serve_tls(conn, host):
    try:
        tls = context.wrap_socket(conn, server_side=True)
    except (ssl.SSLError, OSError):
        return
    try:
        while True:
            head = read_head(tls)
            if head is None:
                return
            parts = head.split("\r\n", 1)[0].split(" ")
            path = parts[1].split("?", 1)[0] if len(parts) > 1 else "/"
            with open(os.path.join(pages, "requests.log"), "a") as log:
                log.write(host + path + "\n")
            file = os.path.normpath(os.path.join(pages, host, path.lstrip("/")))
            if file.startswith(os.path.join(pages, host)) and os.path.isfile(file):
                with open(file, "rb") as f:
                    respond(tls, "200 OK", f.read())
            else:
                respond(tls, "404 Not Found", b"", "text/plain")
    except (ssl.SSLError, OSError):
        pass
    finally:
        tls.close()


def handle(conn):
    try:
        head = read_head(conn)
        if not head:
            return conn.close()
        request = head.split("\r\n", 1)[0].split(" ")
        if len(request) < 2 or request[0] != "CONNECT":
            conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return conn.close()
        host, _, port = request[1].rpartition(":")
        if port != "443" or not os.path.isdir(os.path.join(pages, host)):
            conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return conn.close()
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        serve_tls(conn, host)
    except OSError:
        conn.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)
while True:
    c, _ = listener.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
