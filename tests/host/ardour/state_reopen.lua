-- Second half: reopen the saved session (the host hands the plug-in its stored state),
-- run it briefly, and save a new snapshot, for which the host asks the plug-in for its state again.
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session = assert (load_session (session_dir, "kept"), "could not reopen the session")
local route = session:route_by_name ("Kept")
assert (not route:isnil (), "the reopened session lost its track")
local plugin = route:nth_plugin (0)
assert (not plugin:isnil () and plugin:display_name () == plugin_name, "the reopened track lost the plug-in")
assert (plugin:to_insert ():plugin (0):get_info ().type == ARDOUR.PluginType.VST3, "the reopened plug-in is not the VST3")
sleep (0.5)
assert (session:save_state ("reopened", false, false, false, false, false) == 0, "could not save the reopened session")
close_session ()
print ("reopened the session and saved it as a new snapshot")
