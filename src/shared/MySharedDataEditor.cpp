// The shared object's editor side: the windows its commands open.

#include "MySharedData.h"

#include "editor/PluginListWindow.h"

void MySharedData::openPluginListWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The window deletes itself when it is closed.
    new PluginListWindow();
}
