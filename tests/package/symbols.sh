#!/usr/bin/env bash
# Every ELF file of the package links: no unresolved symbol and no missing library, each
# library it links comes from a package it Depends on, and each library it names for opening at
# run time (JUCE's X11 and JACK) from one it Depends on or Recommends.
source "$(dirname "$0")/lib.sh"
extract_deb

mapfile -t depends < <(control_packages Depends)
mapfile -t recommends < <(control_packages Recommends)
[ ${#depends[@]} -gt 0 ] || fail "the package declares no dependencies"

# The installed packages that hold a library, looked up once per library (dpkg -S is slow).
declare -A owners_of
owners() {
    if [ -z "${owners_of[$1]+set}" ]; then
        owners_of[$1]=$(dpkg -S "*/$1" 2>/dev/null | grep -v '^diversion' | cut -d: -f1 | tr ',' '\n' |
            sed 's/[[:space:]]//g' | sort -u | tr '\n' ' ')
    fi
    echo "${owners_of[$1]}"
}
declared_in() {
    local owner p soname=$1
    shift
    for owner in $(owners "$soname"); do
        for p in "$@"; do
            [ "$owner" = "$p" ] && return 0
        done
    done
    return 1
}

mapfile -t elves < <(elf_files "$ROOT")
[ ${#elves[@]} -ge 7 ] || fail "expected the app, three tools, the reference renderer and two plug-ins; found ${#elves[@]} ELF files"
problems=()
for f in "${elves[@]}"; do
    name=${f#"$ROOT"}
    out=$(LC_ALL=C ldd -r "$f" 2>&1) || problems+=("$name: ldd failed: $out")
    unresolved=$(grep -E 'undefined symbol|not found' <<<"$out" || true)
    [ -z "$unresolved" ] || problems+=("$name: $unresolved")

    for soname in $(objdump -p "$f" | awk '$1 == "NEEDED" {print $2}'); do
        owners "$soname" >/dev/null
        declared_in "$soname" "${depends[@]}" ||
            problems+=("$name links $soname, held by '$(owners "$soname")', which Depends does not list")
    done
    for soname in $(strings -a "$f" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u); do
        owners "$soname" >/dev/null
        declared_in "$soname" "${depends[@]}" "${recommends[@]}" ||
            problems+=("$name opens $soname, held by '$(owners "$soname")', which neither Depends nor Recommends lists")
    done
done
[ ${#problems[@]} -eq 0 ] || fail "$(printf '%s\n' "${problems[@]}")"
echo "PASS: ${#elves[@]} ELF files resolve against: ${depends[*]} (recommended: ${recommends[*]})"
