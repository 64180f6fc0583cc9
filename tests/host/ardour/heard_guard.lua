ardour {
	["type"]    = "EditorHook",
	name        = "Thimble Test Guard",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[For the kit check: until the take begins, makes sure once a second that the recording track is armed, listens to its input and takes that input from the track before it; restores what is missing and logs every finding to a file]]
}

-- ui_hook.py installs this hook in the host's GUI before it opens the session. The GUI has
-- opened the session with the recording track disarmed and playing from disk, so nothing was
-- recorded; this puts back what the session held and says so. It never touches the plug-in or
-- its track: a plug-in that does not voice the notes still fails the check.

function signals ()
	return LuaSignal.Set ():add ({ [LuaSignal.LuaTimerS] = true })
end

function factory (params)
	local log_path, source_name, track_name = params["log"], params["source"], params["track"]
	local checks, settle, done = 0, 0, false

	local function log (text)
		local f = io.open (log_path, "a")
		if f then
			f:write (text .. "\n")
			f:close ()
		end
	end

	return function (signal, ref, ...)
		-- Signal numbers differ between versions of the host: the hook may be told of every
		-- signal, and acts on the one-second timer alone.
		if signal ~= LuaSignal.LuaTimerS or done or not Session then return end
		-- A take under way is left alone: a change now would start the recording late.
		if Session:actively_recording () then
			log ("the take began after " .. checks .. " checks; the guard stops")
			done = true
			return
		end
		local source = Session:route_by_name (source_name)
		local heard = Session:route_by_name (track_name)
		if source:isnil () or heard:isnil () then return end
		-- A restore lands on the engine's next cycle: look again only after it.
		if settle > 0 then
			settle = settle - 1
			return
		end
		checks = checks + 1
		local restored = {}
		for c = 0, 1 do
			local from = source:output ():audio (c):name ()
			local input = heard:input ():audio (c)
			if not input:connected_to (from) then
				input:disconnect_all ()
				input:connect (from)
				restored[#restored + 1] = "input " .. (c + 1) .. " from " .. from
			end
		end
		local monitoring = heard:monitoring_control ()
		if monitoring:get_value () ~= ARDOUR.MonitorChoice.MonitorInput then
			monitoring:set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
			restored[#restored + 1] = "listening to its input"
		end
		local arm = heard:rec_enable_control ()
		if arm:get_value () < 0.5 then
			arm:set_value (1, PBD.GroupControlDisposition.NoGroup)
			restored[#restored + 1] = "record arm"
		end
		if #restored > 0 then
			log ("the GUI opened the session without " .. track_name .. "'s " .. table.concat (restored, ", ") .. ": restored")
			settle = 1
		elseif checks == 1 then
			log (track_name .. " is armed, listens to its input and takes it from " .. source_name)
		end
	end
end
