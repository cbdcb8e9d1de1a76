#pragma once

#include <juce_core/juce_core.h>

/*  Whether a downloaded installer is the maker's, for the version offered: a
    detached Ed25519 signature, fetched from the installer's address followed
    by ".sig" and kept beside it with the same name followed by ".sig",
    checked against the maker's public key from the web service settings. The
    signature file holds the 64 signature bytes, raw or in base64.

    The maker signs the installer's file name, its version and its bytes
    together (signedMessage): a signature over the bytes alone would let a
    service offer an older, validly signed installer as the latest one, or one
    product's installer under another's name. Without a key, or with a key or
    signature of the wrong form, nothing checks. */
namespace UpdateSignature
{
constexpr size_t publicKeyBytes = 32;
constexpr size_t signatureBytes = 64;

/** The largest installer that is checked (the whole file is read). */
constexpr juce::int64 maxInstallerBytes = (juce::int64) 1 << 30;

/** The largest signature file read (base64 text with blanks around it). */
constexpr juce::int64 maxSignatureFileBytes = 4096;

/** The signature's file beside an installer. */
juce::File signatureFileFor (const juce::File& installer);

/** The signature's address beside an installer's address. */
juce::URL signatureUrlFor (const juce::URL& installerAddress);

/** What the maker signs: the installer's file name in UTF-8, a line feed,
    the version text exactly as the product list gives it, a line feed, then
    the installer's bytes. Empty (nothing can check) when the name or the
    version is empty or holds a line break. */
juce::MemoryBlock signedMessage (const juce::String& fileName, const juce::String& version, const juce::MemoryBlock& installerBytes);

/** True when the signature over the message checks with the key. */
bool verify (const juce::MemoryBlock& message, const juce::MemoryBlock& signature, const juce::MemoryBlock& publicKey);

/** True when the installer and the signature file beside it exist and the
    signature of the installer's name, that version and its bytes checks with
    the key in base64 text. */
bool verifyFile (const juce::File& installer, const juce::String& version, const juce::String& publicKeyBase64);

/** verifyFile with the key of the web service settings. */
bool isSignedByMaker (const juce::File& installer, const juce::String& version);

/** The installer to start: a copy of it and of its signature, of the same
    names, in a new folder of the system's temporary folder that only this
    user can enter, returned when the copy is signed by the maker for that
    version; otherwise the folder is removed and an empty file returned.
    Downloads write into the updates folder, never into that folder, so the
    file checked is the file that is then opened. */
juce::File checkedPrivateCopy (const juce::File& installer, const juce::String& version);
} // namespace UpdateSignature
