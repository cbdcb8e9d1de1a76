#include "UpdateSignature.h"

#include "WebServiceSettings.h"

#include <nettle/eddsa.h>

namespace
{
/** Base64 text decoded; empty when it is not base64. */
juce::MemoryBlock fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream bytes;

    if (! juce::Base64::convertFromBase64 (bytes, text.trim()))
        return {};

    return bytes.getMemoryBlock();
}

/** A signature file: the raw bytes, or base64 text of them. */
juce::MemoryBlock readSignature (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > 4096)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    if (bytes.getSize() == UpdateSignature::signatureBytes)
        return bytes;

    return fromBase64 (bytes.toString());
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

bool UpdateSignature::verify (const juce::MemoryBlock& data, const juce::MemoryBlock& signature, const juce::MemoryBlock& publicKey)
{
    if (signature.getSize() != signatureBytes || publicKey.getSize() != publicKeyBytes)
        return false;

    return ed25519_sha512_verify (static_cast<const uint8_t*> (publicKey.getData()),
                                  data.getSize(),
                                  static_cast<const uint8_t*> (data.getData()),
                                  static_cast<const uint8_t*> (signature.getData()))
           != 0;
}

bool UpdateSignature::verifyFile (const juce::File& installer, const juce::String& publicKeyBase64)
{
    const auto key = fromBase64 (publicKeyBase64);

    if (key.getSize() != publicKeyBytes || ! installer.existsAsFile() || installer.getSize() > maxInstallerBytes)
        return false;

    const auto signature = readSignature (signatureFileFor (installer));
    juce::MemoryBlock data;

    return signature.getSize() == signatureBytes && installer.loadFileAsData (data) && verify (data, signature, key);
}

bool UpdateSignature::isSignedByMaker (const juce::File& installer)
{
    return verifyFile (installer, WebServiceSettings::getUpdateSigningKey());
}
