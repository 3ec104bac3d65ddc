#!/usr/bin/env python3
"""The crash-report FTP server for tests: pyftpdlib on 127.0.0.1, port chosen by the system.

Usage: ftp_server.py USER PASSWORD [HOME]

Serves a home holding a "file" folder to one user with full rights: a temporary one, or HOME
(created when missing, and kept). Prints one line each: "port <n>", "home <folder>", then
"login <user>", "login-failed <user>" and "stored <path>" as they happen (the password is never
printed). Ends when its standard input closes, removing a temporary home.
"""
import logging
import os
import shutil
import sys
import tempfile
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def emit(*words):
    print(" ".join(str(w) for w in words), flush=True)


class ReportHandler(FTPHandler):
    auth_failed_timeout = 0  # refused logins answer at once

    def on_login(self, username):
        emit("login", username)

    def on_login_failed(self, username, password):
        emit("login-failed", username)

    def on_file_received(self, file):
        emit("stored", file)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: ftp_server.py USER PASSWORD [HOME]")
    logging.basicConfig(level=logging.WARNING)
    os.umask(0o077)  # reports carry logs: the owner's alone
    kept = len(sys.argv) == 4
    home = os.path.abspath(sys.argv[3]) if kept else tempfile.mkdtemp(prefix="lumavo-ftp-")
    os.makedirs(os.path.join(home, "file"), exist_ok=True)
    authorizer = DummyAuthorizer()
    authorizer.add_user(sys.argv[1], sys.argv[2], home, perm="elradfmwMT")
    ReportHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), ReportHandler)
    emit("port", server.address[1])
    emit("home", home)

    ended = threading.Event()

    def wait_for_input_end():
        for _ in sys.stdin:
            pass
        ended.set()

    threading.Thread(target=wait_for_input_end, daemon=True).start()
    try:
        while not ended.is_set():
            server.serve_forever(timeout=0.1, blocking=False, handle_exit=False)
    finally:
        server.close_all()
        if not kept:
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
