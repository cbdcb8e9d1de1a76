/*
 * Decides whether a downloaded installer counts as signed, by checking a detached Ed25519
 * signature with the nettle library. checkedPrivateCopy copies the installer and its signature
 * into a fresh folder, then passes the copy down through isSignedByMaker and verifyFile, which
 * gather the key, the signature and the signed message for verify. A step that fails hands back an
 * empty block, an empty file or false, and its caller turns that into a refusal. No state is kept
 * between calls.
 */
#include "UpdateSignature.h"

#include "WebServiceSettings.h"

#include <nettle/eddsa.h>

#include <cstdlib>
#include <string>

namespace
{
/** Base64 text decoded; empty when it is not base64. */
juce::MemoryBlock fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream bytes;

    // Bytes decoded before a bad character are dropped with the stream, so callers get all of the
    // data or none of it.
    if (! juce::Base64::convertFromBase64 (bytes, text.trim()))
        return {};

    return bytes.getMemoryBlock();
}

/** A signature file: the raw bytes, or base64 text of them. */
juce::MemoryBlock readSignature (const juce::File& file)
{
    // The size is tested before loading, so an oversized file is never read into memory.
    if (! file.existsAsFile() || file.getSize() > UpdateSignature::maxSignatureFileBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    // The length alone tells the two forms apart: 64 raw bytes take 88 characters in base64, so
    // base64 text of a signature cannot be mistaken for a raw one.
    if (bytes.getSize() == UpdateSignature::signatureBytes)
        return bytes;

    return fromBase64 (bytes.toString());
}

/** Copies at most limit bytes; false when the source holds more, or
    anything failed. */
bool copyAtMost (const juce::File& from, const juce::File& to, juce::int64 limit)
{
    juce::FileInputStream in (from);
    juce::FileOutputStream out (to);

    if (! in.openedOk() || ! out.openedOk())
        return false;

    // Asking for one byte more than the limit reveals a source that is too long: with a limit of
    // 4096, a file of 5000 bytes stops at 4097 and is refused, while one of exactly 4096 passes.
    const auto copied = out.writeFromInputStream (in, limit + 1);
    // Buffered bytes are written out before the status is read, so that a full disk shows up in
    // it.
    out.flush();
    return copied <= limit && in.isExhausted() && ! out.getStatus().failed();
}

/** A new folder in the system's temporary folder that only this user can
    enter; an empty file when none could be made. */
juce::File makePrivateFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("zembla-installer-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    // mkdtemp replaces the X characters in place, so the pattern must be a writable string, and it
    // holds the folder's real name afterwards.
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (juce::String (pattern));
}
} // namespace

juce::File UpdateSignature::signatureFileFor (const juce::File& installer)
{
    return installer.getSiblingFile (installer.getFileName() + ".sig");
}

juce::URL UpdateSignature::signatureUrlFor (const juce::URL& installerAddress)
{
    return juce::URL (installerAddress.toString (false) + ".sig");
}

juce::MemoryBlock UpdateSignature::signedMessage (const juce::String& fileName, const juce::String& version, const juce::MemoryBlock& installerBytes)
{
    // A line break inside either text would let one message read as another.
    const auto fits = [] (const juce::String& text)
    { return text.isNotEmpty() && ! text.containsAnyOf ("\r\n"); };

    if (! fits (fileName) || ! fits (version))
        return {};

    juce::MemoryOutputStream message;
    message << fileName << "\n"
            << version << "\n";
    message.write (installerBytes.getData(), installerBytes.getSize());
    return message.getMemoryBlock();
}

bool UpdateSignature::verify (const juce::MemoryBlock& message, const juce::MemoryBlock& signature, const juce::MemoryBlock& publicKey)
{
    // nettle takes no lengths for the key and the signature and reads 32 and 64 bytes regardless,
    // so shorter blocks must be stopped here.
    if (signature.getSize() != signatureBytes || publicKey.getSize() != publicKeyBytes)
        return false;

    return ed25519_sha512_verify (static_cast<const uint8_t*> (publicKey.getData()),
                                  message.getSize(),
                                  static_cast<const uint8_t*> (message.getData()),
                                  static_cast<const uint8_t*> (signature.getData()))
           != 0;
}

bool UpdateSignature::verifyFile (const juce::File& installer, const juce::String& version, const juce::String& publicKeyBase64)
{
    const auto key = fromBase64 (publicKeyBase64);

    // The cheap tests come first, so that up to 1 GiB of installer is loaded only when the key has
    // the right length.
    if (key.getSize() != publicKeyBytes || ! installer.existsAsFile() || installer.getSize() > maxInstallerBytes)
        return false;

    const auto signature = readSignature (signatureFileFor (installer));
    juce::MemoryBlock bytes;

    if (signature.getSize() != signatureBytes || ! installer.loadFileAsData (bytes))
        return false;

    // The name comes from the file on disk, so a renamed installer no longer matches its
    // signature.
    const auto message = signedMessage (installer.getFileName(), version, bytes);
    return message.getSize() > 0 && verify (message, signature, key);
}

bool UpdateSignature::isSignedByMaker (const juce::File& installer, const juce::String& version)
{
    return verifyFile (installer, version, WebServiceSettings::getUpdateSigningKey());
}

juce::File UpdateSignature::checkedPrivateCopy (const juce::File& installer, const juce::String& version)
{
    if (! installer.existsAsFile())
        return {};

    const auto folder = makePrivateFolder();

    if (folder == juce::File())
        return {};

    // The copy keeps the installer's file name because that name is part of the signed message.
    const auto copy = folder.getChildFile (installer.getFileName());
    const auto copied = copyAtMost (installer, copy, maxInstallerBytes)
                        && copyAtMost (signatureFileFor (installer), signatureFileFor (copy), maxSignatureFileBytes);

    // The copy is checked, not the source, so a change to the source after copying has no effect
    // on the result.
    if (copied && isSignedByMaker (copy, version))
        return copy;

    folder.deleteRecursively();
    return {};
}
