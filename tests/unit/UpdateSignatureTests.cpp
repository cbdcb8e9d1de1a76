// The check of a downloaded installer's detached Ed25519 signature.

#include "online/UpdateSignature.h"
#include "online/WebServiceSettings.h"

#include "MakerSigner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
using makersigner::Signer;
using makersigner::writeSigningKey;

// Two hex digits make one byte, so the 64-digit keys below become 32 bytes and the 128-digit
// signatures 64.
juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (hex);
    return bytes;
}

// This writes standard base64. MemoryBlock's own toBase64Encoding() uses a different, JUCE-only
// form with the size in front.
juce::String base64Of (const juce::MemoryBlock& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// Only the installer is replaced. A .sig file beside it stays as it is, so each test here uses a
// file name of its own, and the "no signature yet" step needs a name that nobody has signed on
// disk before.
juce::File writeInstaller (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = testsupport::sandboxFolder().getChildFile ("installers").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
} // namespace

TEST (UpdateSignature, ChecksTheStandardEd25519TestVectors)
{
    // RFC 8032, section 7.1, tests 1 and 2.
    const auto key1 = fromHex ("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const auto signature1 = fromHex ("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    const auto key2 = fromHex ("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const auto message2 = fromHex ("72");
    const auto signature2 = fromHex ("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

    // The first vector signs the empty message, so an empty block has to be checked like any other
    // and not refused as missing input.
    EXPECT_TRUE (UpdateSignature::verify ({}, signature1, key1));
    EXPECT_TRUE (UpdateSignature::verify (message2, signature2, key2));

    // This line keeps the first signature and its key and changes just the message. The next keeps
    // the second message and signature and changes just the key.
    EXPECT_FALSE (UpdateSignature::verify (message2, signature1, key1)) << "another message";
    EXPECT_FALSE (UpdateSignature::verify (message2, signature2, key1)) << "another key";

    auto flipped = signature2;
    // A single bit is enough: byte 10 goes from 0x82 to 0x83. The block is a copy, so signature2
    // stays intact for the size checks below.
    static_cast<juce::uint8*> (flipped.getData())[10] ^= 1;
    EXPECT_FALSE (UpdateSignature::verify (message2, flipped, key2));

    // Wrong sizes never check.
    EXPECT_FALSE (UpdateSignature::verify (message2, {}, key2));
    EXPECT_FALSE (UpdateSignature::verify (message2, signature2, {}));
    // The first 64 of these 65 bytes are a good signature, so a check that read 64 bytes and
    // ignored the rest would wrongly pass.
    juce::MemoryBlock longer (signature2);
    longer.append ("x", 1);
    EXPECT_FALSE (UpdateSignature::verify (message2, longer, key2));
}

TEST (UpdateSignature, AnInstallerChecksOnlyWithItsOwnSignatureBesideItAndTheMakersKey)
{
    // The refusals further down mean something only if the two signers hold different keys, hence
    // the different numbers.
    const Signer maker (7);
    const Signer stranger (9);
    // 18 counts the characters without the terminating null, which is therefore not part of the
    // signed bytes.
    const juce::MemoryBlock bytes ("MZ installer bytes", 18);

    const auto installer = writeInstaller ("ZM_Zembla.exe", bytes);
    const auto signatureFile = UpdateSignature::signatureFileFor (installer);
    EXPECT_EQ (signatureFile.getFileName(), "ZM_Zembla.exe.sig");
    EXPECT_EQ (signatureFile.getParentDirectory(), installer.getParentDirectory());
    // The name holds a space on purpose. Both sides go through juce::URL, so the comparison
    // doesn't depend on how the space is written.
    EXPECT_EQ (UpdateSignature::signatureUrlFor (juce::URL ("https://www.pellomar.com/files/ZM Zembla.exe")).toString (false),
               juce::URL ("https://www.pellomar.com/files/ZM Zembla.exe.sig").toString (false));

    // No signature yet.
    EXPECT_FALSE (UpdateSignature::verifyFile (installer, "9.0", maker.publicKeyText()));

    // Raw bytes or base64 text.
    const auto signature = maker.signInstaller ("ZM_Zembla.exe", "9.0", bytes);
    signatureFile.replaceWithData (signature.getData(), signature.getSize());
    EXPECT_TRUE (UpdateSignature::verifyFile (installer, "9.0", maker.publicKeyText()));
    // The line feed stands for what text tools leave at the end of a file; it must not spoil the
    // decoding.
    signatureFile.replaceWithText (base64Of (signature) + "\n");
    EXPECT_TRUE (UpdateSignature::verifyFile (installer, "9.0", maker.publicKeyText()));

    // Another key, a key of the wrong form, no key.
    EXPECT_FALSE (UpdateSignature::verifyFile (installer, "9.0", stranger.publicKeyText()));
    EXPECT_FALSE (UpdateSignature::verifyFile (installer, "9.0", "not base64 at all!"));
    // This is proper base64, but it decodes to 5 bytes where an Ed25519 public key has 32, so the
    // length has to be checked after decoding.
    EXPECT_FALSE (UpdateSignature::verifyFile (installer, "9.0", base64Of (juce::MemoryBlock ("short", 5))));
    EXPECT_FALSE (UpdateSignature::verifyFile (installer, "9.0", {}));

    // A stranger's signature, and an installer changed after signing.
    const auto foreign = stranger.signInstaller ("ZM_Zembla.exe", "9.0", bytes);
    // The stranger signed the same name, version and bytes, so the key is the one thing that
    // differs from the accepted case.
    signatureFile.replaceWithData (foreign.getData(), foreign.getSize());
    EXPECT_FALSE (UpdateSignature::verifyFile (installer, "9.0", maker.publicKeyText()));
    // The maker's good signature goes back first. The refusal after the next line can then come
    // only from the added byte, which makes the installer 19 bytes long instead of 18.
    signatureFile.replaceWithData (signature.getData(), signature.getSize());
    installer.appendText ("!");
    EXPECT_FALSE (UpdateSignature::verifyFile (installer, "9.0", maker.publicKeyText()));

    // A folder is no installer.
    EXPECT_FALSE (UpdateSignature::verifyFile (installer.getParentDirectory(), "9.0", maker.publicKeyText()));
}

// The signature covers a message built from the file name, the version and the bytes, not the
// bytes alone. Each row puts a differently made signature beside one unchanged installer, which is
// then checked as "Tool.exe", version "2.5".
TEST (UpdateSignature, ASignatureHoldsOnlyForTheNameAndVersionItWasMadeFor)
{
    const Signer maker (7);
    const juce::MemoryBlock bytes ("MZ installer bytes", 18);
    const auto installer = writeInstaller ("Tool.exe", bytes);
    const auto key = maker.publicKeyText();

    struct Row
    {
        const char* what;
        juce::MemoryBlock signature;
        bool checks;
    };

    // Versions count as text: "2.50" is refused for "2.5" although the numbers are equal. The last
    // row shows that a signature over the bare file, without name and version, is no substitute.
    const Row rows[] = {
        { "this name and version", maker.signInstaller ("Tool.exe", "2.5", bytes), true },
        { "another version", maker.signInstaller ("Tool.exe", "2.4", bytes), false },
        { "the same version written otherwise", maker.signInstaller ("Tool.exe", "2.50", bytes), false },
        { "another file name", maker.signInstaller ("Other.exe", "2.5", bytes), false },
        { "the bytes alone", maker.sign (bytes), false },
    };

    for (const auto& row : rows)
    {
        // The same .sig file is overwritten for each row, so no earlier signature can let a later
        // row pass.
        UpdateSignature::signatureFileFor (installer).replaceWithData (row.signature.getData(), row.signature.getSize());
        EXPECT_EQ (UpdateSignature::verifyFile (installer, "2.5", key), row.checks) << row.what;
    }

    // A name or version that could run into the next line never checks.
    EXPECT_EQ (UpdateSignature::signedMessage ("Tool.exe", "2.5", bytes).getSize(), 9u + 4u + bytes.getSize());
    // A good message here has 31 bytes: "Tool.exe" and a line end make 9, "2.5" and a line end 4,
    // the installer 18. An empty block is the refusal. If a line feed were let through, version
    // "2.5\nx" would read the same as version "2.5" with file bytes that start with "x\n".
    EXPECT_EQ (UpdateSignature::signedMessage ("Tool.exe", "2.5\nx", bytes).getSize(), 0u);
    EXPECT_EQ (UpdateSignature::signedMessage ("Tool\r.exe", "2.5", bytes).getSize(), 0u);
    EXPECT_EQ (UpdateSignature::signedMessage ("Tool.exe", "", bytes).getSize(), 0u);
    EXPECT_FALSE (UpdateSignature::verifyFile (installer, {}, key));
}

TEST (UpdateSignature, TheMakersKeyComesFromTheWebServiceSettings)
{
    const Signer maker (3);
    const juce::MemoryBlock bytes ("installer", 9);
    const auto installer = writeInstaller ("Other.exe", bytes);
    // The signature is in place before the key is touched, so the two outcomes below differ only
    // by the key in the settings.
    maker.signInstallerFile (installer, "1.0");

    // The key must be absent at the start, whatever an earlier test wrote; reload() then makes the
    // settings follow the deleted file.
    WebServiceSettings::getSettingsFile().deleteFile();
    WebServiceSettings::reload();
    EXPECT_TRUE (WebServiceSettings::getUpdateSigningKey().isEmpty());
    EXPECT_FALSE (UpdateSignature::isSignedByMaker (installer, "1.0")) << "without a key nothing checks";

    // The spaces around the key test that it is trimmed when read, as a hand-edited settings file
    // may contain them.
    writeSigningKey (" " + maker.publicKeyText() + " ");
    EXPECT_EQ (WebServiceSettings::getUpdateSigningKey(), maker.publicKeyText());
    EXPECT_TRUE (UpdateSignature::isSignedByMaker (installer, "1.0"));

    // The settings outlive this test, so the key is removed again and later tests start without
    // one.
    WebServiceSettings::getSettingsFile().deleteFile();
    WebServiceSettings::reload();
}
