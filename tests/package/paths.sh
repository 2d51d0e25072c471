#!/usr/bin/env bash
# The packages hold no path of the tree they were built in (an installed program must never read
# presets or helpers from a build folder that happens to exist), and the packaged nebrisk-render
# looks for its presets in the environment, then where it is installed, then per user.
source "$(dirname "$0")/lib.sh"
SOURCE_DIR=$3
BUILD_DIR=$4
extract_deb
mkdir -p "$SCRATCH/archive"
tar -xzf "$ARCHIVE" -C "$SCRATCH/archive"

for tree in "$SOURCE_DIR" "$BUILD_DIR"; do
    found=$(grep -rlaF "$tree" "$ROOT" "$SCRATCH/archive" || true)
    [ -z "$found" ] || fail "these installed files name the build's $tree: ${found//$SCRATCH/}"
done
echo "no file names $SOURCE_DIR or $BUILD_DIR"

# A one-preset index of our own, and the installed presets copied to a user's folder.
installed="$ROOT/usr/share/nebrisk-tessit/presets"
mine="$SCRATCH/mine"
mkdir -p "$mine" "$SCRATCH/loose" "$SCRATCH/home/.local/share/nebrisk-tessit"
grep '^rewind-and-brake	' "$installed/index.tsv" >"$mine/index.tsv"
cp "$installed/rewind-and-brake.state" "$mine/"
cp -r "$installed" "$SCRATCH/home/.local/share/nebrisk-tessit/"
user="$SCRATCH/home/.local/share/nebrisk-tessit/presets"
# The same program outside any installed layout: no ../share beside it.
cp "$ROOT/usr/bin/nebrisk-render" "$SCRATCH/loose/"

# program | NEBRISK_PRESET_PATH | folder it must read
cases=(
    "$ROOT/usr/bin/nebrisk-render|$mine|$mine"
    "$ROOT/usr/bin/nebrisk-render||$installed"
    "$SCRATCH/loose/nebrisk-render||$user"
)
for row in "${cases[@]}"; do
    IFS='|' read -r program path expected <<<"$row"
    first=$(HOME="$SCRATCH/home" NEBRISK_PRESET_PATH="$path" "$program" --list-presets | head -n 1) ||
        fail "${program#"$SCRATCH"} --list-presets failed with NEBRISK_PRESET_PATH='${path#"$SCRATCH"}'"
    [ "${first##* in }" = "$expected" ] ||
        fail "${program#"$SCRATCH"} with NEBRISK_PRESET_PATH='${path#"$SCRATCH"}' read '${first#* in }', expected '$expected'"
    echo "${program#"$SCRATCH"} (NEBRISK_PRESET_PATH='${path#"$SCRATCH"}'): $first"
done

# With none of the three, a one-line error naming only those folders.
status=0
error=$(HOME="$SCRATCH/nobody" "$SCRATCH/loose/nebrisk-render" --list-presets 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "nebrisk-render found presets where none are: $error"
grep -qF "$SCRATCH/nobody/.local/share/nebrisk-tessit/presets" <<<"$error" ||
    fail "the error does not name the user's folder: $error"
echo "PASS"
