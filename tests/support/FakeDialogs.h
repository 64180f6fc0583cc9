#pragma once

#include "editor/FileChooserSlot.h"
#include <memory>
#include <vector>

namespace tg::test
{
/** Dialogs that the test answers by hand. Like the framework's, a dialog destroyed before it
    answers never calls back. */
struct FakeDialogs
{
    struct Launched
    {
        ChooserRequest request;
        std::function<void (const DialogLauncher::Results&)> onClose;
        bool exists = true;
        bool answered = false;
    };
    std::vector<Launched> launched;

    /** A launcher for a slot; this object must outlive it. */
    std::unique_ptr<DialogLauncher> launcher()
    {
        struct Dialog : OpenDialog
        {
            Dialog (FakeDialogs& d, std::size_t i) : dialogs (d), index (i) {}
            ~Dialog() override { dialogs.launched[index].exists = false; }
            FakeDialogs& dialogs;
            std::size_t index;
        };
        struct Launcher : DialogLauncher
        {
            explicit Launcher (FakeDialogs& d) : dialogs (d) {}
            std::unique_ptr<OpenDialog> launch (const ChooserRequest& r, std::function<void (const Results&)> onClose) override
            {
                dialogs.launched.push_back ({ r, std::move (onClose) });
                return std::make_unique<Dialog> (dialogs, dialogs.launched.size() - 1);
            }
            FakeDialogs& dialogs;
        };
        return std::make_unique<Launcher> (*this);
    }

    /** The user closes dialog `index` with these files (none: cancel). False when it no longer exists. */
    bool close (std::size_t index, const DialogLauncher::Results& results = {})
    {
        auto& d = launched.at (index);
        if (! d.exists || d.answered)
            return false;
        d.answered = true;
        d.onClose (results);
        return true;
    }

    Launched& last() { return launched.back(); }
};
} // namespace tg::test
