# A real host: Ardour scans the built VST3 and runs audio through it in a headless
# session. The helper scripts live in tests/host/ardour; ctest runs them, so the VST3
# target must have been built first (`make test` builds everything).
find_program(TG_BASH bash REQUIRED)
get_target_property(TG_VST3_BUNDLE ThimbleGroove_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set(TG_ARDOUR_HOST_DIR ${CMAKE_SOURCE_DIR}/tests/host/ardour)

# One check in the host: its script, how long it may take and the environment it needs. Every
# check holds the one host lock: several sessions at once can starve the Dummy backend's clock
# on a small machine. GUI checks also need the virtual display. A check also runs with no other
# test beside it (`ctest -j` otherwise fills the machine with builds of pages and web views): a
# host whose engine, GUI and page share the cores with other work answers late, and its checks
# measured the machine, not the plug-in.
function(tg_ardour_check name script)
  cmake_parse_arguments(ARG "GUI;DISABLED" "TIMEOUT;RUNS" "ENVIRONMENT" ${ARGN})
  set(command ${TG_BASH} ${TG_ARDOUR_HOST_DIR}/run-ardour-host.sh ${TG_VST3_BUNDLE} ${TG_ARDOUR_HOST_DIR}/${script})
  # RUNS: how many times the host is run while a run ends without a verdict (see the script).
  if(ARG_RUNS)
    set(command ${TG_BASH} ${TG_ARDOUR_HOST_DIR}/rerun-without-verdict.sh ${ARG_RUNS} ${command})
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set(labels host ardour)
  if(ARG_GUI)
    list(APPEND labels display)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    RESOURCE_LOCK ardour-host
    RUN_SERIAL TRUE
    LABELS "${labels}")
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_DISABLED)
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  endif()
endfunction()

tg_ardour_check(ArdourHost.AudioPassesThroughUnchanged passthrough.lua TIMEOUT 300
  ENVIRONMENT "TG_PLUGIN_NAME=Thimble Groove;TG_PLUGIN_TYPE=VST3;TG_EXPECT=unchanged")

# The same comparison must notice stock plug-ins that silence or scale the audio,
# or a pass above would prove nothing. name | plug-in | parameter index=value
set(TG_ARDOUR_ALTERING_CASES
  "Muted|ACE Mute|0=1"
  "Quieter|ACE Amplifier|0=-6")
foreach(case IN LISTS TG_ARDOUR_ALTERING_CASES)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 case_name)
  list(GET fields 1 case_plugin)
  list(GET fields 2 case_param)
  tg_ardour_check(ArdourHost.ComparisonNotices${case_name}Audio passthrough.lua TIMEOUT 300
    ENVIRONMENT "TG_PLUGIN_NAME=${case_plugin};TG_PLUGIN_TYPE=Lua;TG_PLUGIN_PARAM=${case_param};TG_EXPECT=altered")
endforeach()

# A session saved with a source in the plug-in's state, reopened by the host, gives it back.
add_executable(tg-state-chunk ${TG_ARDOUR_HOST_DIR}/StateChunkTool.cpp)
target_link_libraries(tg-state-chunk PRIVATE ThimbleGroove)
target_include_directories(tg-state-chunk PRIVATE $<TARGET_PROPERTY:ThimbleGroove,INCLUDE_DIRECTORIES>)
target_compile_definitions(tg-state-chunk PRIVATE $<TARGET_PROPERTY:ThimbleGroove,COMPILE_DEFINITIONS>)

tg_ardour_check(ArdourHost.ReopenedSessionRestoresTheSource state-roundtrip.sh TIMEOUT 300
  ENVIRONMENT "TG_STATE_TOOL=$<TARGET_FILE:tg-state-chunk>")

# The host's GUI on a virtual display opens the VST3's editor and the page draws in it.
tg_ardour_check(ArdourHost.GuiShowsTheEditor editor-shows.sh GUI TIMEOUT 400)

# With the host's GUI on a virtual display and its transport rolling, the editor's Play starts
# the loop at the next bar line and the loop reaches the track's output (recorded on a second
# track). The idle page hands the plug-in the loop before the press, so a press posts only the
# arm. The press is placed on the take by the wall clock and by the take's own length at the
# press (a busy machine slows the engine against the wall, which put the press too early), and
# the trace of what the page sends tells a page that answered late from a late start. Disabled:
# run alone (RUN_SERIAL), 14 of 15 runs passed at load 8-46, 6 of 7 since the last change to the
# host scripts. The one that failed (load 14 rising to 30) began a bar late: pressed 1.0 s before
# a bar line by the wall (the take only tells it was after 8.2 s: the host writes the file in
# 2.7 s steps), the page sent the arm within 0.8 s of the press, yet the loop began on the bar
# after. The plug-in's own trace (TG_ARM_TRACE, printed by the check) has since told the rest: in
# 18 runs at load 3-40 the arm reached the processor 0.1-9.2 ms after it left the page's socket,
# the next block saw it, and the loop began on the first bar line after that block every time;
# but the host's engine ran at 0.71-0.985 of the wall clock (the slower, the busier), so a press
# placed by the wall, counted back from the take's end, lies up to 4.5 s early. The failure fits
# a press that was past the bar line by the host's clock. The press is now placed by the host's
# own position: the trace's roll and first armed block (each with the wall clock and the host's
# sample) give the engine's speed, which maps the wall clock read just before the click and just
# after it returns to host samples (the armed block bounds the later one); the loop must start on
# the first bar line after both, the take's first sound must lie where the plug-in started it,
# and the take's length at the press stays a coarse bound. Bounds either side of a bar line give
# no verdict: the check presses again to let the arm go before its bar, then once more mid-bar.
# Run alone: 5 verdicts, all passed, at load 11-36 (engine at 0.91-0.985 of the wall); a forced
# bar-line verdict let its arm go and passed on the second press; 2 real bar-line presses at load
# 33 and 42 gave no verdict, the check seeing the arm 2-2.5 s after the click, after the loop had
# started. The check stays off until the arm is seen, and let go, in time on a busy machine.
# Under load about 1 run in 20 gives no verdict either way: the host's window exits with an X
# error (BadMatch) before the editor shows, and the check stops with the host's last words.
tg_ardour_check(ArdourHost.PlayStartsTheLoopAtTheNextBar preview-at-bar.sh GUI TIMEOUT 900 RUNS 3 DISABLED
  ENVIRONMENT "TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-preview")

# The kit check's analysis on takes made here: notes the page played late before the first note
# the plug-in voiced are let go, a missing, late or extra sound after it is not.
find_program(TG_PYTHON3 python3 REQUIRED)
add_test(NAME ArdourHost.KitTakeAnalysisTellsVoicedNotesFromLateOrMissingOnes
  COMMAND ${TG_PYTHON3} ${TG_ARDOUR_HOST_DIR}/kit_take_cases.py)
set_tests_properties(ArdourHost.KitTakeAnalysisTellsVoicedNotesFromLateOrMissingOnes PROPERTIES
  TIMEOUT 120
  LABELS "host")

# The Play check's judge on traces made here: a plug-in that starts a bar late, or sees the arm
# late, never passes, and an arm on a bar line is left open rather than judged.
add_test(NAME ArdourHost.PlayJudgeFailsALateStartAndLeavesABarLineOpen
  COMMAND ${TG_PYTHON3} ${TG_ARDOUR_HOST_DIR}/press_verdict_cases.py)
set_tests_properties(ArdourHost.PlayJudgeFailsALateStartAndLeavesABarLineOpen PROPERTIES
  TIMEOUT 60
  LABELS "host")

# With the editor open in the host's GUI on a virtual display, the page uploads its kit and MIDI
# notes sent into the plug-in on its track sound the kit on the track's output, and only then.
# On a busy machine the host may roll without recording, or stop a take it just started, while
# its GUI sets the session up: the note script then starts the take again, and the take's length
# and end are read from the recorded file, not the clock on the wall. The runs that once rolled
# for 90 s with no take had a session saved before Heard's arm and listening had landed (about
# one save in five): the session is now saved only once both have, and a hook in the GUI
# (heard_guard.lua) checks Heard's arm, listening and input from Kit until the take begins,
# restores what is missing and logs it; the note script starts no take before the arm. Run alone
# (RUN_SERIAL), 13 of 14 runs passed at load 8-46, and all 7 since the last change to the host
# scripts; a session saved with Heard disarmed and deaf to Kit passed as well, the hook's log
# saying what it restored. The one failure was no fault of the check's take: the headless
# session that builds the session ended with another program's display on :0, which the host
# scripts no longer let it use.
tg_ardour_check(ArdourHost.MidiNotesSoundTheKit kit-from-midi.sh GUI TIMEOUT 400
  ENVIRONMENT "TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-kit")

# A trimmed starter loop with a pinned hit and a muted step, saved in the host's GUI, comes back
# trimmed and with the same corrections when the host reopens the session.
tg_ardour_check(ArdourHost.ReopenedSessionShowsTheTrimmedLoopAndItsEdits edits-reopen.sh GUI TIMEOUT 600
  ENVIRONMENT "TG_EDITS_CASE=trim-edit;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-edits")

# The same for a loop captured from the track: a drum loop that plays into the plug-in.
tg_ardour_check(ArdourHost.ReopenedSessionShowsTheCapturedLoopAndItsEdits edits-reopen.sh GUI TIMEOUT 600
  ENVIRONMENT "TG_EDITS_CASE=capture-edit;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-capture")
