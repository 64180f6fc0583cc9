ardour {
	["type"]    = "EditorHook",
	name        = "Thimble Test Remover",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[For the instances check: when the step file names a track in the request file, removes the plug-in from that track, as the processor box's Delete does, and logs it]]
}

-- ui_hook.py installs this hook in the host's GUI before it opens the session. The plug-in's
-- window may be open: the host then closes it while it removes the plug-in.

function signals ()
	return LuaSignal.Set ():add ({ [LuaSignal.LuaTimerS] = true })
end

function factory (params)
	local request_path, log_path = params["request"], params["log"]

	local function log (text)
		local f = io.open (log_path, "a")
		if f then
			f:write (text .. "\n")
			f:close ()
		end
	end

	return function (signal, ref, ...)
		-- Signal numbers differ between versions of the host: act on the one-second timer alone.
		if signal ~= LuaSignal.LuaTimerS or not Session then return end
		local f = io.open (request_path, "r")
		if not f then return end
		local track = f:read ("*l")
		f:close ()
		os.remove (request_path)
		local route = Session:route_by_name (track or "")
		if route:isnil () then
			log ("no track named " .. tostring (track))
			return
		end
		local plugin = route:nth_plugin (0)
		if plugin:isnil () then
			log ("no plug-in on " .. track)
			return
		end
		if route:remove_processor (plugin, nil, true) == 0 then
			log ("removed the plug-in from " .. track)
		else
			log ("could not remove the plug-in from " .. track)
		end
	end
end
