#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL server: initdb into a temporary folder as a
# non-root user, listen on a Unix socket only, export KIVO_TEST_PG*, stop and remove it afterwards,
# also when the command fails.
set -euo pipefail

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x "$bindir/initdb" ]] || { echo "PostgreSQL server binaries not found (package postgresql)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/kivo-pg.XXXXXX)
runas=()
if [[ $(id -u) -eq 0 ]]; then
  # initdb refuses root: run the server as an unprivileged account.
  account=postgres
  id "$account" >/dev/null 2>&1 || account=nobody
  chown "$account" "$tmp"
  runas=(runuser -u "$account" --)
fi

cleanup() {
  "${runas[@]}" "$bindir/pg_ctl" -D "$tmp/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

port=$((20000 + RANDOM % 20000))
"${runas[@]}" "$bindir/initdb" -D "$tmp/data" -U kivo --auth=trust -E UTF8 --locale=C.UTF-8 >"$tmp/initdb.log" 2>&1 \
  || { cat "$tmp/initdb.log" >&2; exit 1; }
"${runas[@]}" "$bindir/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -t 60 start \
  -o "-k $tmp -c listen_addresses='' -p $port -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
  >/dev/null || { cat "$tmp/server.log" >&2; exit 1; }

export KIVO_TEST_PGHOST="$tmp" KIVO_TEST_PGPORT="$port" KIVO_TEST_PGUSER=kivo KIVO_TEST_PGDATABASE=postgres
echo "Throwaway PostgreSQL on socket $tmp, port $port"
set +e
"$@"
rc=$?
set -e
exit $rc
