/*
 * Paints the export strip and turns pointer gestures on it into either a file drag or a save. A
 * press resets the per-press flags. The first movement past dragThreshold writes the export
 * through the writeFile hook and hands its file address to startDrag. A release short of the
 * threshold, with an export present, calls save. dragNumber tags each drag, so a late finish
 * callback from an older drag cannot clear the flag of a newer one.
 */
#include "editor/DragBar.h"
#include "editor/DragFiles.h"
#include "editor/LegalFileName.h"

namespace tg
{
namespace
{
namespace colours
{
const juce::Colour emptyBackground { 0xff120e09 };
const juce::Colour gradientTop { 0xff1d160c }, gradientBottom { 0xff141008 };
const juce::Colour hoverWash { 0x12e0a43b };
const juce::Colour emptyLine { 0x1aede6da };
const juce::Colour amber { 0xffe0a43b };
const juce::Colour emptyGrip { 0xff4a3d28 };
const juce::Colour dragText { 0xfff2c46d };
const juce::Colour clickText { 0xffa3875a };
const juce::Colour fileName { 0xffede6da };
const juce::Colour emptyText { 0xff8a8272 };
const juce::Colour chipFill { 0x1fe0a43b }, chipOutline { 0x59e0a43b };
} // namespace colours

juce::Font barFont (float scale, float designSize, bool bold, float kerning)
{
    // Keeps the height in range whatever the scale: a scale of 0 still gives a 0.1 high font.
    const float height = juce::jlimit (0.1f, 10000.0f, scale * designSize);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain)
        .withExtraKerningFactor (kerning);
}

bool startFrameworkDrag (const juce::String& address, juce::Component& source, std::function<void()> finished)
{
    // Passes false for moving, so the drop target is offered a copy and cannot take the file out
    // of its folder.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ address }, false, &source, std::move (finished));
}

// A day is far longer than any drop takes, and a host that imports a file copies it.
const juce::RelativeTime dragFilesKeptFor = juce::RelativeTime::days (1.0);
} // namespace

std::optional<juce::File> writeExportForDrag (const ExportSlot& slot)
{
    const auto bytes = decodeExport (slot.base64);
    if (! bytes.has_value())
        return std::nullopt;
    const auto folder = findDragFolder (currentDragFolderPlaces());
    if (! folder.has_value())
        return std::nullopt;
    // Pruning runs on every drag write, so subfolders older than a day go no later than the next
    // drag.
    removeOldDragFiles (*folder, dragFilesKeptFor);
    return writeDragFile (*folder, legalFileName (slot.filename, defaultExportName), *bytes);
}

DragBar::DragBar (Hooks h) : hooks (std::move (h))
{
    if (! hooks.writeFile)
        hooks.writeFile = writeExportForDrag;
    if (! hooks.startDrag)
        hooks.startDrag = startFrameworkDrag;
}

void DragBar::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void DragBar::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void DragBar::mouseDown (const juce::MouseEvent&)
{
    // A drop target that never reports the end of an earlier drag must not keep the bar dead.
    dragging = false;
    gestureTried = false;
}

void DragBar::mouseDrag (const juce::MouseEvent& e)
{
    // Only the first movement past the threshold in a press acts; later drag events of that press,
    // or a drag still running, return at once.
    if (dragging || gestureTried || e.getDistanceFromDragStart() < dragThreshold)
        return;
    const auto& slot = hooks.currentExport();
    if (! slot.holdsExport())
        return;

    // Set before the write, so a failed write is not retried on every further movement of the same
    // press.
    gestureTried = true;
    const auto file = hooks.writeFile (slot);
    if (! file.has_value())
        return;

    const auto number = ++dragNumber;
    dragging = true; // before the start: a drag may end inside it
    const bool started = hooks.startDrag (fileAddress (*file), *this,
                                          [bar = juce::Component::SafePointer<DragBar> (this), number]
                                          {
                                              // The callback may come after the bar is destroyed
                                              // or after a newer drag has begun; the SafePointer
                                              // and the number check leave both alone.
                                              if (bar != nullptr && bar->dragNumber == number)
                                                  bar->dragging = false;
                                          });
    if (! started)
    {
        // The desktop refused (the pointer could not be taken): no drag, nothing left behind.
        dragging = false;
        // Removes the drag's own subfolder along with the file.
        file->getParentDirectory().deleteRecursively (false);
    }
}

void DragBar::mouseUp (const juce::MouseEvent& e)
{
    // A release counts as a click only with no drag running and under 5 px of movement; at exactly
    // 5 px it is a drag.
    if (dragging || e.getDistanceFromDragStart() >= dragThreshold)
        return;
    if (hooks.currentExport().holdsExport() && hooks.save)
        hooks.save();
}

void DragBar::paint (juce::Graphics& g)
{
    const float s = hooks.scale ? hooks.scale() : 1.0f;
    const auto& slot = hooks.currentExport();
    const bool hasExport = slot.holdsExport();
    const float W = (float) getWidth(), H = (float) getHeight(), cy = H / 2.0f;

    if (hasExport)
    {
        g.setGradientFill (juce::ColourGradient::vertical (colours::gradientTop, 0.0f, colours::gradientBottom, H));
        g.fillAll();
        if (hovered)
            g.fillAll (colours::hoverWash);
    }
    else
    {
        g.fillAll (colours::emptyBackground);
    }

    g.setColour (hasExport ? colours::amber.withAlpha (hovered ? 0.8f : 0.45f) : colours::emptyLine);
    g.fillRect (0.0f, 0.0f, W, 1.0f);

    g.setColour (hasExport ? colours::amber.withAlpha (hovered ? 1.0f : 0.85f) : colours::emptyGrip);
    // Six grip dots, 3 px across at scale 1, in two columns 6 px apart and three rows around the
    // centre line; the −1.5 offset centres each dot on its point.
    for (const float column : { 14.0f, 20.0f })
        for (const float row : { -6.0f, 0.0f, 6.0f })
            g.fillEllipse (column * s, cy + row * s - 1.5f * s, 3.0f * s, 3.0f * s);

    float x = 38.0f * s;
    if (! hasExport)
    {
        const auto font = barFont (s, 10.5f, true, 0.14f);
        const auto text = juce::String (emptyText).toUpperCase();
        g.setFont (font);
        g.setColour (colours::emptyText);
        g.drawText (text, juce::Rectangle<float> (x, 0.0f, font.getStringWidthFloat (text) + 2.0f, H),
                    juce::Justification::centredLeft, false);
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    const auto dragFont = barFont (s, 10.5f, true, 0.18f);
    const float w1 = dragFont.getStringWidthFloat (dragText);
    g.setFont (dragFont);
    g.setColour (colours::dragText);
    g.drawText (dragText, juce::Rectangle<float> (x, 0.0f, w1 + 2.0f, H), juce::Justification::centredLeft, false);
    x += w1 + 12.0f * s;

    const auto clickFont = barFont (s, 10.0f, true, 0.12f);
    const float w2 = clickFont.getStringWidthFloat (clickText);
    const float right = W - 14.0f * s - w2;

    // The name chip is drawn only when more than 60 scaled px remain between the drag text and the
    // click text. At scale 1 with W = 600 and a 100 px click text, right is 486; if the drag text
    // ends at x = 160, then 486 − 16 − 160 = 310 px remains, so the chip appears.
    if (right - 16.0f * s - x > 60.0f * s)
    {
        const auto nameFont = barFont (s, 11.0f, false, 0.0f);
        const auto name = legalFileName (slot.filename, defaultExportName);
        const float room = right - 16.0f * s - x - 18.0f * s;
        // The chip is 9 px of padding on each side plus the name's width, capped by the room left.
        const juce::Rectangle<float> chip (x, cy - 11.0f * s, 18.0f * s + juce::jmin (room, nameFont.getStringWidthFloat (name)), 22.0f * s);
        g.setColour (colours::chipFill);
        g.fillRoundedRectangle (chip, 3.0f * s);
        g.setColour (colours::chipOutline);
        // Inset by half a pixel so the 1 px outline falls inside the filled chip.
        g.drawRoundedRectangle (juce::Rectangle<float> (chip.getX() + 0.5f, chip.getY() + 0.5f,
                                                        juce::jmax (0.0f, chip.getWidth() - 1.0f), juce::jmax (0.0f, chip.getHeight() - 1.0f)),
                                3.0f * s, 1.0f);
        g.setFont (nameFont);
        g.setColour (colours::fileName);
        // Long names are cut with an ellipsis to fit inside the padding.
        g.drawText (name, juce::Rectangle<float> (chip.getX() + 9.0f * s, chip.getY(), juce::jmax (0.0f, chip.getWidth() - 18.0f * s), 22.0f * s),
                    juce::Justification::centredLeft, true);
    }

    g.setFont (clickFont);
    g.setColour (colours::clickText);
    g.drawText (clickText, juce::Rectangle<float> (right - 2.0f, 0.0f, w2 + 2.0f, H), juce::Justification::centredRight, false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}
} // namespace tg
