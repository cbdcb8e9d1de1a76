#pragma once

// Signing installers as the maker would, with a key pair made from fixed
// bytes, and naming its public key in the web service settings.

#include "online/UpdateSignature.h"
#include "online/WebServiceSettings.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>
#include <nettle/eddsa.h>

#include <array>

namespace makersigner
{
/** A key pair made from fixed private bytes, and signing with it. */
struct Signer
{
    explicit Signer (juce::uint8 seed)
    {
        privateKey.fill (seed);
        ed25519_sha512_public_key (publicKey.data(), privateKey.data());
    }

    juce::MemoryBlock sign (const juce::MemoryBlock& data) const
    {
        juce::MemoryBlock signature (UpdateSignature::signatureBytes);
        ed25519_sha512_sign (publicKey.data(), privateKey.data(), data.getSize(), static_cast<const uint8_t*> (data.getData()), static_cast<uint8_t*> (signature.getData()));
        return signature;
    }

    juce::String publicKeyText() const { return juce::Base64::toBase64 (publicKey.data(), publicKey.size()); }

    std::array<uint8_t, 32> privateKey {};
    std::array<uint8_t, 32> publicKey {};
};

/** Writes the key into the web service settings (empty text: no key). */
inline void writeSigningKey (const juce::String& key)
{
    const auto file = WebServiceSettings::getSettingsFile();
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (file, options);
    settings.setValue ("updateSigningKey", key);
    ASSERT_TRUE (settings.save());
    WebServiceSettings::reload();
}
} // namespace makersigner
