# Shared set-up for the end-to-end scripts: a private JACK server on the dummy driver,
# a throw-away HOME (so the app's settings file is our own), and clean-up on exit.
set -euo pipefail

WORK=$(mktemp -d "${TMPDIR:-/tmp}/nebrisk-e2e.XXXXXX")
export HOME="$WORK/home"
mkdir -p "$HOME/.config"
PIDS=()

cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$WORK"/*.log; do
        [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
    done
    exit 1
}

# Waits until a command succeeds, up to $1 seconds.
wait_for() {
    local seconds=$1
    shift
    local i
    for ((i = 0; i < seconds * 10; ++i)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

start_jack() {
    export JACK_DEFAULT_SERVER="nebrisk-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$WORK/jackd.log" 2>&1 &
    PIDS+=($!)
    wait_for 15 jack_lsp || fail "JACK server did not start"
}

# Points the standalone app at the JACK server through its settings file.
write_jack_settings() {
    cat >"$HOME/.config/Nebrisk Tessit.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML
}

window_of() {
    xdotool search --name "^$1\$" | head -n 1
}
