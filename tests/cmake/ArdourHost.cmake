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
  cmake_parse_arguments(ARG "GUI;DISABLED" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${TG_BASH} ${TG_ARDOUR_HOST_DIR}/run-ardour-host.sh
            ${TG_VST3_BUNDLE} ${TG_ARDOUR_HOST_DIR}/${script})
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
# track). Disabled: the idle page now hands the plug-in the loop before the press, so a press
# posts only the arm, and 5 runs of 5 passed at load 6-10 (one caught a bar line 0.26 s after
# the press). Under load 15-40 one run started a bar late, the Play button itself answering
# late, and one gave no verdict (the host's window exited with an X error). Before the hand-over
# the 2.7 MB loop rode the press's message and reached the plug-in 1.2-2.2 s after it. The
# plug-in's start on the bar after the arm was right in every run.
tg_ardour_check(ArdourHost.PlayStartsTheLoopAtTheNextBar preview-at-bar.sh GUI TIMEOUT 400 DISABLED
  ENVIRONMENT "TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-preview")

# The kit check's analysis on takes made here: notes the page played late before the first note
# the plug-in voiced are let go, a missing, late or extra sound after it is not.
find_program(TG_PYTHON3 python3 REQUIRED)
add_test(NAME ArdourHost.KitTakeAnalysisTellsVoicedNotesFromLateOrMissingOnes
  COMMAND ${TG_PYTHON3} ${TG_ARDOUR_HOST_DIR}/kit_take_cases.py)
set_tests_properties(ArdourHost.KitTakeAnalysisTellsVoicedNotesFromLateOrMissingOnes PROPERTIES
  TIMEOUT 120
  LABELS "host")

# With the editor open in the host's GUI on a virtual display, the page uploads its kit and MIDI
# notes sent into the plug-in on its track sound the kit on the track's output, and only then.
# On a busy machine the host may roll without recording, or stop a take it just started, while
# its GUI sets the session up: the note script then starts the take again, and the take's length
# and end are read from the recorded file, not the clock on the wall (the plug-in voiced every
# note of every take on time). Disabled: with that, 9 of 11 runs passed at load 8-60 (with or
# without 6 extra busy processes), but in 2 (at load 25 and at load 13) the transport rolled for
# over 90 s with no take file ("no take began within 90s after the kit upload"). In the second
# the host's own window showed the record button on and the kit sounding on Kit and Master, but
# Heard no longer armed and silent at its input, as if its arm and its input from Kit had not
# been restored when the GUI opened the session.
tg_ardour_check(ArdourHost.MidiNotesSoundTheKit kit-from-midi.sh GUI TIMEOUT 400 DISABLED
  ENVIRONMENT "TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-kit")

# A trimmed starter loop with a pinned hit and a muted step, saved in the host's GUI, comes back
# trimmed and with the same corrections when the host reopens the session.
tg_ardour_check(ArdourHost.ReopenedSessionShowsTheTrimmedLoopAndItsEdits edits-reopen.sh GUI TIMEOUT 600
  ENVIRONMENT "TG_EDITS_CASE=trim-edit;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-edits")

# The same for a loop captured from the track: a drum loop that plays into the plug-in.
tg_ardour_check(ArdourHost.ReopenedSessionShowsTheCapturedLoopAndItsEdits edits-reopen.sh GUI TIMEOUT 600
  ENVIRONMENT "TG_EDITS_CASE=capture-edit;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-capture")
