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

# A JACK server killed without shutting down (a test run cut short) keeps its slot in the
# machine-wide registry in /dev/shm, and JACK refuses to start once eight slots are taken:
# while no server runs at all, clear what dead ones left behind.
clear_stale_jack_registry() {
    if ! pgrep -x jackd >/dev/null && ! pgrep -x jackdbus >/dev/null; then
        rm -f /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]*-[0-9]* /dev/shm/jack_sem.*
        rm -rf /dev/shm/jack_db-*
    fi
}

# Starts the server; an optional period (default 512 frames) lets a test ride out a busy machine.
start_jack() {
    local period=${1:-512}
    clear_stale_jack_registry
    export JACK_DEFAULT_SERVER="nebrisk-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" >"$WORK/jackd.log" 2>&1 &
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
    local id
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && echo "$id"
}

# True once a child process has exited (a zombie still answers kill -0).
process_gone() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
    [[ $state == Z* ]]
}

# Clicks the close button of the app's own title bar (JUCE draws it: no window manager needed),
# so the app saves its state as on a user's close; then waits for it to exit 0.
quit_app() {
    local pid=$1 window WIDTH HEIGHT X Y SCREEN
    window=$(window_of "Nebrisk Tessit") || fail "no window to close"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # A click can be lost while the machine is busy: try again before giving up.
    local attempt
    for attempt in 1 2 3; do
        xdotool mousemove --window "$window" $((WIDTH - 18)) 14 click 1
        wait_for 15 process_gone "$pid" && break
    done
    process_gone "$pid" || fail "the app did not quit when its close button was clicked"
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "the app exited with status $status"
}
