#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# A throw-away PostgreSQL 15 server for the tests of the console's records.
#   scripts/pg-test-server.sh start DIR   creates a cluster in DIR on a free
#                                         loopback port, starts it, and prints
#                                         three lines: the server's URL, the
#                                         libpq password file that lets the
#                                         tests in (PGPASSFILE), and the
#                                         server's main process id (a test
#                                         stops it to play a hung server)
#   scripts/pg-test-server.sh stop DIR    stops it (DIR is left for the caller)
# The server asks for a password (SCRAM): the tests prove that the console
# takes it from the password file alone. PostgreSQL refuses to run as root, so
# under root the server runs as the unprivileged user "nobody".
set -euo pipefail
action=$1 dir=$2
bin=/usr/lib/postgresql/15/bin
as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case "$action" in
  start)
    [ -x "$bin/initdb" ] || { echo "PostgreSQL 15 is not installed ($bin/initdb)" >&2; exit 1; }
    mkdir -p "$dir/data" "$dir/socket"
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    umask 077
    printf '%s\n' "$password" >"$dir/password"
    if [ "$(id -u)" -eq 0 ]; then chown -R nobody "$dir/data" "$dir/socket" "$dir/password"; fi
    as_server "$bin/initdb" -D "$dir/data" -U condora --auth=scram-sha-256 \
      --pwfile="$dir/password" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    rm -f "$dir/password"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/socket -c fsync=off" start >/dev/null
    printf '127.0.0.1:%s:*:condora:%s\n' "$port" "$password" >"$dir/pgpass"
    chmod 600 "$dir/pgpass"
    echo "postgresql://127.0.0.1:$port/postgres?user=condora"
    echo "$dir/pgpass"
    head -n 1 "$dir/data/postmaster.pid"
    ;;
  stop)
    as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
