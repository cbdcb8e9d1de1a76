// A download address from the web service: its local file is either none or a
// file strictly inside one of the download base folders.

#include "FuzzSupport.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "core/Utf8.h"
#include "online/WebConnection.h"

namespace
{
void checkTarget (const juce::URL& address)
{
    const auto target = downloadFileFor (address);

    if (target.isEmpty())
        return;

    fuzzsupport::check (juce::File::isAbsolutePath (target), "a target is an absolute path");

    const juce::File file (target);
    fuzzsupport::check (file.isAChildOf (downloadsFolder) || file.isAChildOf (userPresetsFolder) || file.isAChildOf (sampleBanksFolder),
                        "a target lies inside a download base folder");
    fuzzsupport::check (! target.contains ("/../") && ! target.endsWith ("/.."), "a target has no parent steps");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Addresses arrive inside replies, which become text the way the web
    // client reads them: bytes that are not UTF-8 are refused whole and never
    // become text.
    const auto text = WebConnection::textFromBytes (data, size);

    if (! text.has_value())
        return 0;

    // A link in a reply becomes an address the way the program makes one;
    // text whose escapes decode to malformed UTF-8 gives no address.
    for (const auto& link : { *text, "https://api.pellomar.com/" + *text })
    {
        const auto address = Utf8::addressFrom (link);
        fuzzsupport::check (Utf8::escapesAreWellFormed (link) || address.isEmpty(), "a malformed link gives no address");
        checkTarget (address);
    }

    // A preset name taken from a reply, which the address carries unescaped.
    checkTarget (juce::URL ("https://api.pellomar.com/presets/download_preset/")
                     .withParameter ("preset_name", *text)
                     .withParameter ("product_name", "Zembla"));

    return 0;
}
