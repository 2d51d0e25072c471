# Shared set-up for the package checks: the two artefacts cpack wrote into the package folder,
# a scratch folder removed on exit, and the Debian package unpacked there on request.
set -euo pipefail

PACKAGE_DIR=$1
VERSION=$2
DEB="$PACKAGE_DIR/nebrisk-tessit_${VERSION}_amd64.deb"
ARCHIVE_NAME="nebrisk-tessit-${VERSION}-linux-x86_64"
ARCHIVE="$PACKAGE_DIR/$ARCHIVE_NAME.tar.gz"
URI="https://nebrisk.example/plugins/tessit"

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/nebrisk-package.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ -f "$DEB" ] || fail "no Debian package at $DEB (package_build makes it)"
[ -f "$ARCHIVE" ] || fail "no portable archive at $ARCHIVE (package_build makes it)"

# Unpacks the Debian package as dpkg would install it, below $ROOT.
extract_deb() {
    ROOT="$SCRATCH/root"
    mkdir -p "$ROOT"
    dpkg-deb -x "$DEB" "$ROOT"
}

# The package names a control field lists, without versions or alternatives' bars.
control_packages() {
    dpkg-deb -f "$DEB" "$1" | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/:any//' -e 's/[[:space:]]//g' | grep -v '^$' || true
}

# Every ELF file below a folder.
elf_files() {
    find "$1" -type f -print0 | while IFS= read -r -d '' f; do
        if file -b "$f" | grep -q '^ELF'; then
            echo "$f"
        fi
    done
}
