#pragma once

namespace tg::webhost
{
/** False once the framework has closed its X connection (at shutdown): nothing may touch
    X windows then. */
bool isWindowSystemAlive();

/** While alive, X errors are swallowed instead of reaching the process's handler. The
    helper's plug window can vanish at any moment (the helper died); tidying up the
    embedding then touches a window that no longer exists, and in a plug-in host the
    host's own handler would treat that error as fatal. Message thread. */
class ScopedXErrorTrap
{
public:
    ScopedXErrorTrap();
    ~ScopedXErrorTrap();

    ScopedXErrorTrap (const ScopedXErrorTrap&) = delete;
    ScopedXErrorTrap& operator= (const ScopedXErrorTrap&) = delete;

private:
    void* display = nullptr;
    void* previousHandler = nullptr;
};

/** While at least one exists, the errors that a drag-and-drop exchange with another
    program earns when that program's window closes mid-drag (a file manager that quits
    while its drag is over the editor) are swallowed; every other error still reaches
    the handler that was in place before. The framework's X calls for a drag run deep
    inside its event handling, where no scoped trap can reach, and it installs its own
    tolerant handler only in the standalone program: in a plug-in these errors would
    reach the host's handler, which may end the host. Message thread. */
class DragAndDropErrorFilter
{
public:
    DragAndDropErrorFilter();
    ~DragAndDropErrorFilter();

    DragAndDropErrorFilter (const DragAndDropErrorFilter&) = delete;
    DragAndDropErrorFilter& operator= (const DragAndDropErrorFilter&) = delete;

private:
    bool installed = false;
};
} // namespace tg::webhost
