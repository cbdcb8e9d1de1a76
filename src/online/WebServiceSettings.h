#pragma once

#include <juce_core/juce_core.h>

/*  Where the web client sends its requests: the API endpoint (a base address
    ending in "/", to which request paths such as "presets/get_preset/" are
    appended) and the maker's web host (update checks, product pages and
    installers).

    Both come from the settings file "Web Service.settings" in the settings
    folder (an XML properties file with the keys "apiEndpoint", "webHost" and
    "updateSigningKey"),
    read on first use; missing or refused values keep the defaults. A base
    address must use https; plain http is accepted only for loopback hosts
    (127.0.0.0/8, localhost, [::1]), which is what a local stand-in service
    uses. Any thread may read the addresses; they are guarded by one lock. */
class WebServiceSettings
{
public:
    static constexpr const char* defaultApiEndpoint = "https://api.pellomar.com/";
    static constexpr const char* defaultWebHost = "https://www.pellomar.com/";

    static juce::String getApiEndpoint();
    static juce::String getWebHost();

    /** The maker's public key for installers ("updateSigningKey": the 32
        bytes of an Ed25519 key in base64); empty when the file names none.
        Without it no downloaded installer is ever started. */
    static juce::String getUpdateSigningKey();

    /** Replaces the address for this process; false, leaving it unchanged, when
        the address is not acceptable. A missing final "/" is added. */
    static bool setApiEndpoint (const juce::String& baseAddress);
    static bool setWebHost (const juce::String& baseAddress);

    /** The API endpoint followed by a request path. */
    static juce::URL apiUrl (const juce::String& path);
    /** The web host followed by a path (a leading "/" is dropped). */
    static juce::URL webUrl (const juce::String& path);

    /** Whether a file may be fetched from the address as the maker's: one
        the web client may open (https, or http on loopback) on the origin of
        the web host or of the API endpoint. */
    static bool isServiceAddress (const juce::URL& url);

    /** https with a host name, or http with a loopback host; no user
        information in the address, no query and no anchor. */
    static bool isAcceptableBaseAddress (const juce::String& baseAddress);
    static bool isLoopbackHost (const juce::String& host);

    /** Reads the settings file again (values it lacks go back to the
        defaults). */
    static void reload();

    static juce::File getSettingsFile();
};
