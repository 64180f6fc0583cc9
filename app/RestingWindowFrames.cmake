# On Linux every window of the framework has a frame timer at the display's refresh rate (100 Hz
# when the display names none, as a virtual one does) that paints what was asked to be painted.
# It runs for as long as the window exists, painting or not: an idle program wakes its timer
# thread and its message thread a hundred times a second for nothing, which alone costs several
# percent of a core.
#
# Every target is built from a copy of the framework's GUI module in which a window's frame
# timer, once the window has nothing left to paint (no region waiting, no paint in flight, its
# back buffer let go as the framework does three seconds after the last paint) and nobody
# listens for its frames, slows to one tick a second; the next repaint, an exposure included,
# starts it at the display's rate again, and the slow tick finds a frame listener added meanwhile.
# Everything else is the framework's as installed.
get_target_property(tg_gui_sources juce_gui_basics INTERFACE_SOURCES)
list(FILTER tg_gui_sources INCLUDE REGEX "/juce_gui_basics\\.cpp$")
list(LENGTH tg_gui_sources tg_gui_count)
if(NOT tg_gui_count EQUAL 1)
  message(FATAL_ERROR "the framework's GUI module source was not found among ${tg_gui_sources}")
endif()
get_filename_component(tg_gui_module "${tg_gui_sources}" DIRECTORY)

set(tg_gui_copy ${CMAKE_CURRENT_BINARY_DIR}/resting-frames/juce_gui_basics)
set(tg_windowing_file native/juce_linux_Windowing.cpp)
# The whole module, so that the module's relative includes find the copy's neighbours.
file(COPY ${tg_gui_module}/ DESTINATION ${tg_gui_copy} PATTERN juce_linux_Windowing.cpp EXCLUDE)
file(READ ${tg_gui_module}/${tg_windowing_file} tg_windowing_text)

# Each mend replaces one exact passage; a framework whose passage differs stops the build.
function(tg_mend_windowing what old new)
  string(FIND "${tg_windowing_text}" "${old}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the framework's Linux windows no longer ${what} as expected; "
                        "check whether their frame timer still runs while nothing is painted")
  endif()
  string(REPLACE "${old}" "${new}" mended "${tg_windowing_text}")
  set(tg_windowing_text "${mended}" PARENT_SCOPE)
endfunction()

tg_mend_windowing("collect the regions to paint" [=[
        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }
]=] [=[
        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }

        bool isAtRest() const
        {
            return regionsNeedingRepaint.isEmpty() && image.isNull()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }
]=])

tg_mend_windowing("pass a repaint to their repaint manager" [=[
    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
]=] [=[
    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        if (vBlankResting)
        {
            vBlankResting = false;
            updateVBlankTimer();
        }
    }
]=])

tg_mend_windowing("paint on their frame timer" [=[
    void onVBlank()
    {
        vBlankListeners.call ([] (auto& l) { l.onVBlank(); });

        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }
]=] [=[
    void onVBlank()
    {
        vBlankListeners.call ([] (auto& l) { l.onVBlank(); });

        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        const bool atRest = vBlankListeners.isEmpty() && (repainter == nullptr || repainter->isAtRest());

        if (atRest == vBlankResting)
            return;

        vBlankResting = atRest;

        if (atRest)
            vBlankManager.startTimer (1000);
        else
            updateVBlankTimer();
    }
]=])

tg_mend_windowing("keep a frame timer per window" [=[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
]=] [=[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
    bool vBlankResting = false;
]=])

# Written only when it changes, so that configuring again does not rebuild the module.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/resting-frames/mended-windowing.cpp "${tg_windowing_text}")
file(COPY_FILE ${CMAKE_CURRENT_BINARY_DIR}/resting-frames/mended-windowing.cpp ${tg_gui_copy}/${tg_windowing_file} ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tg_gui_module}/${tg_windowing_file})

get_target_property(tg_gui_interface_sources juce_gui_basics INTERFACE_SOURCES)
set(tg_gui_sources_now "")
foreach(source IN LISTS tg_gui_interface_sources)
  if(source STREQUAL tg_gui_sources)
    set(source ${tg_gui_copy}/juce_gui_basics.cpp)
  endif()
  list(APPEND tg_gui_sources_now ${source})
endforeach()
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${tg_gui_sources_now})
