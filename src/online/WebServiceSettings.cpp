/*
 * Keeps the web service's base addresses and the update signing key, and decides which addresses
 * are acceptable. The values live in one shared object, filled from the settings file on first use
 * and guarded by its lock; the getters and setters go through read and write, which take that lock
 * and load first. The same address rule applies to values from the file, to values from the
 * setters and, through WebConnection::isAllowedAddress, to requests. isServiceAddress goes the
 * other way and uses WebConnection to compare origins.
 */
#include "WebServiceSettings.h"

#include "WebConnection.h"
#include "core/SafeXml.h"
#include "core/SharedHeader.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
struct Addresses
{
    juce::CriticalSection lock;
    bool loaded = false;
    juce::String api { WebServiceSettings::defaultApiEndpoint };
    juce::String web { WebServiceSettings::defaultWebHost };
    juce::String updateSigningKey;
};

Addresses& addresses()
{
    // A local static is built on first use, and C++ makes that safe when several threads arrive at
    // once.
    static Addresses shared;
    return shared;
}

juce::String withFinalSlash (const juce::String& address)
{
    // Paths are appended directly to the base, so without the slash "/api" and "news" would run
    // together as "/apinews".
    return address.endsWithChar ('/') ? address : address + "/";
}

/** The authority of an absolute address: the text between "://" and the next
    "/", "?" or "#". */
juce::String authorityOf (const juce::String& address)
{
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto end = rest.indexOfAnyOf ("/?#");
    return end < 0 ? rest : rest.substring (0, end);
}

juce::String hostOf (const juce::String& authority)
{
    // An IPv6 host contains colons, so it ends at the bracket: "[::1]:8080" gives "[::1]". The
    // brackets stay because isLoopbackHost expects them.
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false);

    return authority.upToFirstOccurrenceOf (":", false, false);
}

bool hasValidPort (const juce::String& authority, const juce::String& host)
{
    const auto rest = authority.substring (host.length());

    if (rest.isEmpty())
        return true;

    const auto digits = rest.substring (1);
    // At most five digits are allowed before the number is read, so it cannot overflow. ":8080"
    // passes, while ":", ":0" and ":70000" are refused.
    return rest.startsWithChar (':') && digits.isNotEmpty() && digits.containsOnly ("0123456789")
           && digits.length() <= 5 && digits.getIntValue() > 0 && digits.getIntValue() < 65536;
}

void loadIfNeeded (Addresses& a)
{
    // The caller must hold the lock.
    if (a.loaded)
        return;

    // Set before the file is looked for, so a missing file is not searched for again on each read;
    // only reload tries again.
    a.loaded = true;
    a.api = WebServiceSettings::defaultApiEndpoint;
    a.web = WebServiceSettings::defaultWebHost;
    a.updateSigningKey = {};

    const auto file = WebServiceSettings::getSettingsFile();

    if (! file.existsAsFile())
        return;

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    const auto opened = SafeXml::openPropertiesFile (file, options);
    const auto& settings = *opened;

    // A missing entry becomes "/", which is not an acceptable address, so the default stays in
    // place.
    const auto api = withFinalSlash (settings.getValue ("apiEndpoint").trim());
    const auto web = withFinalSlash (settings.getValue ("webHost").trim());

    if (WebServiceSettings::isAcceptableBaseAddress (api))
        a.api = api;

    if (WebServiceSettings::isAcceptableBaseAddress (web))
        a.web = web;

    // The key is stored unchecked; UpdateSignature::verifyFile refuses one that does not decode to
    // 32 bytes.
    a.updateSigningKey = settings.getValue ("updateSigningKey").trim();
}

juce::String read (juce::String Addresses::*which)
{
    auto& a = addresses();
    const juce::ScopedLock sl (a.lock);
    loadIfNeeded (a);
    // The text is copied while the lock is held, so the caller's value is unaffected by a later
    // write or reload.
    return a.*which;
}

bool write (juce::String Addresses::*which, const juce::String& address)
{
    const auto base = withFinalSlash (address.trim());

    if (! WebServiceSettings::isAcceptableBaseAddress (base))
        return false;

    auto& a = addresses();
    const juce::ScopedLock sl (a.lock);
    // Loading comes first, because a load triggered by a later read would overwrite the new value.
    // The change is made in memory only, and reload discards it.
    loadIfNeeded (a);
    a.*which = base;
    return true;
}
} // namespace

juce::String WebServiceSettings::getApiEndpoint()
{
    return read (&Addresses::api);
}

juce::String WebServiceSettings::getWebHost()
{
    return read (&Addresses::web);
}

juce::String WebServiceSettings::getUpdateSigningKey()
{
    return read (&Addresses::updateSigningKey);
}

bool WebServiceSettings::setApiEndpoint (const juce::String& baseAddress)
{
    return write (&Addresses::api, baseAddress);
}

bool WebServiceSettings::setWebHost (const juce::String& baseAddress)
{
    return write (&Addresses::web, baseAddress);
}

juce::URL WebServiceSettings::apiUrl (const juce::String& path)
{
    return juce::URL (getApiEndpoint() + path);
}

juce::URL WebServiceSettings::webUrl (const juce::String& path)
{
    // The base already ends in a slash, so one leading slash is dropped from the path; apiUrl
    // appends its path as it is.
    return juce::URL (getWebHost() + (path.startsWithChar ('/') ? path.substring (1) : path));
}

bool WebServiceSettings::isServiceAddress (const juce::URL& url)
{
    // Only the origins are compared, so any path on either server is accepted.
    return WebConnection::isAllowedAddress (url)
           && (WebConnection::haveSameOrigin (url, juce::URL (getWebHost()))
               || WebConnection::haveSameOrigin (url, juce::URL (getApiEndpoint())));
}

bool WebServiceSettings::isLoopbackHost (const juce::String& host)
{
    const auto lower = host.toLowerCase();

    if (lower == "localhost" || lower == "[::1]")
        return true;

    juce::StringArray octets;
    octets.addTokens (lower, ".", {});

    // Exactly four parts are required, so a name such as "127.0.0.1.example" is not taken for a
    // loopback address.
    if (octets.size() != 4 || octets[0] != "127")
        return false;

    for (const auto& octet : octets)
        if (octet.isEmpty() || octet.length() > 3 || ! octet.containsOnly ("0123456789") || octet.getIntValue() > 255)
            return false;

    return true;
}

bool WebServiceSettings::isAcceptableBaseAddress (const juce::String& baseAddress)
{
    const auto scheme = baseAddress.upToFirstOccurrenceOf ("://", false, false).toLowerCase();

    // A "?" or "#" in the base would turn the paths appended to it into part of a query or an
    // anchor.
    if (! baseAddress.contains ("://") || baseAddress.containsAnyOf ("?# \t\r\n\\"))
        return false;

    const auto authority = authorityOf (baseAddress);
    const auto host = hostOf (authority);

    // Text before an "@" is a user name and not the host, so it could make an address look as if
    // it led elsewhere.
    if (host.isEmpty() || authority.containsChar ('@') || ! hasValidPort (authority, host))
        return false;

    if (scheme == "https")
        return true;

    return scheme == "http" && isLoopbackHost (host);
}

void WebServiceSettings::reload()
{
    auto& a = addresses();
    const juce::ScopedLock sl (a.lock);
    // The flag is cleared and the values are loaded under one lock, so other threads see the old
    // set or the new one, never a mixture.
    a.loaded = false;
    loadIfNeeded (a);
}

juce::File WebServiceSettings::getSettingsFile()
{
    return settingsFolder.getChildFile ("Web Service.settings");
}
