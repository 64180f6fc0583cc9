#pragma once

#include "editor/ExportSlot.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <functional>
#include <optional>

namespace tg
{
/** The strip along the bottom of the editor that offers the page's groove export: dragged, it
    hands the host a real file through the desktop's file drag; clicked, it saves through a dialog.
    Without an export it says where the export will appear. Message thread only. */
class DragBar : public juce::Component
{
public:
    struct Hooks
    {
        std::function<const ExportSlot&()> currentExport;
        std::function<float()> scale;                   // the editor's; 1 at the design size
        std::function<void()> save;                     // a click while there is an export
        /** Writes the export for one drag into a folder of that drag's own, which goes again
            when the drag cannot start; the file, or nothing when it could not be written.
            Empty: `writeExportForDrag`. */
        std::function<std::optional<juce::File> (const ExportSlot&)> writeFile;
        /** Starts the desktop's drag of one file address from `source`; true when it started,
            and then `finished` runs on the message thread once it ends (some drop targets never
            say so). Empty: the framework's external file drag. */
        std::function<bool (const juce::String& address, juce::Component& source, std::function<void()> finished)> startDrag;
    };

    /** Movement, in pixels, from which a press is a drag and no longer a click. */
    static constexpr int dragThreshold = 5;

    explicit DragBar (Hooks);

    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Texts of the bar.
    static constexpr const char* dragText = "DRAG TO YOUR DAW";
    static constexpr const char* clickText = "OR CLICK TO SAVE";
    static constexpr const char* emptyText = "groove export appears here once a loop is analyzed";

private:
    Hooks hooks;
    bool hovered = false;
    bool dragging = false;      // from a drag's start until it ends or the next press
    bool gestureTried = false;  // one attempt per press: the payload is decoded once
    std::uint64_t dragNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragBar)
};

/** The export written for a drag: decoded, named legally ("groove.mid" for no name) and put in
    a subfolder of its own in the user's drag folder, where drag files older than a day are
    removed. Nothing when the payload does not decode or the file cannot be written. */
std::optional<juce::File> writeExportForDrag (const ExportSlot&);
} // namespace tg
