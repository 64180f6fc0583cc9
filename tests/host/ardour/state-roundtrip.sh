# Steps for run-ardour-host.sh: a session saved with a source in the plug-in's state and
# reopened must give the same source back when the host saves it again.
# Needs TG_STATE_TOOL (the tg-state-chunk program).
tool="${TG_STATE_TOOL:?TG_STATE_TOOL must name the tg-state-chunk program}"
chunks="$here/session_file.py"

run_session "$here/state_save.lua"
python3 "$chunks" extract "$work/session/kept.ardour" "Thimble Groove" "$work/fresh.chunk" ||
  fail "no state chunk for the plug-in in the saved session"

# A fresh plug-in must not already hold the fixture, or the final check would prove nothing.
status=0
"$tool" check "$work/fresh.chunk" || status=$?
[ "$status" -eq 3 ] || fail "the fresh plug-in's state was not told apart from the fixture (status $status)"

"$tool" inject "$work/fresh.chunk" "$work/with-source.chunk" || fail "could not put the fixture state into the chunk"
python3 "$chunks" replace "$work/session/kept.ardour" "Thimble Groove" "$work/with-source.chunk" ||
  fail "could not write the chunk into the session"

run_session "$here/state_reopen.lua"
python3 "$chunks" extract "$work/session/reopened.ardour" "Thimble Groove" "$work/reopened.chunk" ||
  fail "no state chunk for the plug-in in the reopened session"
"$tool" check "$work/reopened.chunk" || fail "the reopened session did not give back the saved source"
echo "PASS: the source and edit state survived saving, reopening and saving again"
