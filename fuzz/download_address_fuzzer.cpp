// A download address from the web service: its local file is either none or a
// file strictly inside one of the download base folders.

#include "FuzzSupport.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "core/Utf8.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Addresses arrive inside replies, which become text the way the web
    // client reads them.
    const auto text = juce::String::createStringFromData (data, (int) size);

    // Malformed text never becomes an address (the web client refuses such
    // replies), but should it reach downloadFileFor unparsed, it has no
    // target, and nothing of it reaches JUCE's URL functions.
    if (! Utf8::isWellFormed (text))
    {
        fuzzsupport::check (downloadFileFor (juce::URL::createWithoutParsing (text)).isEmpty(), "a malformed address has no target");
        fuzzsupport::check (downloadFileFor (juce::URL ("https://api.pellomar.com/presets/download_preset/")
                                                 .withParameter ("preset_name", text)
                                                 .withParameter ("product_name", "Zembla"))
                                .isEmpty(),
                            "a malformed preset name has no target");
        return 0;
    }

    for (const auto& address : { juce::URL (text), juce::URL ("https://api.pellomar.com/" + text) })
    {
        const auto target = downloadFileFor (address);

        if (target.isEmpty())
            continue;

        fuzzsupport::check (juce::File::isAbsolutePath (target), "a target is an absolute path");

        const juce::File file (target);
        fuzzsupport::check (file.isAChildOf (downloadsFolder) || file.isAChildOf (userPresetsFolder)
                                || file.isAChildOf (sampleBanksFolder),
                            "a target lies inside a download base folder");
        fuzzsupport::check (! target.contains ("/../") && ! target.endsWith ("/.."), "a target has no parent steps");
    }

    return 0;
}
