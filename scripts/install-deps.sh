#!/usr/bin/env bash
# Installs the Debian packages that are missing, and only those.
#   install-deps.sh        what building and running the app and the plug-ins need
#   install-deps.sh package  that, plus what `make package` needs
#   install-deps.sh test   all of that, plus what the test suite, the sanitizer runs and the fuzzer need
#   install-deps.sh docs   the build list, plus what `make docs` needs to draw the preset pictures
#   install-deps.sh bench  the build list, plus the peer plug-ins `make bench` times ours against
#   install-deps.sh windows  the build list, plus the MinGW-w64 cross compiler `make windows` uses
#   install-deps.sh windows-test  that, plus Wine and what `make windows-test` runs it with
set -euo pipefail

build=(
    cmake ninja-build g++ pkg-config ccache juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    # XTest: the CLAP test host (built with the plug-ins) clicks and drags in the editor
    libxtst-dev
    # a monospaced face JUCE finds for the editor
    fonts-dejavu-core
    # the app's icon rendered from its SVG; the tools' manual pages from their --help
    librsvg2-bin help2man
)

# CPack's Debian generator: dpkg-shlibdeps computes the dependencies, file finds the binaries
package=(dpkg-dev file)

tests=(
    googletest libgtest-dev
    # the state fuzzer: clang's libFuzzer
    clang libclang-rt-14-dev
    # GUI and audio end-to-end tests: a display, window driving and screenshots, a JACK server,
    # a third-party LV2 host; procps for pgrep/ps, python3 reads saved states, sox makes signals
    xvfb xauth x11-utils xdotool imagemagick procps python3 jackd2 jalv lilv-utils sox
    # the LV2 bundle's Turtle parsed (serdi) and checked against LV2's schemas (lv2_validate and
    # the sord_validate it runs)
    serdi lv2-dev sordi
    # the package checks: Debian's package checker, man to render the manual pages, the
    # libraries the package recommends (the checks look up which package holds each)
    lintian man-db libjack-jackd2-0 libxss1
    # the DAW end-to-end test: Ardour's headless Lua session tool, exporter and VST3 scanner
    ardour
    # the audio editor end-to-end test: Debian's Audacity 3.2 with its scripting module
    audacity
    # the CLAP wrapper's texts read back under a decimal-comma locale (comma_locale below)
    locales
)

docs=(
    # Debian's matplotlib (run with /usr/bin/python3) draws the preset pictures of docs/presets.md
    python3 python3-matplotlib
)

bench=(
    # Debian's LV2 peers `make bench` times ours against (Saturator, Crusher, ZamTube), and
    # perf to see where the time goes
    calf-plugins zam-plugins linux-perf
)

windows=(
    # the Windows x64 cross compiler with the posix thread model JUCE needs, its objdump, and zlib
    # built for it (JUCE's zip and PNG code links it)
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
)

windows_test=(
    # the Windows build run under Wine on a virtual display; sox makes the input, python3 compares,
    # ImageMagick turns the editor's captures into PNG
    wine wine64 xvfb xauth sox python3 imagemagick
)

list="${1:-run}"
case "$list" in
    run) packages=("${build[@]}") ;;
    package) packages=("${build[@]}" "${package[@]}") ;;
    test) packages=("${build[@]}" "${package[@]}" "${tests[@]}") ;;
    docs) packages=("${build[@]}" "${docs[@]}") ;;
    bench) packages=("${build[@]}" "${bench[@]}") ;;
    windows) packages=("${build[@]}" "${windows[@]}") ;;
    windows-test) packages=("${build[@]}" "${windows[@]}" "${windows_test[@]}") ;;
    *)
        echo "usage: $0 [run|package|test|docs|bench|windows|windows-test]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

# Qt and GTK hosts run in the user's locale; the tests need one that writes decimals with a
# comma. Debian's locales package builds a locale once /etc/locale.gen lists it.
comma_locale="de_DE.UTF-8"
generate_locale=false
if [ "$list" = test ]; then
    installed_locales=$(locale -a 2>/dev/null || true)
    grep -qix 'de_DE\.utf-\?8' <<<"$installed_locales" || generate_locale=true
fi

if [ ${#missing[@]} -eq 0 ] && ! $generate_locale; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "error: what the ${list} set needs is missing and sudo is not available; as root, run:" >&2
        if [ ${#missing[@]} -ne 0 ]; then
            echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
        fi
        if $generate_locale; then
            echo "  echo '${comma_locale} UTF-8' >>/etc/locale.gen && locale-gen" >&2
        fi
        exit 1
    fi
    sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if $generate_locale; then
    echo "Generating the locale ${comma_locale}"
    # Listed once, uncommented, at the end, whatever the file had for it.
    "${sudo_cmd[@]}" sed -i -e "\$a ${comma_locale} UTF-8" -e "/^#* *${comma_locale} UTF-8\$/d" /etc/locale.gen
    "${sudo_cmd[@]}" locale-gen
fi
