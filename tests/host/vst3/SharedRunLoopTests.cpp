// The built VST3 module loaded by a small host of our own, on an X display (see with-xvfb.sh).
// Like Ardour, the host gives every plug-in view one and the same run loop, and a run loop
// drops everything a handler registered when the handler is unregistered. The plug-in's
// windows, timers and messages are served only through the descriptors it registers there.
#define INIT_CLASS_IID
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#undef INIT_CLASS_IID

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
/** Reference counting is the host's: these objects live for the whole test. */
#define TG_STATIC_REFCOUNT                                          \
    uint32 PLUGIN_API addRef() override { return 1; }             \
    uint32 PLUGIN_API release() override { return 1; }

/** One run loop for every view, as Ardour has. */
struct SharedRunLoop final : Linux::IRunLoop
{
    // One registration: a handler may own several watches, one for each descriptor it registered.
    struct Watch
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    // Kept in registration order; `run` builds its poll array in the same order, so entry i of
    // that array belongs to watch i. The tests read it directly to see whether the plug-in still
    // has anything registered.
    std::vector<Watch> watches;
    // Recorded but never fired by `run`; the tests only check that this list is empty once every
    // instance is gone.
    std::vector<Linux::ITimerHandler*> timers;

    // Nothing is merged: registering the same handler and descriptor twice yields two watches, and
    // `onFDIsSet` runs twice when it is readable.
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        watches.push_back ({ handler, fd });
        return kResultTrue;
    }

    // This is the Ardour-like rule the tests probe: a handler shared by several editors loses the
    // descriptors of all of them here. Answers kResultFalse when the handler had nothing
    // registered.
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // Every descriptor of the handler goes at once.
        const auto before = watches.size();
        watches.erase (std::remove_if (watches.begin(), watches.end(), [handler] (const Watch& w) { return w.handler == handler; }),
                       watches.end());
        return watches.size() < before ? kResultTrue : kResultFalse;
    }

    // The interval is dropped, since no timer is ever fired.
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval) override
    {
        timers.push_back (handler);
        return kResultTrue;
    }

    // Removes every copy of the handler and answers kResultTrue even when it held none.
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove (timers.begin(), timers.end(), handler), timers.end());
        return kResultTrue;
    }

    /** Serves the registered descriptors for a while, as the host's main loop does. */
    void run (std::chrono::milliseconds duration)
    {
        const auto until = std::chrono::steady_clock::now() + duration;
        // Each pass waits at most 5 ms in poll. With no watches, poll simply sleeps out that
        // timeout, so an empty loop still lasts `duration`.
        while (std::chrono::steady_clock::now() < until)
        {
            std::vector<pollfd> fds;
            for (const auto& w : watches)
                fds.push_back ({ w.fd, POLLIN, 0 });
            ::poll (fds.data(), fds.size(), 5);
            // A handler's `onFDIsSet` may register or unregister and so change `watches`; the copy
            // keeps indices aligned with `fds` for this pass.
            const auto current = watches;
            for (std::size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0)
                    current[i].handler->onFDIsSet (current[i].fd);
        }
    }

    // Hands out itself without counting a reference, which is harmless because release is a no-op.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TG_STATIC_REFCOUNT
};

/** The frame of one plug-in window: it hands out the shared run loop. */
struct Frame final : IPlugFrame
{
    // Holds a reference, so the shared loop must outlive every frame; the fixture declares the
    // loop before its instances.
    explicit Frame (SharedRunLoop& l) : loop (l) {}
    SharedRunLoop& loop;

    // Only the view hears the new size; the X window keeps the size it was created with.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        return view != nullptr && size != nullptr ? view->onSize (size) : kInvalidArgument;
    }

    // Forwarding run loop queries to the one `SharedRunLoop` makes every frame, and so every view,
    // get the same loop.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return loop.queryInterface (iid, obj);
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TG_STATIC_REFCOUNT
};

struct Host final : Vst::IHostApplication
{
    // Copies the ASCII text, terminator included, widened to TChar; the text must stay within the
    // 128 characters of String128.
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "tg-test-host";
        for (int i = 0;; ++i)
            if ((name[i] = (Vst::TChar) text[i]) == 0)
                break;
        return kResultOk;
    }
    // Refuses every class, so the plug-in cannot create objects such as messages through this
    // host.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TG_STATIC_REFCOUNT
};

// Answers nullptr for a null object or any failed query. A pointer it does return carries the
// reference the query took; `Instance` releases its connection points for that reason.
template <typename Interface>
Interface* query (FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

/** The module, opened the way a host opens it. */
struct Module
{
    // Any failing step leaves `factory` null, which `SetUp` asserts on. ModuleEntry must succeed
    // before the factory is fetched.
    Module()
    {
        handle = ::dlopen (TG_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*) (void*);
        if (auto* entry = reinterpret_cast<Entry> (::dlsym (handle, "ModuleEntry")); entry == nullptr || ! entry (handle))
            return;
        using GetFactory = IPluginFactory* (*)();
        if (auto* get = reinterpret_cast<GetFactory> (::dlsym (handle, "GetPluginFactory")))
            factory = get();
    }

    // The factory is released before ModuleExit, and ModuleExit runs before dlclose, so no plug-in
    // object is left when its code is unmapped.
    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            using Exit = bool (*)();
            if (auto* exit = reinterpret_cast<Exit> (::dlsym (handle, "ModuleExit")))
                exit();
            ::dlclose (handle);
        }
    }

    // Picks the first class in the audio effect category; false when there is no factory or no
    // such class.
    bool componentClass (TUID cid) const
    {
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (cid, info.cid, sizeof (TUID));
                return true;
            }
        }
        return false;
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
};

/** One instance of the plug-in with its editor open in a window of the host's. */
struct Instance
{
    // Every failing step returns early and leaves the later members null or false; the destructor
    // copes with any such partial state. Component and controller are each initialised with the
    // host, then connected both ways so they can message each other.
    Instance (Module& module, Host& host, SharedRunLoop& loop, ::Display* display, int index) : frame (loop), x (display)
    {
        TUID cid {};
        if (! module.componentClass (cid))
            return;
        void* object = nullptr;
        if (module.factory->createInstance (cid, Vst::IComponent::iid, &object) != kResultOk)
            return;
        component = static_cast<Vst::IComponent*> (object);
        component->initialize (&host);

        TUID controllerCid {};
        if (component->getControllerClassId (controllerCid) != kResultOk
            || module.factory->createInstance (controllerCid, Vst::IEditController::iid, &object) != kResultOk)
            return;
        controller = static_cast<Vst::IEditController*> (object);
        controller->initialize (&host);
        componentPoint = query<Vst::IConnectionPoint> (component);
        controllerPoint = query<Vst::IConnectionPoint> (controller);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return;
        ViewRect size {};
        view->getSize (&size);
        // Windows are offset by 40 and 30 pixels per index and sized from the view's own report.
        window = XCreateSimpleWindow (x, DefaultRootWindow (x), 40 * index, 30 * index, (unsigned) size.getWidth(),
                                      (unsigned) size.getHeight(), 0, 0, 0);
        // Mapping and syncing first means the window exists on the server before the plug-in
        // embeds into it. `setFrame` comes before `attached`, so the view can reach the run loop
        // while it attaches.
        XMapWindow (x, window);
        XSync (x, False);
        view->setFrame (&frame);
        attached = view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultTrue;
    }

    /** Closes the editor's window and deletes the instance, in the order a host does. */
    ~Instance()
    {
        // The view is detached and released first, then the two halves are disconnected and
        // terminated, controller before component. The X window goes last, after the plug-in has
        // let go of it.
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            view->setFrame (nullptr);
            view->release();
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (window != 0)
        {
            XDestroyWindow (x, window);
            XSync (x, False);
        }
    }

    Frame frame;
    ::Display* x;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
    ::Window window = 0;
    // True only when `attached` answered kResultTrue; `open` asserts on it.
    bool attached = false;
};

// Members are destroyed in reverse order, so the instances go before the loop, host and module
// they use. `TearDown` also clears them before the display closes, because an instance's
// destructor still calls X.
class SharedRunLoopHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Uses the display named by the DISPLAY environment variable; a failed ASSERT here stops
        // the test before its body runs.
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display";
        ASSERT_NE (module.factory, nullptr) << "could not load " << TG_VST3_MODULE;
    }

    void TearDown() override
    {
        instances.clear();
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The window index restarts at 0 on each call, so a later `open` places its window at the
    // first position again.
    void open (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<Instance> (module, host, loop, display, i));
            ASSERT_TRUE (instances.back()->attached) << "editor " << i + 1 << " did not attach";
            // Gives each new editor time to register and be served before the next one opens.
            loop.run (std::chrono::milliseconds (200));
        }
    }

    Module module;
    Host host;
    SharedRunLoop loop;
    ::Display* display = nullptr;
    std::vector<std::unique_ptr<Instance>> instances;
};

TEST_F (SharedRunLoopHost, DeletingAnInstanceWithItsEditorOpenLeavesTheOtherEditorsServed)
{
    // Opening three editors that share one loop creates the case the loop's unregister rule
    // endangers.
    open (3);
    ASSERT_FALSE (loop.watches.empty()) << "the open editors registered nothing with the host's run loop";

    // The middle instance goes while its editor is open.
    instances.erase (instances.begin() + 1);
    // Lets any cleanup deferred by the deletion run before the check.
    loop.run (std::chrono::milliseconds (200));
    EXPECT_FALSE (loop.watches.empty()) << "two editors are still open, but the plug-in no longer watches its window and messages";

    instances.erase (instances.begin());
    loop.run (std::chrono::milliseconds (200));
    EXPECT_FALSE (loop.watches.empty()) << "one editor is still open, but the plug-in no longer watches its window and messages";

    // The last one leaves nothing behind in the host's run loop.
    instances.clear();
    // The plug-in must also have removed every timer it registered.
    EXPECT_TRUE (loop.watches.empty());
    EXPECT_TRUE (loop.timers.empty());
}

TEST_F (SharedRunLoopHost, AnEditorOpenedAfterAnotherClosedIsServed)
{
    open (2);
    // Closes the first editor, leaving the second, before a third opens.
    instances.erase (instances.begin());
    open (1);
    EXPECT_FALSE (loop.watches.empty());
    // After the new `open`, index 1 is the newest editor, so this closes it and keeps the one from
    // the first `open`.
    instances.erase (instances.begin() + 1);
    EXPECT_FALSE (loop.watches.empty()) << "the first editor is still open";
    instances.clear();
    EXPECT_TRUE (loop.watches.empty());
}
} // namespace
