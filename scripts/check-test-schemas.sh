#!/usr/bin/env bash
# Run by CTest after every test on PostgreSQL has ended: fails naming each test schema still on the
# throwaway server (scripts/with-postgres.sh), as each test must drop what it made. Skipped (77)
# without a server.
set -euo pipefail

[[ -n "${KIVO_TEST_PGHOST:-}" ]] || { echo "check-test-schemas: skipped: no throwaway PostgreSQL"; exit 77; }
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
psql=$bindir/psql
[[ -x "$psql" ]] || psql=psql

left=$("$psql" -X -A -t -h "$KIVO_TEST_PGHOST" -p "${KIVO_TEST_PGPORT:-5432}" -U "${KIVO_TEST_PGUSER:-kivo}" \
  -d "${KIVO_TEST_PGDATABASE:-postgres}" \
  -c "SELECT nspname FROM pg_namespace WHERE nspname LIKE 'kivo\_t%' ORDER BY nspname")
if [[ -n "$left" ]]; then
  echo "Test schemas left on the server ($(wc -l <<<"$left")):"
  head -50 <<<"$left"
  exit 1
fi
echo "No test schema left on the server."
