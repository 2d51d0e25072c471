#!/usr/bin/env bash
# lintian on the Debian package: no error and no warning (the informational tags are printed).
# A warning the package has to accept belongs, with its reason, in an overrides file that the
# package ships in /usr/share/lintian/overrides/nebrisk-tessit.
source "$(dirname "$0")/lib.sh"

command -v lintian >/dev/null || fail "lintian is not installed"
status=0
# Judged without --show-overrides: with it, lintian 2.116 counts the overridden tags towards
# --fail-on. They are listed afterwards, each with its reason.
lintian --fail-on error,warning --display-info "$DEB" >"$SCRATCH/lintian.log" 2>&1 || status=$?
cat "$SCRATCH/lintian.log"
lintian --show-overrides "$DEB" 2>/dev/null | grep -E '^(N|O):' || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings (exit $status)"
echo "PASS"
