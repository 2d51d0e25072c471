-- ardour7-lua load_presets.lua SESSION_DIR SNAPSHOT SAVE_AS LABEL...
-- Opens a snapshot and loads each named preset into the plug-in in turn through the call Ardour's
-- preset menu makes ("loaded LABEL" once the call has returned: a hang never prints it), lets the
-- plug-in run, then prints the presets Ardour lists ("listed LABEL"), each control's value
-- ("control NAME VALUE") and its description ("desc NAME key=value ..."), and saves the session
-- under SAVE_AS.
local dir, snapshot, save_as = arg[1], arg[2], arg[3]
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_buffer_size (1024)
local s = load_session (dir, snapshot)
assert (s, "could not open the session")

local proc
for rt in s:get_tracks ():iter () do
	local i = 0
	while true do
		local p = rt:nth_plugin (i)
		if p:isnil () then break end
		if p:display_name () == "Nebrisk Tessit" then proc = p end
		i = i + 1
	end
end
assert (proc, "no Nebrisk Tessit in the session")
local plugin = proc:to_insert ():plugin (0)

for _, pr in ipairs (plugin:get_info ():get_presets (false):table ()) do
	print ("listed " .. pr.label)
end

for i = 4, #arg do
	local pr = plugin:preset_by_label (arg[i])
	assert (pr, "Ardour lists no preset " .. arg[i])
	assert (plugin:load_preset (pr), "Ardour could not load " .. arg[i])
	print ("loaded " .. arg[i])
	io.stdout:flush ()
end

ARDOUR.LuaAPI.usleep (300000)

local flags = { "toggled", "enumeration", "logarithmic", "integer_step" }
local auto = proc:to_automatable ()
for param in auto:all_automatable_params ():iter () do
	local ctl = auto:automation_control (param, false)
	if not ctl:isnil () then
		local name, desc = ctl:name (), ctl:desc ()
		print (string.format ("control %s %.6g", name, ctl:get_value ()))
		local line = string.format ("desc %s lower=%g upper=%g normal=%g", name, desc.lower, desc.upper, desc.normal)
		for _, flag in ipairs (flags) do
			line = line .. " " .. flag .. "=" .. tostring (desc[flag])
		end
		print (line .. " format=" .. desc.print_fmt)
	end
end

s:save_state (save_as, false, false, false, false, false)
close_session ()
