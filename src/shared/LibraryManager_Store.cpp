// The library's share of the store: pack records, bought clips and the
// installation of downloaded packs.

#include "LibraryManager.h"

#include "PackInstaller.h"
#include "PostNotification.h"
#include "core/SharedHeader.h"

// Keeps pack records, clip ownership and pack installation in step with the answers the api
// collects. A change from the api walks those answers, which install a downloaded zip, store pack
// records under a key or mark a clip as owned; a change message then goes to this object's own
// listeners. Lookups read the same trees and ask the api on a miss, so a later answer can fill the
// gap. This key marks audio packs; preset packs are kept under the product named in the request's
// URL.
const juce::String LibraryManager::audioPackKey { "Brivanel" };
const juce::String LibraryManager::packsInstalledText { "New Presets Installed" };
const juce::String LibraryManager::installFailedText { "Install Failed" };

namespace
{
juce::String firstParameter (const juce::URL& url, const juce::String& name)
{
    const auto index = url.getParameterNames().indexOf (name);
    return index < 0 ? juce::String() : url.getParameterValues()[index];
}

juce::ValueTree firstChildWith (const juce::ValueTree& parent, const juce::Identifier& key, const juce::var& value)
{
    // juce::var compares across types, so a stored text "42" matches the int 42. The hasProperty
    // test keeps a void value from matching a child that lacks the key.
    for (const auto& child : parent)
        if (child.hasProperty (key) && child[key] == value)
            return child;

    return {};
}
} // namespace

void LibraryManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (! listeningToApi)
        return;

    if (source == &api && ! handleApiAnswers())
        return;

    sendChangeMessage();
}

bool LibraryManager::handleApiAnswers()
{
    if (api.responses.size() >= purgeAtAnswers)
        api.purgeResponses();

    const API_ResponseList answers (api.responses);

    // The newest first.
    for (int i = answers.size(); --i >= 0;)
    {
        const auto entry = answers.getValueWithDefault (i);

        if (entry.isDownload())
        {
            installDownloadedPack (entry);
        }
        else if (API_Adaptor::isAnswerTo (entry, "pack/get_pack_info/"))
        {
            storePackItem (audioPackKey, entry.tree);
        }
        else if (API_Adaptor::isAnswerTo (entry, "presets/list_packs/"))
        {
            const auto product = firstParameter (entry.url, "product");

            // Without a product there is no key to store under; the walk ends here and false holds
            // back the change message.
            if (product.isEmpty())
                return false;

            for (const auto& pack : entry.tree.getChildWithName ("packs"))
                storePackItem (product, pack);
        }
        else if (API_Adaptor::isAnswerTo (entry, "clips/purchase"))
        {
            if (entry.tree.hasProperty ("clip_id"))
                getClip ((int) entry.tree["clip_id"]).setProperty ("owned", 1, nullptr);
        }
    }

    return true;
}

void LibraryManager::installDownloadedPack (const API_Response& entry)
{
    const auto path = entry.text;

    // juce::File expects an absolute path, so the text is tested before a File is made from it.
    if (! juce::File::isAbsolutePath (path))
        return;

    // Downloads land inside the data folder; anything else is not ours to
    // install or delete.
    const juce::File file (path);

    if (file.getFileExtension() != ".zip" || ! file.existsAsFile() || ! file.isAChildOf (userDataFolder))
        return;

    const auto outcome = PackInstaller::install (file, userDataFolder);
    postNotification (outcome == PackInstaller::Outcome::refused ? installFailedText : packsInstalledText);

    // The zip goes after a refused install too, so the same answer seen again would stop at the
    // existsAsFile test.
    file.deleteFile();
    api.removeResponse (entry);
    api.purgeResponses();
}

//==============================================================================
void LibraryManager::storePackItem (const juce::String& key, juce::ValueTree item)
{
    if (key.isEmpty() || ! item.hasProperty ("id") || ! item.hasProperty ("name"))
        return;

    auto pack = getPack (key);
    auto record = firstChildWith (pack, "id", item["id"]);

    if (! record.isValid())
    {
        // A known name under a new id replaces the old record: with id 7 "Drums" stored, an
        // incoming id 9 "Drums" removes 7 and appends 9.
        if (const auto sameName = firstChildWith (pack, "name", item["name"]); sameName.isValid())
            pack.removeChild (sameName, nullptr);

        record = juce::ValueTree ("pack");
        pack.appendChild (record, nullptr);
    }

    // This also drops properties the item lacks, so anything set only on the stored record is
    // lost; child trees are not copied.
    record.copyPropertiesFrom (item, nullptr);
}

juce::ValueTree LibraryManager::findPackItemByName (const juce::String& key, const juce::String& name)
{
    auto record = firstChildWith (getPack (key), "name", name);

    // The caller gets the invalid tree at once and has to look again after a change message.
    if (! record.isValid())
    {
        if (key == audioPackKey)
            api.getPackInfoByName (name);
        else
            api.getPresetPackByName (key, name);
    }

    return record;
}

juce::ValueTree LibraryManager::findPackItemById (const juce::String& key, int id)
{
    auto record = firstChildWith (getPack (key), "id", id);

    if (! record.isValid())
    {
        if (key == audioPackKey)
            api.getPackInfoById (id);
        else
            api.getPresetPackById (id);
    }

    return record;
}

juce::ValueTree LibraryManager::getClip (int id)
{
    for (const auto& [section, key] : { std::pair { samples, "id" }, { samples, "UID" }, { tracks, "id" }, { tracks, "UID" } })
        if (auto item = firstChildWith (section, key, id); item.isValid())
            return item;

    juce::ValueTree clip ("clip", { { "id", id } });
    // Appended before the request, so a second getClip with this id finds the placeholder and does
    // not ask again.
    samples.appendChild (clip, nullptr);
    api.getAudioInfoById (id, false, false);
    return clip;
}

bool LibraryManager::isClipOwned (int id)
{
    // Asking about an unknown clip adds its placeholder to samples; with no "owned" property yet,
    // it reads as false.
    return (bool) getClip (id).getProperty ("owned", false);
}
