#!/usr/bin/env bash
# lilv lists the built LV2 bundle, and jalv hosts it against a JACK dummy server.
source "$(dirname "$0")/lib.sh"
bundle_parent=$1
uri="https://nebrisk.example/plugins/tessit"

export LV2_PATH="$bundle_parent"
lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri (it lists: $(lv2ls | tr '\n' ' '))"
lv2info "$uri" >"$WORK/lv2info.log" 2>&1 || fail "lv2info cannot read the plug-in"
grep -q "Nebrisk Tessit" "$WORK/lv2info.log" || fail "lv2info shows no plug-in name"

start_jack
# jalv reads commands from stdin: a FIFO this script holds open keeps it running until stopped.
mkfifo "$WORK/jalv.in"
exec 3<>"$WORK/jalv.in"
jalv -n nebrisk-jalv "$uri" <"$WORK/jalv.in" >"$WORK/jalv.log" 2>&1 &
PIDS+=($!)
jalv_ports() { jack_lsp | grep -c '^nebrisk-jalv:' ; }
wait_for 20 bash -c "jack_lsp | grep -q '^nebrisk-jalv:'" || fail "jalv did not register the plug-in's ports"
echo "lv2ls lists $uri; jalv registered $(jalv_ports) ports"
echo "PASS"
