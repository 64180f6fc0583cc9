-- A session with one audio track and nothing on it, saved and closed: a drop target for the GUI.
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session = assert (create_session (session_dir, "kept", 48000), "could not create the session")
local tracks = session:new_audio_track (2, 2, nil, 1, "Kept", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "could not add a track")
assert (session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
close_session ()
print ("saved an empty session")
