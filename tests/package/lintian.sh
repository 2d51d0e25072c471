#!/usr/bin/env bash
# lintian on the Debian package: no error and no warning (the informational tags are printed).
# A warning the package has to accept belongs, with its reason, in an overrides file that the
# package ships in /usr/share/lintian/overrides/nebrisk-tessit.
source "$(dirname "$0")/lib.sh"

command -v lintian >/dev/null || fail "lintian is not installed"
status=0
lintian --fail-on error,warning --display-info --show-overrides "$DEB" >"$SCRATCH/lintian.log" 2>&1 || status=$?
cat "$SCRATCH/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings (exit $status)"
echo "PASS"
