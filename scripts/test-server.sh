#!/usr/bin/env bash
# Starts a throwaway PostgreSQL server for the tests: a new cluster in a temporary folder,
# listening only on a Unix socket there (no TCP port), removed again when the calling shell
# exits, also on failure. Source it and call start_test_server; it exports VEDOLAN_TEST_PG, the
# URI of the server's maintenance database, from which the tests make their own databases.

start_test_server() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL server programs not found (scripts/deps.sh installs them)" >&2
    return 1
  fi
  TEST_SERVER_DIR=$(mktemp -d /tmp/vedolan-pg.XXXXXX)
  chmod 755 "$TEST_SERVER_DIR"
  mkdir -p "$TEST_SERVER_DIR/socket"
  local run=() owner
  owner=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root: the cluster belongs to the postgres user.
    owner=postgres
    chown -R postgres "$TEST_SERVER_DIR"
    run=(runuser -u postgres --)
  fi
  TEST_SERVER_RUN=("${run[@]}")
  TEST_SERVER_BIN=$bin
  trap stop_test_server EXIT
  "${run[@]}" "$bin/initdb" -D "$TEST_SERVER_DIR/data" -U "$owner" -A trust -E UTF8 \
    --locale=C.UTF-8 --no-sync >"$TEST_SERVER_DIR/initdb.log" 2>&1 \
    || { cat "$TEST_SERVER_DIR/initdb.log" >&2; return 1; }
  # One role must log in with a password (the tests of the password window); every other local
  # user is trusted.
  sed -i '1i local all vedolan_pw scram-sha-256' "$TEST_SERVER_DIR/data/pg_hba.conf"
  "${run[@]}" "$bin/pg_ctl" -D "$TEST_SERVER_DIR/data" -l "$TEST_SERVER_DIR/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $TEST_SERVER_DIR/socket -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
    start >/dev/null || { cat "$TEST_SERVER_DIR/server.log" >&2; return 1; }
  export VEDOLAN_TEST_PG="postgresql://$owner@/postgres?host=$TEST_SERVER_DIR/socket"
  "${run[@]}" "$bin/psql" -q "$VEDOLAN_TEST_PG" \
    -c "CREATE ROLE vedolan_pw LOGIN PASSWORD 'only-for-tests'" >/dev/null
  echo "Test server: $VEDOLAN_TEST_PG"
}

stop_test_server() {
  if [ -n "${TEST_SERVER_DIR:-}" ] && [ -d "$TEST_SERVER_DIR" ]; then
    "${TEST_SERVER_RUN[@]}" "$TEST_SERVER_BIN/pg_ctl" -D "$TEST_SERVER_DIR/data" -m immediate \
      stop >/dev/null 2>&1 || true
    rm -rf "$TEST_SERVER_DIR"
  fi
}
