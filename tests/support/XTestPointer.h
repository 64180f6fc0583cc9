#pragma once

namespace tg::test
{
/** The X server's own pointer, moved and pressed through the XTest extension: input that reaches
    a window exactly as a user's does, at the moment it is sent (no helper program to start). The
    X headers stay in the source, away from the framework's names. */
class XTestPointer
{
public:
    XTestPointer();
    ~XTestPointer();
    XTestPointer (const XTestPointer&) = delete;
    XTestPointer& operator= (const XTestPointer&) = delete;

    /** False when no display could be opened or it has no XTest extension. */
    bool isUsable() const noexcept { return display != nullptr; }
    void moveTo (int x, int y);
    /** The left button; each call reaches the server before it returns. */
    void press();
    void release();

private:
    void* display = nullptr;
};
} // namespace tg::test
