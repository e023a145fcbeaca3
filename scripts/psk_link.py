#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""The console's end of the secured examiner link, for the checks of a
station under Wine: TLS 1.2 with the centre's key as pre-shared key, through
Debian's OpenSSL (libssl.so.3), which Python's own ssl module cannot do
before Python 3.13. The key is read from its file and never put on a command
line.

A PskLink is used as a socket: sendall, recv (with settimeout), close.
"""

import ctypes
import hashlib
import select
import socket

TLS1_2_VERSION = 0x0303
SSL_CTRL_SET_MIN_PROTO_VERSION = 123
SSL_CTRL_SET_MAX_PROTO_VERSION = 124
SSL_ERROR_WANT_READ = 2
CIPHERS = b"ECDHE-PSK-CHACHA20-POLY1305:PSK-AES256-GCM-SHA384:PSK-CHACHA20-POLY1305"

_ssl = ctypes.CDLL("libssl.so.3")
_ssl.TLS_client_method.restype = ctypes.c_void_p
_ssl.SSL_CTX_new.restype = ctypes.c_void_p
_ssl.SSL_CTX_new.argtypes = [ctypes.c_void_p]
_ssl.SSL_CTX_ctrl.restype = ctypes.c_long
_ssl.SSL_CTX_ctrl.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_ssl.SSL_CTX_set_cipher_list.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_ssl.SSL_CTX_free.argtypes = [ctypes.c_void_p]
_PSK_CALLBACK = ctypes.CFUNCTYPE(
    ctypes.c_uint,
    ctypes.c_void_p,  # SSL *
    ctypes.c_char_p,  # the server's hint
    ctypes.POINTER(ctypes.c_char),  # identity, written here
    ctypes.c_uint,
    ctypes.POINTER(ctypes.c_ubyte),  # key, written here
    ctypes.c_uint,
)
_ssl.SSL_CTX_set_psk_client_callback.argtypes = [ctypes.c_void_p, _PSK_CALLBACK]
_ssl.SSL_new.restype = ctypes.c_void_p
_ssl.SSL_new.argtypes = [ctypes.c_void_p]
_ssl.SSL_set_fd.argtypes = [ctypes.c_void_p, ctypes.c_int]
_ssl.SSL_connect.argtypes = [ctypes.c_void_p]
_ssl.SSL_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
_ssl.SSL_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_ssl.SSL_pending.argtypes = [ctypes.c_void_p]
_ssl.SSL_get_error.argtypes = [ctypes.c_void_p, ctypes.c_int]
_ssl.SSL_shutdown.argtypes = [ctypes.c_void_p]
_ssl.SSL_free.argtypes = [ctypes.c_void_p]


def read_key(path):
    """The secret of a key file ("condora-link-key 1 HEX", comments allowed)."""
    with open(path, "rb") as f:
        for line in f.read().decode("ascii").splitlines():
            words = line.split()
            if words and not words[0].startswith("#"):
                if len(words) != 3 or words[:2] != ["condora-link-key", "1"]:
                    raise ValueError(f"{path} holds no examiner-link key")
                return bytes.fromhex(words[2])
    raise ValueError(f"{path} holds no examiner-link key")


def identity(secret):
    """The name the console gives its key in the handshake: its fingerprint."""
    digest = hashlib.sha256(b"condora examiner-link key fingerprint\n" + secret).hexdigest()
    return f"condora-link {digest[:4]}-{digest[4:8]}".encode("ascii")


class PskLink:
    def __init__(self, port, secret, timeout=10):
        self._timeout = None
        self._ssl = None
        name = identity(secret)

        def answer(_ssl_ptr, _hint, identity_out, max_identity, key_out, max_key):
            if len(name) + 1 > max_identity or len(secret) > max_key:
                return 0
            ctypes.memmove(identity_out, name + b"\0", len(name) + 1)
            ctypes.memmove(key_out, secret, len(secret))
            return len(secret)

        self._answer = _PSK_CALLBACK(answer)  # kept alive as long as the link
        self._ctx = _ssl.SSL_CTX_new(_ssl.TLS_client_method())
        _ssl.SSL_CTX_ctrl(self._ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, None)
        _ssl.SSL_CTX_ctrl(self._ctx, SSL_CTRL_SET_MAX_PROTO_VERSION, TLS1_2_VERSION, None)
        if _ssl.SSL_CTX_set_cipher_list(self._ctx, CIPHERS) != 1:
            raise OSError("this OpenSSL has none of the link's cipher suites")
        _ssl.SSL_CTX_set_psk_client_callback(self._ctx, self._answer)
        # The handshake runs on a blocking socket with a time limit.
        self._sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self._sock.setblocking(True)
        self._sock.setsockopt(
            socket.SOL_SOCKET, socket.SO_RCVTIMEO, int(timeout).to_bytes(8, "little") + bytes(8)
        )
        self._ssl = _ssl.SSL_new(self._ctx)
        _ssl.SSL_set_fd(self._ssl, self._sock.fileno())
        if _ssl.SSL_connect(self._ssl) != 1:
            self.close()
            raise ConnectionRefusedError("the station did not prove the key")

    def settimeout(self, seconds):
        self._timeout = seconds

    def sendall(self, data):
        if _ssl.SSL_write(self._ssl, data, len(data)) != len(data):
            raise OSError("the secured link is closed")

    def recv(self, size):
        if _ssl.SSL_pending(self._ssl) == 0:
            readable, _, _ = select.select([self._sock], [], [], self._timeout)
            if not readable:
                raise socket.timeout()
        buffer = ctypes.create_string_buffer(size)
        count = _ssl.SSL_read(self._ssl, buffer, size)
        if count > 0:
            return buffer.raw[:count]
        if _ssl.SSL_get_error(self._ssl, count) == SSL_ERROR_WANT_READ:
            raise socket.timeout()  # a TLS record not yet whole
        return b""  # closed, cleanly or not

    def close(self):
        if self._ssl:
            _ssl.SSL_shutdown(self._ssl)
            _ssl.SSL_free(self._ssl)
            self._ssl = None
        if self._ctx:
            _ssl.SSL_CTX_free(self._ctx)
            self._ctx = None
        self._sock.close()
