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
    # A process that ignores the request (jalv blocked on its console input, say) is killed
    # outright after a while, so that a failing test reports instead of hanging to its timeout.
    for pid in "${PIDS[@]}"; do
        local i
        for ((i = 0; i < 100; ++i)); do
            process_gone "$pid" && break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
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

# jack_lsp can block for good when it connects while the server is busy with a slow client (an
# app under a sanitizer, say): each call gets a few seconds, so a waiting loop asks again instead
# of hanging. Exported for the `bash -c` checks below.
jack_lsp() {
    timeout 5 jack_lsp "$@"
}
export -f jack_lsp

# Waits until a command succeeds, up to $1 seconds (counted on the clock, however long each try).
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    while ((SECONDS < deadline)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# A private JACK server on the dummy driver. JACK's registry of servers in /dev/shm is
# machine-wide and has eight slots; a server killed without shutting down (a run cut short)
# keeps its slot until a server of the same name starts again. So the name is fixed for this
# script and build folder (a rerun reclaims the slot), and nothing of other servers, a
# musician's own JACK or PipeWire's among them, is ever touched.
# An optional period (default 512 frames) lets a test ride out a busy machine.
start_jack() {
    local period=${1:-512}
    export JACK_DEFAULT_SERVER
    JACK_DEFAULT_SERVER="nebrisk-$(basename "$0" .sh)-$(printf '%s' "$PWD" | cksum | cut -d ' ' -f 1)"
    export JACK_NO_AUDIO_RESERVATION=1
    local attempt pid
    for attempt in 1 2; do
        jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" >"$WORK/jackd.log" 2>&1 &
        pid=$!
        PIDS+=("$pid")
        wait_for 15 jack_lsp && return 0
        # A full registry while no JACK server runs at all holds only the slots of servers killed
        # earlier (runs cut short, each build folder naming its own): it is cleared, as a restart
        # of the machine would, and the server started once more. With any server running it is
        # left be.
        [ "$attempt" = 1 ] && grep -q "Too many servers already active" "$WORK/jackd.log" \
            && wait_for 5 process_gone "$pid" && ! pgrep -x jackd >/dev/null && ! pgrep -x jackdbus >/dev/null \
            || break
        echo "the JACK server registry was full with no server running: cleared it"
        rm -f /dev/shm/jack-shm-registry
    done
    fail "JACK server '$JACK_DEFAULT_SERVER' did not start (if its log says the server registry is full, \
servers killed earlier hold its slots: remove /dev/shm/jack-shm-registry while no JACK server runs, or restart \
the machine)"
}

# Starts jalv as JACK client "nebrisk-jalv" with the plug-in ($1, on LV2_PATH) and a saved
# state folder ($2), and waits for its ports. jalv reads console commands: its input is a FIFO
# this shell holds open on descriptor 3 until it exits.
start_jalv() {
    mkfifo "$WORK/jalv.in"
    jalv -n nebrisk-jalv -l "$2" "$1" <"$WORK/jalv.in" >"$WORK/jalv.log" 2>&1 &
    PIDS+=($!)
    exec 3>"$WORK/jalv.in"
    wait_for 20 bash -c "jack_lsp | grep -q '^nebrisk-jalv:audio_out_2'" || fail "jalv did not register the plug-in's ports"
}

# Starts the app ($1), its output added to $WORK/$2 (app.log unless named), and waits for its
# window; APP_PID is its process.
start_app() {
    "$1" >>"$WORK/${2:-app.log}" 2>&1 &
    APP_PID=$!
    PIDS+=($APP_PID)
    wait_for 60 window_of "Nebrisk Tessit" || fail "no window titled 'Nebrisk Tessit'"
}

wait_for_app_ports() {
    wait_for 20 bash -c "jack_lsp | grep -q '^Nebrisk Tessit:'" || fail "the app registered no JACK ports"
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
