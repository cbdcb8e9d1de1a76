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

    /** The signature the maker publishes beside an installer: over its file
        name, a line feed, the version text as the product list gives it, a
        line feed and the installer's bytes. Written out here rather than
        taken from the program, so that a change of the format shows. */
    juce::MemoryBlock signInstaller (const juce::String& fileName, const juce::String& version, const juce::MemoryBlock& bytes) const
    {
        juce::MemoryBlock message;
        message.append (fileName.toRawUTF8(), fileName.getNumBytesAsUTF8());
        message.append ("\n", 1);
        message.append (version.toRawUTF8(), version.getNumBytesAsUTF8());
        message.append ("\n", 1);
        message.append (bytes.getData(), bytes.getSize());
        return sign (message);
    }

    /** Signs the installer file for that version and writes the signature
        beside it. */
    void signInstallerFile (const juce::File& installer, const juce::String& version) const
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (installer.loadFileAsData (bytes));
        const auto signature = signInstaller (installer.getFileName(), version, bytes);
        ASSERT_TRUE (UpdateSignature::signatureFileFor (installer).replaceWithData (signature.getData(), signature.getSize()));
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
