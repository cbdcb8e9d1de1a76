#pragma once

// What the end-to-end tests of the plug-in's editor share: the plug-in's
// files in this process's sandbox, its editor in a window of the host, the
// screen's pixels as a screenshot tool reads them, and the display's real
// pointer and keyboard, driven through the X server's test extension so that
// the events reach the plug-in's windows exactly as a user's would.

#include "BundleSupport.h"
#include "PluginHost.h"
#include "StandInService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <set>

namespace editordesktop
{
/** The plug-in's user file, where its editor keeps its look and size. The
    plug-in finds its data folders the same way in this process. */
inline juce::File userFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Pellomar Software")
        .getChildFile ("Settings")
        .getChildFile ("user");
}

inline void writeUseGL (bool useGL)
{
    juce::ValueTree user ("userData");
    juce::ValueTree product ("Zembla");
    product.setProperty ("useGL", useGL, nullptr);
    user.appendChild (product, nullptr);

    const auto file = userFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    user.writeToStream (out);
}

using testsupport::grabScreen;

/** How many different colours the image holds: a drawn editor has
    gradients, icons and text; a blank or black window has one or two. */
inline size_t colourCount (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return colours.size();
}

/** How wide the run of columns is in which two images of one size differ
    clearly (by more than 60 in a colour): typed text spans many columns, a
    caret one or two. */
inline int differingWidth (const juce::Image& a, const juce::Image& b)
{
    int first = a.getWidth(), last = -1;

    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            if (testsupport::largestDifference (a, b, { x, y, 1, 1 }) > 60)
            {
                first = juce::jmin (first, x);
                last = juce::jmax (last, x);
            }

    return last < first ? 0 : last - first + 1;
}

inline void saveArtefact (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (ZEMBLA_TEST_ARTEFACTS);
    ASSERT_TRUE (folder.createDirectory());

    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat png;
    EXPECT_TRUE (png.writeImageToStream (image, out));
}

/** The plug-in's editor in a window of the host. */
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~HostWindow()
    {
        // JUCE's embedding of the plug-in's window answers a move of that
        // window with a call queued with a raw pointer to itself; the events
        // still in flight are handled first, so that none of those calls
        // outlives it.
        testsupport::pumpMessages (200);

        // As a host closes a plug-in's window: the plug-in's view is told it
        // goes while the window that holds it still exists (the editor's
        // OpenGL thread stops then), and only then the window goes.
        editor.reset();
        testsupport::pumpMessages (50);
    }

    bool hasSize (int w, int h, int timeoutMs = 5000)
    {
        return testsupport::pumpUntil ([&]
                                       { return editor->getWidth() == w && editor->getHeight() == h; },
                                       timeoutMs);
    }

    /** Gives the editor time for its first frames. */
    void waitUntilDrawn()
    {
        testsupport::pumpUntil ([&]
                                { return colourCount (grabScreen (editor->getScreenBounds())) > 50; },
                                20000);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Pumps until the screen over the area differs clearly from the image taken
    before and shows more than that many colours; the last grab is kept in
    after. */
inline bool waitForChange (juce::Rectangle<int> area, const juce::Image& before, size_t minColours, juce::Image& after, int timeoutMs = 10000)
{
    return testsupport::pumpUntil ([&]
                                   {
                                       after = grabScreen (area);
                                       return testsupport::largestDifference (before, after, after.getBounds()) > 60
                                              && colourCount (after) > minColours; },
                                   timeoutMs);
}

/** The real pointer of the test's display, moved and pressed through the X
    test extension: the events reach the plug-in's window exactly as a
    user's would. */
class Pointer
{
public:
    Pointer()
        : display (::XOpenDisplay (nullptr))
    {
    }

    ~Pointer()
    {
        if (display != nullptr)
            ::XCloseDisplay (display);
    }

    bool isAvailable() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return display != nullptr && ::XTestQueryExtension (display, &event, &error, &major, &minor);
    }

    void moveTo (juce::Point<int> screen)
    {
        ::XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        settle();
    }

    void press (bool down)
    {
        if (down)
            focusWindowUnderPointer();

        ::XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        settle();
    }

    /** A left click at the point, the pointer then parked in the corner.
        The press and the release reach the server together: the server
        stamps each event with its own time, and a loaded machine that ran
        the test's messages between the two stretched clicks past JUCE's
        long-press time (300 ms), which an editable label does not take as a
        click: its editor did not open. */
    void click (juce::Point<int> screen)
    {
        clickAndStay (screen);
        moveTo ({ 0, 0 });
    }

    /** A left click at the point, the pointer left there. JUCE asks the
        server where the pointer is when it handles a release (a button fires
        only while the pointer is over it; a menu picks what lies under it),
        so a loaded machine that handles the click after the pointer has been
        parked loses it: a test that must not lose the click waits for its
        result before it moves the pointer away. */
    void clickAndStay (juce::Point<int> screen) { clicks (screen, 1); }

    /** Two left clicks at the point in quick succession (the events reach
        the server together, so a loaded machine cannot stretch them beyond
        the double-click time). */
    void doubleClick (juce::Point<int> screen)
    {
        clicks (screen, 2);
        moveTo ({ 0, 0 });
    }

    /** Presses at from, moves to to in steps, and releases there. */
    void drag (juce::Point<int> from, juce::Point<int> to, int steps)
    {
        moveTo (from);
        press (true);

        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);

        press (false);
    }

private:
    void settle()
    {
        ::XFlush (display);
        testsupport::pumpMessages (40);
    }

    void clicks (juce::Point<int> screen, int count)
    {
        moveTo (screen);
        focusWindowUnderPointer();

        for (int i = 0; i < count; ++i)
        {
            ::XTestFakeButtonEvent (display, 1, True, CurrentTime);
            ::XTestFakeButtonEvent (display, 1, False, CurrentTime);
        }

        settle();
    }

    /** The test's display has no window manager: a press gives the keyboard
        focus to the top-level window under the pointer, as a desktop's
        click-to-focus would. Without it, a window of the plug-in's own that
        the user clicks can lose the focus to the host's embedding of the
        editor, and keys typed into it go nowhere. Like such a manager, it
        leaves the focus alone while it is already inside that window: taking
        it from a plug-in's own window on every press races the plug-in's own
        focus request, which a JUCE menu takes as the program losing the
        focus, and closes at once. */
    void focusWindowUnderPointer()
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;

        if (! ::XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &mask) || child == 0)
            return;

        if (! isInside (focusedWindow(), child))
            ::XSetInputFocus (display, child, RevertToPointerRoot, CurrentTime);
    }

    ::Window focusedWindow() const
    {
        ::Window focused = 0;
        int revertTo = 0;
        ::XGetInputFocus (display, &focused, &revertTo);
        return focused;
    }

    /** Whether the window is the ancestor or one of its descendants. */
    bool isInside (::Window window, ::Window ancestor) const
    {
        const auto root = DefaultRootWindow (display);

        while (window != 0 && window != PointerRoot && window != root)
        {
            if (window == ancestor)
                return true;

            ::Window windowsRoot = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (! ::XQueryTree (display, window, &windowsRoot, &parent, &children, &count))
                return false;

            if (children != nullptr)
                ::XFree (children);

            window = parent;
        }

        return false;
    }

    Display* display = nullptr;
};

/** The display's keyboard, through the X test extension: keys go to the
    window that has the keyboard focus. */
class Keyboard
{
public:
    Keyboard()
        : display (::XOpenDisplay (nullptr))
    {
    }

    ~Keyboard()
    {
        if (display != nullptr)
            ::XCloseDisplay (display);
    }

    bool isAvailable() const { return display != nullptr; }

    /** Types lower-case letters, digits and blanks. */
    void type (const juce::String& text)
    {
        for (auto c : text)
            press (c == ' ' ? (KeySym) XK_space : (KeySym) c);
    }

    void pressReturn() { press (XK_Return); }

    /** Presses Backspace that many times. */
    void erase (int count)
    {
        for (int i = 0; i < count; ++i)
            press (XK_BackSpace);
    }

private:
    void press (KeySym symbol)
    {
        const auto code = ::XKeysymToKeycode (display, symbol);
        ::XTestFakeKeyEvent (display, code, True, CurrentTime);
        ::XTestFakeKeyEvent (display, code, False, CurrentTime);
        ::XFlush (display);
        testsupport::pumpMessages (30);
    }

    Display* display = nullptr;
};

/** A preset file of the plug-in's "Core" pack holding the given state. */
inline juce::File writeCorePreset (const juce::String& name, const juce::ValueTree& state)
{
    juce::MemoryOutputStream stream;
    state.writeToStream (stream);
    const auto block = stream.getMemoryBlock();

    juce::XmlElement root ("Preset");
    root.setAttribute ("name", name);
    root.setAttribute ("pack", "Core");
    root.setAttribute ("product_name", "Zembla");
    root.setAttribute ("product_version", "8.27");
    root.setAttribute ("state", juce::String::toHexString (block.getData(), (int) block.getSize(), 1));

    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Application Support")
                          .getChildFile ("Pellomar Software")
                          .getChildFile ("Presets")
                          .getChildFile ("Zembla")
                          .getChildFile ("Core")
                          .getChildFile (name + ".fx");
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
    return file;
}

/** The plug-in's settings folder in this process's sandbox. */
inline juce::File pluginSettingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Pellomar Software")
        .getChildFile ("Settings");
}

/** Moves a parameter well away from the value a preset holds, as a user's
    gesture would, so that loading the preset shows. */
inline void moveAwayFromPreset (juce::AudioProcessorParameter& parameter)
{
    const auto preset = parameter.getValue();
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (preset < 0.5f ? 0.9f : 0.1f);
    parameter.endChangeGesture();
    testsupport::pumpMessages (100);
    ASSERT_GT (std::abs (parameter.getValue() - preset), 0.3f);
}

/** What the service was asked, one request a line, for a failure's message. */
inline std::string requestList (const standin::StandInService& service)
{
    std::string seen;

    for (const auto& r : service.requests())
        seen += r.method + " " + r.target + "\n";

    return seen;
}

inline void pointWebServiceAt (const std::string& baseAddress)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (pluginSettingsFolder().getChildFile ("Web Service.settings"), options);
    settings.setValue ("apiEndpoint", juce::String (baseAddress));
    ASSERT_TRUE (settings.saveIfNeeded());
}
} // namespace editordesktop
