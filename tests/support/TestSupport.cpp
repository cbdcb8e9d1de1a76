/*
 * Lets tests drive JUCE components and look at images, files and the screen. Mouse input takes two
 * routes: events built by hand go straight to a component's handlers, while the peer route passes
 * through the native window and needs a component on the desktop. Pumping the message loop is how
 * a test gives queued work time to run. The screen grab opens an X connection of its own for each
 * call. The last part starts this same executable again for one test and keeps its exit code and
 * output for judging.
 */
#include "TestSupport.h"
#include "Fixtures.h"

namespace testsupport
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps in slices of 5 ms and asks the condition before the first slice, so one that already holds
// returns without delivering any message. The condition may be asked twice in a row at the
// deadline, so it should have no side effects.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();

        pumpMessages (5);
    }

    return true;
}

juce::MouseEvent mouseEventOn (juce::Component& component,
                               juce::Point<float> position,
                               juce::Point<float> downPosition,
                               juce::ModifierKeys modifiers,
                               int numberOfClicks)
{
    // Press and event share this one time, so the event reports a press of no length. Its last
    // argument, whether the mouse was dragged, comes from the two points: (10, 10) against (10,
    // 10) is a plain click, (14, 10) against (10, 10) a drag.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             downPosition,
             now,
             numberOfClicks,
             position != downPosition };
}

juce::Rectangle<int> inkBounds (const juce::Image& image, const std::function<bool (juce::Colour)>& isInk)
{
    juce::Rectangle<int> ink;

    // An empty rectangle means that no ink was found so far. Ink at (3, 5) and then (7, 6) starts
    // as a 1 x 1 rectangle at (3, 5) and grows to 5 x 2 at the same corner.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isInk (image.getPixelAt (x, y)))
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    return ink;
}

juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    return mouseEventOn (component, position, position, modifiers, 1);
}

void sendMouseThroughPeer (juce::Component& component, juce::Point<int> where, juce::ModifierKeys buttons)
{
    auto* peer = component.getPeer();
    jassert (peer != nullptr);

    if (peer == nullptr)
        return;

    // The peer expects positions relative to its own top-level component, so a point of a nested
    // child has to be converted first.
    const auto position = peer->getComponent().getLocalPoint (&component, where).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    // The channels are promoted to int before the subtraction, so a negative difference doesn't
    // wrap. The sum runs from 0 to 765 and leaves alpha out.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

juce::Colour mostDistinctPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    auto best = background;
    // Starting at -1 lets the first pixel win even when it equals the background. Ties keep the
    // earlier pixel in row order, and an empty area returns the background itself.
    int bestDistance = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); colourDistance (c, background) > bestDistance)
            {
                bestDistance = colourDistance (c, background);
                best = c;
            }

    return best;
}

void click (juce::Component& component, juce::Point<float> position)
{
    // Both handlers are called on the same reference, so the component must outlive its own
    // mouseDown.
    component.mouseDown (mouseEventAt (component, position, juce::ModifierKeys::leftButtonModifier));
    component.mouseUp (mouseEventAt (component, position, juce::ModifierKeys()));
}

void click (juce::Component& component)
{
    click (component, component.getLocalBounds().getCentre().toFloat());
}

void typeText (juce::Component& component, const juce::String& text)
{
    // Iterating a juce::String yields whole Unicode characters, so an accented letter is one key
    // press. The result of keyPressed is ignored: an unused key is not passed on to a parent.
    for (const auto character : text)
        component.keyPressed (juce::KeyPress ((int) character, juce::ModifierKeys(), character));
}

void pressKey (juce::Component& component, int keyCode)
{
    component.keyPressed (juce::KeyPress (keyCode));
}

int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int largest = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            largest = juce::jmax (largest,
                                  std::abs ((int) p.getRed() - (int) q.getRed()),
                                  std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                  std::abs ((int) p.getBlue() - (int) q.getBlue()));
            // Alpha needs a second call because jmax takes at most four values.
            largest = juce::jmax (largest, std::abs ((int) p.getAlpha() - (int) q.getAlpha()));
        }
    }

    return largest;
}

juce::File sandboxFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("ZEMBLA_TEST_SANDBOX", {}));
}
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        paths.add (entry.getFile().getRelativePathFrom (folder));

    // Directory iteration has no fixed order; the case-sensitive sort gives tests a list they can
    // compare.
    paths.sort (false);
    return paths;
}

juce::File fixture (const juce::String& name)
{
    return juce::File (ZEMBLA_TEST_FIXTURES).getChildFile (name);
}
} // namespace testsupport

// Last in the file: Xlib's macros (KeyPress among them) clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport
{
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = ::XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image image;
    const auto root = DefaultRootWindow (display);

    // The area must lie wholly on the screen, or XGetImage raises a BadMatch error.
    if (auto* shot = ::XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

        // The low 24 bits of a pixel are taken as red, green and blue and made opaque: 0x336699
        // becomes 0xff336699.
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000 | (XGetPixel (shot, x, y) & 0xffffff))));

        XDestroyImage (shot);
    }

    ::XCloseDisplay (display);
    return image;
}

bool SeparateRun::passed() const
{
    // The exit code alone is not enough: a filter that matches no test also exits with 0, but
    // reports 0 tests passed.
    return exitCode == 0 && output.contains ("[  PASSED  ] 1 test")
           && ! output.contains ("JUCE Assertion failure") && ! output.contains ("Leaked objects");
}

SeparateRun runAloneInFreshProcess (const juce::String& testName, const juce::StringArray& environment)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // Without the sandbox variable the new process makes its own sandbox and
    // display; without the shard variables a sharded run would leave it this
    // one test in another shard's share, and run nothing.
    juce::StringArray command { "env", "-u", "ZEMBLA_TEST_SANDBOX", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX" };
    // The order matters to env: its options first, then the NAME=value pairs, then the program to
    // run.
    command.addArray (environment);
    command.add (self.getFullPathName());
    command.add ("--gtest_filter=" + testName);

    SeparateRun run;
    juce::ChildProcess child;

    // A process that could not be started leaves the exit code at its initial 1, so passed()
    // answers false.
    if (! child.start (command))
        return run;

    // Reading goes on until the child closes its output, so the exit code is asked for after the
    // run. No time limit applies here.
    run.output = child.readAllProcessOutput();
    run.exitCode = child.getExitCode();
    return run;
}
} // namespace testsupport
