-- ardour7-lua automate.lua SESSION_DIR SNAPSHOT SAVE_AS CONTROL SAMPLE:VALUE...
-- Opens a snapshot, draws automation for the plug-in control named CONTROL (Ardour's own
-- control, the same name in both formats) as steps at the given points, sets it to play back, and
-- saves the session as SAVE_AS. Prints "automated CONTROL N" with the number of points Ardour holds.
local dir, snapshot, save_as, name = arg[1], arg[2], arg[3], arg[4]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_buffer_size (1024)
local s = load_session (dir, snapshot)
assert (s, "could not open the session")

local control
for rt in s:get_tracks ():iter () do
	local proc = rt:nth_plugin (0)
	if not proc:isnil () and proc:display_name () == "Nebrisk Tessit" then
		local auto = proc:to_automatable ()
		for param in auto:all_automatable_params ():iter () do
			local ctl = auto:automation_control (param, false)
			if not ctl:isnil () and ctl:name () == name then control = ctl end
		end
	end
end
assert (control, "no control named " .. name)

local list = control:alist ()
list:clear_list ()
-- Steps, not ramps: each point's value holds until the next.
list:set_interpolation (Evoral.InterpolationStyle.Discrete)
for i = 5, #arg do
	local sample, value = arg[i]:match ("^(%d+):([-%d.]+)$")
	assert (sample, "a point is SAMPLE:VALUE, not " .. arg[i])
	list:add (Temporal.timepos_t (tonumber (sample)), tonumber (value), false, false)
end
control:set_automation_state (ARDOUR.AutoState.Play)
print (string.format ("automated %s %d", name, list:size ()))

s:save_state (save_as, false, false, false, false, false)
close_session ()
