-- ardour7-lua build_session.lua SESSION_DIR NAME lv2|vst3 OFFSET LENGTH
-- Turns the recorded base session into the test session: the region (whose source files now hold
-- the test signal) starts at OFFSET and lasts LENGTH samples, with its fades off; the session
-- range runs from 0 to its end, so the transport has started well before the signal and Ardour's
-- start-of-roll declick only meets silence. The plug-in goes first on the track, and the session
-- is saved as three snapshots: "plain" and "t120" at 120 BPM, "t90" at 90 BPM.
local dir, name, format = arg[1], arg[2], arg[3]
local offset, length = tonumber (arg[4]), tonumber (arg[5])

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_buffer_size (1024)
local s = load_session (dir, name)
assert (s, "could not open the session")

local track
for route in s:get_tracks ():iter () do track = route:to_track () end
assert (track, "the session has no track")

local regions = 0
for region in track:playlist ():region_list ():iter () do
	region:set_length (Temporal.timecnt_t (length))
	region:set_position (Temporal.timepos_t (offset))
	local audio = region:to_audioregion ()
	audio:set_fade_in_active (false)
	audio:set_fade_out_active (false)
	assert (region:length ():samples () == length, "the region is shorter than its source")
	regions = regions + 1
end
assert (regions == 1, "expected one region, found " .. regions)
s:locations ():session_range_location ():set (Temporal.timepos_t (0), Temporal.timepos_t (offset + length), 0)

local kind = format == "lv2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
	if info.type == kind and info.name == "Nebrisk Tessit" then print ("category " .. format .. " " .. info.category) end
end
local plugin = ARDOUR.LuaAPI.new_plugin (s, "Nebrisk Tessit", kind, "")
assert (not plugin:isnil (), "Ardour did not find the " .. format .. " plug-in")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "could not add the plug-in")
print ("instantiated " .. format .. " " .. plugin:to_insert ():plugin (0):unique_id ())

local function set_tempo (bpm)
	local map = Temporal.TempoMap.fetch_writable ()
	map:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (map)
end

set_tempo (120)
s:save_state ("plain", false, false, false, false, false)
s:save_state ("t120", false, false, false, false, false)
set_tempo (90)
s:save_state ("t90", false, false, false, false, false)
close_session ()
