// The editor's drag bar as the source of a drop into the host's window: shows the editor at a
// place on the display with one file as its export, and runs until a drag of it has ended.
//   tg-bar-drag-source <export file> <x> <y> <seconds>
// Prints "ready" once the window is up and "dragged" once a drag has started and ended; exits 0
// after a drag, 3 when none came in time.
#include "editor/ThimbleGrooveEditor.h"
#include "support/MessageLoop.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: tg-bar-drag-source <export file> <x> <y> <seconds>\n";
        return 2;
    }
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    tg::test::becomeMessageThread();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ThimbleGrooveProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    int result = 3;
    {
        ThimbleGrooveEditor editor (processor);
        auto* exportState = new juce::DynamicObject();
        exportState->setProperty ("type", "exportState");
        exportState->setProperty ("filename", file.getFileName());
        exportState->setProperty ("base64", juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
        editor.handleNativeMessage (juce::var (exportState));

        editor.setSize (ThimbleGrooveEditor::scaledLength (ThimbleGrooveEditor::designWidth, ThimbleGrooveEditor::smallestSizeFactor),
                        ThimbleGrooveEditor::scaledLength (ThimbleGrooveEditor::designHeight, ThimbleGrooveEditor::smallestSizeFactor));
        editor.setTopLeftPosition (juce::String (argv[2]).getIntValue(), juce::String (argv[3]).getIntValue());
        editor.addToDesktop (0);
        editor.setVisible (true);
        tg::test::pumpFor (500);
        const auto bar = editor.getDragBarBounds() + editor.getScreenPosition();
        std::cout << "ready " << bar.getCentreX() << " " << bar.getCentreY() << std::endl;

        bool started = false;
        const bool ended = tg::test::pumpUntil ([&]
        {
            started = started || editor.getDragBar().isDragging();
            return started && ! editor.getDragBar().isDragging();
        }, juce::String (argv[4]).getIntValue() * 1000);
        if (ended)
        {
            std::cout << "dragged" << std::endl;
            result = 0;
        }
    }
    tg::test::pumpFor (100);
    return result;
}
