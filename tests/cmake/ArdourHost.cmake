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
# arm. The plug-in answers for starting on the first bar line after the arm reached it: its trace
# (TG_ARM_TRACE) gives the wall time the page's message was read off the helper's socket and the
# first block that saw the arm (wall time and host sample), and the engine's speed from the roll
# to that block (0.94-0.985 of the wall here) places the read on the host's timeline, 2-20 ms
# before the block. press_verdict.py judges the run: the read follows the click, the block
# follows the read within 0.25 s, the loop starts on the first bar line after both, its first
# sound lies in the take where the plug-in started it, and the take's length at the click stays a
# coarse bound. A bar line between the read and the block leaves either bar right: no verdict,
# and the host is run again (3 runs at most); a fault fails at once. A local build that let the
# first bar line pass failed at once ("1 bar late"), and so did one that saw the arm 2 s late.
# Run alone, 24 runs: 9 at load 1-6 and 2 in `ctest -R ArdourHost` passed; 13 at load 30 (28
# busy processes) gave 12 passes (one of them after a forced no verdict and a second run) and one
# failure, the plug-in's own: the check's click that puts the first-run tour away landed before
# the web helper's window was mapped, the editor's embedded view took the keyboard focus and set
# the X input focus on that window, and the host's GTK error handler ended the host (BadMatch on
# X_SetInputFocus). The embedded view now sets the focus under an X error trap; with the helper's
# window shown 6 s late, which ended the host in 2 runs of 2 before, the check passed 2 of 2.
tg_ardour_check(ArdourHost.PlayStartsTheLoopAtTheNextBar preview-at-bar.sh GUI TIMEOUT 900 RUNS 3
  ENVIRONMENT "TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-preview")

# The kit check's analysis on takes made here: notes the page played late before the first note
# the plug-in voiced are let go, a missing, late or extra sound after it is not.
find_program(TG_PYTHON3 python3 REQUIRED)
add_test(NAME ArdourHost.KitTakeAnalysisTellsVoicedNotesFromLateOrMissingOnes
  COMMAND ${TG_PYTHON3} ${TG_ARDOUR_HOST_DIR}/kit_take_cases.py)
set_tests_properties(ArdourHost.KitTakeAnalysisTellsVoicedNotesFromLateOrMissingOnes PROPERTIES
  TIMEOUT 120
  LABELS "host")

# Three instances with their editors open in the host's GUI on a virtual display; one is deleted
# while its window is open, and the other two editors still paint their drag bars and open their
# save dialogs.
tg_ardour_check(ArdourHost.DeletingOneInstanceLeavesTheOtherEditorsWorking instances-delete.sh GUI TIMEOUT 500
  ENVIRONMENT "TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-instances")

# The plug-in's window in the host's GUI on a virtual display, closed and opened again: once it
# is closed nothing of the editor's page runs beyond the host, and opened it shows the page.
# The window is closed the way a window manager's close button closes it (bench/CloseWindow.c).
pkg_check_modules(TG_CLOSE_X11 REQUIRED IMPORTED_TARGET x11)
add_executable(tg-close-window ${CMAKE_SOURCE_DIR}/bench/CloseWindow.c)
target_link_libraries(tg-close-window PRIVATE PkgConfig::TG_CLOSE_X11)
tg_ardour_check(ArdourHost.AClosedWindowCostsNothingAndShowsItsPageAgain close-reopen.sh GUI TIMEOUT 400
  ENVIRONMENT "TG_CLOSE_WINDOW=$<TARGET_FILE:tg-close-window>;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-reopen")

# The plug-in's window in the host's GUI on a virtual display resizes from the editor's smallest
# size up, as a window manager resizes it and by the editor's corner, and the editor and its page
# follow.
tg_ardour_check(ArdourHost.ThePlugInWindowResizesAndTheEditorFollows resize-window.sh GUI TIMEOUT 400
  ENVIRONMENT "TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-resize")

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

# The page uploads its kit while the plug-in's window is open in the host's GUI; the session is
# saved and the host closed, then reopened without a GUI (the window can never open again): MIDI
# notes into the plug-in sound the kit on its track's output.
tg_ardour_check(ArdourHost.ReopenedSessionSoundsTheKitWithoutItsWindow kit-reopen.sh GUI TIMEOUT 500
  ENVIRONMENT "TG_STATE_TOOL=$<TARGET_FILE:tg-state-chunk>;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-kit-reopen")

# The plug-in inserted on a new MIDI track of a host without a GUI (its window never opens, so
# no page ever uploads a kit): MIDI notes into it sound on the track's output.
tg_ardour_check(ArdourHost.ANewInstanceSoundsMidiNotesWithItsWindowNeverOpened kit-new-instance.sh TIMEOUT 300)

# A trimmed starter loop with a pinned hit and a muted step, saved in the host's GUI, comes back
# trimmed and with the same corrections when the host reopens the session.
tg_ardour_check(ArdourHost.ReopenedSessionShowsTheTrimmedLoopAndItsEdits edits-reopen.sh GUI TIMEOUT 600
  ENVIRONMENT "TG_EDITS_CASE=trim-edit;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-edits")

# The same for a loop captured from the track: a drum loop that plays into the plug-in.
tg_ardour_check(ArdourHost.ReopenedSessionShowsTheCapturedLoopAndItsEdits edits-reopen.sh GUI TIMEOUT 600
  ENVIRONMENT "TG_EDITS_CASE=capture-edit;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-capture")

# A session whose plug-in state holds a source, an edit state and a kit, reopened in the host's GUI
# with the plug-in's window open: once the page has restored the source and its edits, the host
# still calls the session unmodified and quits without asking to save. The negative control adds
# a marker first, and the same check must then see the host ask.
tg_ardour_check(ArdourHost.AReopenedSessionStaysUnmodified reopen-unmodified.sh GUI TIMEOUT 400
  ENVIRONMENT "TG_STATE_TOOL=$<TARGET_FILE:tg-state-chunk>;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-unmodified")
tg_ardour_check(ArdourHost.TheModifiedCheckNoticesAnAddedMarker reopen-unmodified.sh GUI TIMEOUT 400
  ENVIRONMENT "TG_STATE_TOOL=$<TARGET_FILE:tg-state-chunk>;TG_MODIFY=marker;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-modified")
