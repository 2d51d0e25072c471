#!/usr/bin/env bash
# scripts/install-deps.sh on a machine where nothing is installed, with apt-get, sudo and
# dpkg-query replaced by stubs that record what they are asked: `run` must ask for no test
# tool, `test` for every one the suite calls, `bench` for the benchmark's peers and nothing the
# others need them for, and without root or sudo it must say what to run.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
stub dpkg-query 'exit 1'
stub apt-get 'echo "apt-get $*" >>"$STUB_LOG"'
# Only the apt-get stub runs; the rest is recorded, so that no test touches the machine's locales.
stub sudo 'echo "sudo $*" >>"$STUB_LOG"; if [ "$1" = apt-get ]; then "$@"; fi'
stub id 'echo 1000'
stub locale 'printf "%s\n" C C.utf8 POSIX $STUB_LOCALES'
export STUB_LOG="$work/log"

fail() { echo "FAIL: $*" >&2; exit 1; }
requested() { grep '^apt-get install' "$STUB_LOG" | tr ' ' '\n'; }

# Tools the test suite and its end-to-end scripts call, by the package that brings them.
test_only=(googletest libgtest-dev clang xvfb xdotool imagemagick procps jackd2 jalv lilv-utils sox serdi lv2-dev
    sordi ardour locales)

: >"$STUB_LOG"
PATH="$work/bin:$PATH" bash "$script" run >/dev/null
requested | grep -qx juce-modules-source || fail "run does not install JUCE"
for p in "${test_only[@]}"; do
    requested | grep -qx "$p" && fail "run installs the test-only package $p"
done

: >"$STUB_LOG"
PATH="$work/bin:$PATH" bash "$script" test >/dev/null
for p in juce-modules-source "${test_only[@]}"; do
    requested | grep -qx "$p" || fail "test does not install $p"
done

# The decimal-comma locale the CLAP tests set: generated for `test` unless there, never for `run`.
generated() { grep -q '^sudo sed .*de_DE\.UTF-8 UTF-8.* /etc/locale\.gen$' "$STUB_LOG" && grep -qx 'sudo locale-gen' "$STUB_LOG"; }
generated || fail "test does not generate the de_DE.UTF-8 locale: $(cat "$STUB_LOG")"
for list in run test; do
    : >"$STUB_LOG"
    STUB_LOCALES=de_DE.utf8 PATH="$work/bin:$PATH" bash "$script" "$list" >/dev/null
    generated && fail "$list generates de_DE.UTF-8 although it is there"
done
: >"$STUB_LOG"
PATH="$work/bin:$PATH" bash "$script" run >/dev/null
generated && fail "run generates the test locale"

# The benchmark's peer plug-ins and profiler: only `bench` asks for them, along with the build list.
bench_only=(calf-plugins zam-plugins linux-perf)

: >"$STUB_LOG"
PATH="$work/bin:$PATH" bash "$script" bench >/dev/null
for p in juce-modules-source "${bench_only[@]}"; do
    requested | grep -qx "$p" || fail "bench does not install $p"
done
requested | grep -qx googletest && fail "bench installs the test-only package googletest"

for list in run test package docs; do
    : >"$STUB_LOG"
    PATH="$work/bin:$PATH" bash "$script" "$list" >/dev/null
    for p in "${bench_only[@]}"; do
        requested | grep -qx "$p" && fail "$list installs the bench-only package $p"
    done
done

status=0
PATH="$work/bin:$PATH" bash "$script" nonsense >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unknown list exits $status, not 2"

# Not root and no sudo: a clear message with the command to run, and a failure.
rm "$work/bin/sudo"
mkdir "$work/nosudo"
for tool in bash cat grep tr mkdir rm env dirname; do ln -s "$(command -v "$tool")" "$work/nosudo/$tool"; done
status=0
PATH="$work/bin:$work/nosudo" bash "$script" run >"$work/out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "without sudo the script succeeded without installing anything"
grep -q "apt-get update && apt-get install" "$work/out" || fail "without sudo it does not say what to run: $(cat "$work/out")"

echo "PASS"
