#include "TestSupport.h"
#include "Fixtures.h"

namespace testsupport
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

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

    const auto position = peer->getComponent().getLocalPoint (&component, where).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

juce::Colour mostDistinctPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    auto best = background;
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
    component.mouseDown (mouseEventAt (component, position, juce::ModifierKeys::leftButtonModifier));
    component.mouseUp (mouseEventAt (component, position, juce::ModifierKeys()));
}

void click (juce::Component& component)
{
    click (component, component.getLocalBounds().getCentre().toFloat());
}

void typeText (juce::Component& component, const juce::String& text)
{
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

    paths.sort (false);
    return paths;
}

juce::File fixture (const juce::String& name)
{
    return juce::File (ZEMBLA_TEST_FIXTURES).getChildFile (name);
}
} // namespace testsupport
