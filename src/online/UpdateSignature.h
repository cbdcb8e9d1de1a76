#pragma once

#include <juce_core/juce_core.h>

/*  Whether a downloaded installer is the maker's: a detached Ed25519
    signature, fetched from the installer's address followed by ".sig" and
    kept beside it with the same name followed by ".sig", checked against the
    maker's public key from the web service settings. The signature file holds
    the 64 signature bytes, raw or in base64. Without a key, or with a key or
    signature of the wrong form, nothing checks. */
namespace UpdateSignature
{
constexpr size_t publicKeyBytes = 32;
constexpr size_t signatureBytes = 64;

/** The largest installer that is checked (the whole file is read). */
constexpr juce::int64 maxInstallerBytes = (juce::int64) 1 << 30;

/** The signature's file beside an installer. */
juce::File signatureFileFor (const juce::File& installer);

/** The signature's address beside an installer's address. */
juce::URL signatureUrlFor (const juce::URL& installerAddress);

/** True when the signature over the bytes checks with the key. */
bool verify (const juce::MemoryBlock& data, const juce::MemoryBlock& signature, const juce::MemoryBlock& publicKey);

/** True when the installer and the signature file beside it exist and the
    signature checks with the key in base64 text. */
bool verifyFile (const juce::File& installer, const juce::String& publicKeyBase64);

/** verifyFile with the key of the web service settings. */
bool isSignedByMaker (const juce::File& installer);
} // namespace UpdateSignature
