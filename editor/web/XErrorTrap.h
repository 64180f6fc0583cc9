#pragma once

namespace tg::webhost
{
/** While alive, X errors are swallowed instead of reaching the process's handler. The
    helper's plug window can vanish at any moment (the helper died); tidying up the
    embedding then touches a window that no longer exists, and in a plug-in host the
    host's own handler would treat that error as fatal. Message thread. */
/** False once the framework has closed its X connection (at shutdown): nothing may touch
    X windows then. */
bool isWindowSystemAlive();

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
} // namespace tg::webhost
