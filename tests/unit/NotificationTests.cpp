#include "editor/DisplayWindow.h"
#include "shared/PostNotification.h"

#include "AllocationCounter.h"
#include "NotificationWindows.h"
#include "StateTestProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using notificationwindows::shownTexts;

bool isShown (const juce::String& text)
{
    return shownTexts().contains (text);
}

/** Generous: windows need the X server, which a loaded machine makes slow. */
constexpr int patience = 30000;

class PostingThread : public juce::Thread
{
public:
    PostingThread (juce::String textToPost, bool askToExitFirst)
        : juce::Thread ("poster")
        , text (std::move (textToPost))
        , exitFirst (askToExitFirst)
    {
    }

    void run() override
    {
        if (exitFirst)
            signalThreadShouldExit();

        postNotification (text);
    }

private:
    juce::String text;
    bool exitFirst;
};
} // namespace

TEST (DisplayWindow, SizeFollowsTheNumberOfCharacters)
{
    EXPECT_EQ (DisplayWindow::getSizeFor ("0123456789"), juce::Rectangle<int> (0, 0, 230, 60));
    EXPECT_EQ (DisplayWindow::getSizeFor (""), juce::Rectangle<int> (0, 0, 80, 60));
    // "café" is five bytes of UTF-8 but four characters.
    EXPECT_EQ (DisplayWindow::getSizeFor (juce::CharPointer_UTF8 ("caf\xc3\xa9")), juce::Rectangle<int> (0, 0, 140, 60));
}

TEST (DisplayWindow, AppearsCentredThenShrinksFadesAndGoes)
{
    postNotification ("Network Error");

    ASSERT_TRUE (testsupport::pumpUntil ([]
                                         { return isShown ("Network Error"); },
                                         patience));

    DisplayWindow* window = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
            window = w;
    ASSERT_NE (window, nullptr);

    // Centred on the primary display (the test display is 1280 x 1024).
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto size = DisplayWindow::getSizeFor ("Network Error");
    EXPECT_NEAR (window->getBounds().getCentreX(), area.getCentreX(), size.getWidth() / 4 + 1);
    bool clicks = true, childClicks = true;
    window->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    EXPECT_TRUE (testsupport::pumpUntil ([]
                                         { return ! isShown ("Network Error"); },
                                         patience));
}

TEST (DisplayWindow, PostedFromAWorkerThreadItShowsOnTheMessageThread)
{
    PostingThread poster ("Purchase Failed!", false);
    poster.startThread();
    ASSERT_TRUE (poster.waitForThreadToExit (5000));

    EXPECT_TRUE (testsupport::pumpUntil ([]
                                         { return isShown ("Purchase Failed!"); },
                                         patience));
}

TEST (DisplayWindow, AThreadToldToExitPostsNothing)
{
    PostingThread poster ("dropped", true);
    poster.startThread();
    ASSERT_TRUE (poster.waitForThreadToExit (5000));

    // Anything the thread had handed over would be delivered before this
    // window reaches the desktop.
    postNotification ("control");
    ASSERT_TRUE (testsupport::pumpUntil ([]
                                         { return isShown ("control"); },
                                         patience));
    EXPECT_FALSE (isShown ("dropped"));
}

TEST (DisplayWindow, PostingFromManyThreadsNeverBlocksThem)
{
    std::vector<std::unique_ptr<PostingThread>> posters;

    for (int i = 0; i < 8; ++i)
    {
        posters.push_back (std::make_unique<PostingThread> ("message " + juce::String (i), false));
        posters.back()->startThread();
    }

    // The message thread is not pumping: a poster that waited for it would hang here.
    for (auto& p : posters)
        EXPECT_TRUE (p->waitForThreadToExit (5000));

    // Each window lives about two seconds; note every one seen. Windows
    // that earlier tests of the same process posted may still be fading.
    juce::StringArray seen;
    EXPECT_TRUE (testsupport::pumpUntil ([&seen]
                                         {
                                             seen.mergeArray (shownTexts());

                                             for (int i = 0; i < 8; ++i)
                                                 if (! seen.contains ("message " + juce::String (i)))
                                                     return false;

                                             return true; },
                                         patience));
}

TEST (DisplayWindow, FromAnotherThreadItNeitherAllocatesNorLocksWhileAProcessorLives)
{
    StateTestEffect effect; // every processor keeps the hand-over ready
    const juce::String text ("Audio Thread Notice");
    std::size_t allocations = 1, locks = 1;

    std::thread audioThread ([&]
                             {
        // JUCE records a thread the first time it is asked about it.
        juce::ignoreUnused (juce::Thread::getCurrentThread());
        const ScopedAllocationCounter counter;
        postNotification (text);
        allocations = counter.getCount();
        locks = counter.getLockCount(); });
    audioThread.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return isShown (text); },
                                         patience));
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! isShown (text); },
                                         patience));
}
