-- ardour7-lua controls.lua SESSION_DIR SNAPSHOT SAVE_AS
-- Opens a snapshot, lets the engine run the plug-in for a moment, prints the value each of
-- Ardour's own controls of the plug-in shows ("control NAME VALUE"), and saves the session
-- again under SAVE_AS.
local dir, snapshot, save_as = arg[1], arg[2], arg[3]
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_buffer_size (1024)
local s = load_session (dir, snapshot)
assert (s, "could not open the session")

ARDOUR.LuaAPI.usleep (300000)

local found = false
for rt in s:get_tracks ():iter () do
	local i = 0
	while true do
		local proc = rt:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name () == "Nebrisk Tessit" then
			found = true
			local auto = proc:to_automatable ()
			for param in auto:all_automatable_params ():iter () do
				local ctl = auto:automation_control (param, false)
				if not ctl:isnil () then
					print (string.format ("control %s %.6g", ctl:name (), ctl:get_value ()))
				end
			end
		end
		i = i + 1
	end
end
assert (found, "no Nebrisk Tessit in the session")

s:save_state (save_as, false, false, false, false, false)
close_session ()
