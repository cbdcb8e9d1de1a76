// The shared object's plug-in hosting kit: the known plug-in list and its
// file, and the two commands with their command manager.

#include "MySharedData.h"

#include "PostNotification.h"
#include "SafeFiles.h"
#include "core/SharedHeader.h"
#include "online/WebBrowser.h"
#include "online/WebServiceSettings.h"

/** The known plug-in list and the command manager, kept apart from the shared
    object because both belong to the message thread while the shared object
    may be made and destroyed on any thread under the holders' lock, where
    waiting for the message thread could deadlock.

    It listens to the list on the shared object's behalf: the shared object
    is wired up on the message thread, and when it goes on another thread it
    first detaches itself (under ownerLock, so a list change being handled on
    the message thread finishes first) and then hands this object to the
    message thread, which unhooks and destroys the list and the command
    manager there. A change message still pending then finds no owner: the
    owner writes a list that differs from the file itself as it goes. */
class MySharedData::PluginHosting final : public juce::ChangeListener
{
public:
    explicit PluginHosting (MySharedData& ownerToUse)
        : owner (&ownerToUse)
    {
    }

    ~PluginHosting() override
    {
        // Message thread, or no message thread left at all.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            list.removeChangeListener (this);

        if (commandManager != nullptr)
            commandManager->setFirstCommandTarget (nullptr);

        commandManager.reset();
    }

    /** Message thread. */
    void startListening() { list.addChangeListener (this); }

    /** Any thread: no callback reaches the owner after this returns. */
    void detach()
    {
        const juce::ScopedLock sl (ownerLock);
        owner = nullptr;
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        const juce::ScopedLock sl (ownerLock);

        if (owner != nullptr)
            owner->changeListenerCallback (source);
    }

    juce::KnownPluginList list;

    /** The list's text as it was last written (at first, that of the empty
        list, which is never written). Message thread while the owner is
        attached; the owner's destructor afterwards. */
    juce::String savedText = textOf (list);

    /** Made and destroyed on the message thread. */
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;

    /** The list's XML in the framework's default text form. */
    static juce::String textOf (const juce::KnownPluginList& knownPlugins)
    {
        const auto xml = knownPlugins.createXml();
        return xml != nullptr ? xml->toString() : juce::String();
    }

private:
    juce::CriticalSection ownerLock;
    MySharedData* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHosting)
};

//==============================================================================
std::shared_ptr<MySharedData::PluginHosting> MySharedData::createPluginHosting (MySharedData& owner)
{
    auto hosting = std::make_shared<PluginHosting> (owner);

    // Listeners are added on the message thread only. From another thread the
    // wiring is posted: the posted call keeps the kit alive, so it is safe
    // even when the shared object has gone by the time it runs.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        hosting->startListening();
    else
        juce::MessageManager::callAsync ([hosting]
                                         { hosting->startListening(); });

    return hosting;
}

juce::KnownPluginList& MySharedData::listOf (PluginHosting& hosting)
{
    return hosting.list;
}

void MySharedData::releasePluginHosting()
{
    pluginHosting->detach();

    // A change whose message has not arrived yet would be lost with the list.
    if (PluginHosting::textOf (knownPluginList) != pluginHosting->savedText)
        saveKnownPluginList();

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
    {
        pluginHosting.reset();
        return;
    }

    // The manager's first target goes now. Only the message thread reads it,
    // while a command is being invoked, which nothing in the program does.
    if (pluginHosting->commandManager != nullptr)
        pluginHosting->commandManager->setFirstCommandTarget (nullptr);

    // The posted call holds the last reference, so the kit is destroyed on
    // the message thread (or here, should the message thread be gone).
    juce::MessageManager::callAsync ([hosting = std::move (pluginHosting)]
                                     { juce::ignoreUnused (hosting); });
}

//==============================================================================
juce::File MySharedData::getKnownPluginListFile()
{
    return userDataFolder.getChildFile ("plugins_nonNative.xml");
}

bool MySharedData::saveKnownPluginList()
{
    const auto text = PluginHosting::textOf (knownPluginList);

    if (text.isEmpty())
        return false;

    const auto written = SafeFiles::replaceFileAtomically (
        getKnownPluginListFile(),
        [&text] (juce::OutputStream& out)
        { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
        SafeFiles::Access::usual);

    if (written)
        pluginHosting->savedText = text;

    return written;
}

void MySharedData::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &knownPluginList)
        saveKnownPluginList();
}

juce::ApplicationCommandManager& MySharedData::getCommandManager()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& manager = pluginHosting->commandManager;

    if (manager == nullptr)
    {
        manager = std::make_unique<juce::ApplicationCommandManager>();
        manager->registerAllCommandsForTarget (this);
        manager->setFirstCommandTarget (this);
    }

    return *manager;
}

//==============================================================================
juce::ApplicationCommandTarget* MySharedData::getNextCommandTarget()
{
    return nullptr;
}

void MySharedData::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (managePluginsCommand);
    commands.add (downloadPluginsCommand);
}

void MySharedData::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    switch (commandID)
    {
        case managePluginsCommand:
            result.setInfo ("Manage Plugins", "Manage the plugin list", "General", 0);
            break;

        case downloadPluginsCommand:
            result.setInfo ("Download Plugins", {}, "General", 0);
            break;

        default:
            break;
    }
}

bool MySharedData::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case managePluginsCommand:
            openPluginListWindow();
            return true;

        case downloadPluginsCommand:
            // The maker's product pages, on the configured web host.
            if (! WebBrowser::open (WebServiceSettings::webUrl ("products/")))
                postNotification ("Could not open the web browser");

            return true;

        default:
            return false;
    }
}
