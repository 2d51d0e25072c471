#!/usr/bin/env bash
# What the Debian package holds and declares: each file where Debian's LV2, VST3, CLAP, freedesktop
# and manual-page conventions put it, root-owned with Debian's permissions, nothing elsewhere;
# the control fields; and manual pages made from the tools' own help.
source "$(dirname "$0")/lib.sh"

dpkg-deb -c "$DEB" >"$SCRATCH/listing"
# The path is everything after the fifth column (preset file names hold spaces).
paths=$(sed -E 's/^([^ ]+ +){5}//; s|^\./|/|' "$SCRATCH/listing")

expected=(
    /usr/lib/lv2/NebriskTessit.lv2/manifest.ttl
    /usr/lib/lv2/NebriskTessit.lv2/libNebriskTessit.so
    /usr/lib/vst3/NebriskTessit.vst3/Contents/x86_64-linux/NebriskTessit.so
    /usr/lib/clap/NebriskTessit.clap
    /usr/bin/NebriskTessit
    /usr/bin/nebrisk-render
    /usr/bin/nebrisk-bench
    /usr/bin/nebrisk-host
    /usr/libexec/nebrisk-tessit/nebrisk-host-reference
    /usr/share/applications/nebrisk-tessit.desktop
    /usr/share/icons/hicolor/scalable/apps/nebrisk-tessit.svg
    /usr/share/icons/hicolor/16x16/apps/nebrisk-tessit.png
    /usr/share/icons/hicolor/48x48/apps/nebrisk-tessit.png
    /usr/share/icons/hicolor/256x256/apps/nebrisk-tessit.png
    /usr/share/man/man1/NebriskTessit.1.gz
    /usr/share/man/man1/nebrisk-render.1.gz
    /usr/share/man/man1/nebrisk-bench.1.gz
    /usr/share/man/man1/nebrisk-host.1.gz
    /usr/share/doc/nebrisk-tessit/copyright
    /usr/share/doc/nebrisk-tessit/changelog.gz
    /usr/share/lintian/overrides/nebrisk-tessit
    /usr/lib/lv2/NebriskTessit-presets.lv2/manifest.ttl
    /usr/lib/lv2/NebriskTessit-presets.lv2/rewind-and-brake.ttl
    "/usr/share/vst3/presets/Nebrisk/Nebrisk Tessit/Rewind and Brake.vstpreset"
    /usr/share/nebrisk-tessit/presets/index.tsv
    /usr/share/nebrisk-tessit/presets/rewind-and-brake.state
)
for p in "${expected[@]}"; do
    grep -qxF "$p" <<<"$paths" || fail "the package lacks $p"
done

# Only Debian's places for this kind of package.
allowed='^/(usr/(bin|libexec/nebrisk-tessit|lib/lv2|lib/vst3|lib/clap|share/(vst3/presets|nebrisk-tessit/presets|applications|icons/hicolor|man/man1|doc/nebrisk-tessit|lintian/overrides))(/.*)?|usr/(lib|libexec|share|share/icons|share/man|share/doc|share/lintian|share/vst3|share/nebrisk-tessit)?/?|/?)$'
stray=$(grep -vE "$allowed" <<<"$paths" || true)
[ -z "$stray" ] || fail "files outside the expected folders: $stray"

# Owners and modes: root, directories and programs 755, everything else 644.
awk '$2 != "root/root" {print "owner " $2 ": " $6}' "$SCRATCH/listing" >"$SCRATCH/bad"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print "mode " $1 ": " $6}' "$SCRATCH/listing" >>"$SCRATCH/bad"
awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/(bin|libexec)\// && $1 != "-rwxr-xr-x" {print "mode " $1 ": " $6}' "$SCRATCH/listing" >>"$SCRATCH/bad"
awk '$1 ~ /^-/ && $6 !~ /^\.\/usr\/(bin|libexec)\// && $1 != "-rw-r--r--" {print "mode " $1 ": " $6}' "$SCRATCH/listing" >>"$SCRATCH/bad"
[ ! -s "$SCRATCH/bad" ] || fail "$(cat "$SCRATCH/bad")"

# Control fields: dependencies computed from the binaries (libc6 and libstdc++6 with versions),
# the X11 libraries JUCE opens at run time, a description.
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = nebrisk-tessit ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)', expected $VERSION"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
for dep in 'libc6 (>=' 'libstdc++6 (>=' 'libasound2 (>=' libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxrender1; do
    grep -qF "$dep" <<<"$depends" || fail "Depends lacks '$dep': $depends"
done
[ "$(field Description | wc -l)" -ge 5 ] || fail "the description has no long part"

# The manual pages render, carry the version and describe the options the tools really take.
extract_deb
man1="$ROOT/usr/share/man/man1"
check_man() {
    local page=$1 option=$2 text
    text=$(MANWIDTH=100 man -l "$man1/$page.1.gz" 2>/dev/null) || fail "man cannot render $page.1.gz"
    grep -q -- "$option" <<<"$text" || fail "$page.1 does not describe $option"
    grep -q "$VERSION" <<<"$text" || fail "$page.1 does not carry version $VERSION"
}
check_man nebrisk-render --pattern
check_man nebrisk-bench --version
check_man nebrisk-host validate
check_man NebriskTessit settings
for tool in nebrisk-render nebrisk-bench nebrisk-host; do
    [ "$("$ROOT/usr/bin/$tool" --version)" = "$tool $VERSION" ] || fail "$tool --version does not print '$tool $VERSION'"
done
echo "PASS: $(wc -l <<<"$paths") entries, Depends: $depends"
