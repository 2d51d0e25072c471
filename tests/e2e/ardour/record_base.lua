-- ardour7-lua record_base.lua SESSION_DIR NAME
-- A 48 kHz session on the Dummy backend with one stereo track holding one short recorded region:
-- Ardour 7.3's Lua cannot import audio headless, so Ardour writes the region's source files
-- itself and the test swaps their samples afterwards.
local dir, name = arg[1], arg[2]
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_buffer_size (1024)

local s = create_session (dir, name, 48000)
assert (s, "could not create the session")

local track = s:new_audio_track (2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
s:maybe_enable_record (false)
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

for _ = 1, 50 do
	ARDOUR.LuaAPI.usleep (20000)
	if s:transport_sample () > 4096 then break end
end

s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)

for _ = 1, 50 do
	ARDOUR.LuaAPI.usleep (20000)
	if not s:transport_rolling () and track:playlist ():region_list ():size () > 0 then break end
end

assert (track:playlist ():region_list ():size () == 1, "no region was recorded")
s:save_state ("", false, false, false, false, false)
close_session ()
print ("recorded")
