/*
 * Checks that value trees are read back from raw bytes exactly or refused as a whole, and that
 * files are replaced completely or not at all. The streams come from JUCE's own writer or are
 * spelled out byte by byte, and a refusal shows as an invalid tree. The two replacement tests use
 * the same file in the sandbox, so each first writes the content it relies on and neither depends
 * on the other having run.
 */
#include "shared/SafeFiles.h"

#include "FilePermissions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Uses the framework's writer, so the reader is held to JUCE's format and not merely to a
// counterpart of its own.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Builds a new tree with equal content on each call, which lets tests compare a file with a fresh
// copy's bytes.
juce::ValueTree richTree()
{
    juce::ValueTree tree ("root");
    tree.setProperty ("int", 42, nullptr);
    // The cast has to come before the shift: 1 << 40 does not fit a 32-bit int, and the value
    // needs the 64-bit type in the stream.
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 8.27, nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")), nullptr);
    tree.setProperty ("empty", juce::String(), nullptr);
    tree.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    // An array within an array makes the reader go down more than one level for a single value.
    tree.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);

    juce::ValueTree child ("child");
    child.setProperty ("name", "inner", nullptr);
    child.appendChild (juce::ValueTree ("grandchild"), nullptr);
    tree.appendChild (child, nullptr);
    tree.appendChild (juce::ValueTree ("second"), nullptr);
    return tree;
}
} // namespace

TEST (SafeFiles, ReadsBackEveryKindOfValue)
{
    const auto tree = richTree();
    const auto bytes = streamOf (tree);

    const auto read = SafeFiles::readValueTree (bytes.getData(), bytes.getSize());
    // Compares by content; == on two trees would ask whether they share the same underlying
    // object.
    EXPECT_TRUE (read.isEquivalentTo (tree));
}

TEST (SafeFiles, EveryTruncationIsRefused)
{
    const auto bytes = streamOf (richTree());

    // Runs from no bytes to one short of the whole; the full length is left out because that is
    // the valid stream.
    for (size_t length = 0; length < bytes.getSize(); ++length)
        EXPECT_FALSE (SafeFiles::readValueTree (bytes.getData(), length).isValid()) << length;
}

TEST (SafeFiles, CountsBeyondTheDataAreRefused)
{
    // Type "t", then a property count of 2^31 - 1, which the framework's own
    // reader would try to walk through.
    const juce::uint8 hugeProperties[] = { 't', 0, 4, 0xff, 0xff, 0xff, 0x7f };
    // The 4 says that four count bytes follow, lowest first: ff ff ff 7f. The data ends there, so
    // not even one property can follow.
    EXPECT_FALSE (SafeFiles::readValueTree (hugeProperties, sizeof (hugeProperties)).isValid());

    // No properties, then a child count it would reserve storage for.
    const juce::uint8 hugeChildren[] = { 't', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    EXPECT_FALSE (SafeFiles::readValueTree (hugeChildren, sizeof (hugeChildren)).isValid());

    // A negative count, and a five-byte integer.
    const juce::uint8 negative[] = { 't', 0, 0x81, 1, 0 };
    // The top bit of the leading byte is the sign and the other seven give the number of bytes, so
    // 0x81, 1 reads as -1.
    EXPECT_FALSE (SafeFiles::readValueTree (negative, sizeof (negative)).isValid());
    const juce::uint8 tooWide[] = { 't', 0, 5, 1, 0, 0, 0, 0, 0 };
    EXPECT_FALSE (SafeFiles::readValueTree (tooWide, sizeof (tooWide)).isValid());

    // Counts are written as a byte count followed by that many bytes.
    const juce::uint8 oneProperty[] = { 't', 0, 1, 1, 'k', 0, 1, 6, 5, 'a', 'b', 'c', 'd', 0, 0 };
    // The valid pattern behind the damaged ones: 1, 1 is one property, "k" its name, 1, 6 a value
    // of six bytes, made of the string marker 5, four letters and a zero. The last 0 means no
    // children.
    EXPECT_EQ (SafeFiles::readValueTree (oneProperty, sizeof (oneProperty))["k"].toString(), "abcd");

    // A string value whose length runs past the end.
    const juce::uint8 longString[] = { 't', 0, 1, 1, 'k', 0, 1, 50, 5, 'a', 0, 0 };
    // The value claims 50 bytes where only four are left.
    EXPECT_FALSE (SafeFiles::readValueTree (longString, sizeof (longString)).isValid());

    // A property without a name, and invalid UTF-8 in the type.
    const juce::uint8 unnamed[] = { 't', 0, 1, 1, 0, 0, 0 };
    EXPECT_FALSE (SafeFiles::readValueTree (unnamed, sizeof (unnamed)).isValid());
    const juce::uint8 badText[] = { 0xc3, 0x28, 0, 0, 0 };
    // 0xc3 opens a two-byte character, but 0x28 is not a continuation byte.
    EXPECT_FALSE (SafeFiles::readValueTree (badText, sizeof (badText)).isValid());
}

TEST (SafeFiles, RandomBytesNeverUpsetTheReader)
{
    // The fixed seed makes each run damage the same bytes, so a failure can be repeated.
    juce::Random random (1234);
    const auto valid = streamOf (richTree());

    for (int round = 0; round < 3000; ++round)
    {
        // A fresh copy per round, or the damage would add up from round to round.
        juce::MemoryBlock bytes (valid);

        // Damage a few bytes of a valid stream, or make up a short one.
        if (round % 2 == 0)
        {
            for (int i = 0; i < 1 + round % 5; ++i)
                bytes[(size_t) random.nextInt ((int) bytes.getSize())] = (char) random.nextInt (256);
        }
        else
        {
            bytes.setSize ((size_t) random.nextInt (64) + 1);
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        }

        // The result is not checked, because a changed byte may still leave a readable tree; the
        // test is that the call returns.
        SafeFiles::readValueTree (bytes.getData(), bytes.getSize());
    }
}

TEST (SafeFiles, AtomicReplacementWritesTheWholeFile)
{
    const auto folder = testsupport::sandboxFolder().getChildFile ("atomic");
    const auto target = folder.getChildFile ("data");

    ASSERT_TRUE (SafeFiles::writeValueTreeFile (target, richTree(), SafeFiles::Access::ownerOnly));
    EXPECT_EQ (permissionsOf (target), 0600);

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, streamOf (richTree()));

    ASSERT_TRUE (SafeFiles::replaceFileAtomically (
        target,
        [] (juce::OutputStream& out)
        { return out.writeString ("second"); },
        SafeFiles::Access::usual));
    // Six letters and the terminating zero. The file is now shorter than the tree it replaced, so
    // no tail of the old content remains.
    EXPECT_EQ (target.getSize(), 7);
    // The target is the only entry, so no temporary file stays behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (SafeFiles, AFailedWriteLeavesTheOldFile)
{
    const auto folder = testsupport::sandboxFolder().getChildFile ("atomic");
    const auto target = folder.getChildFile ("data");
    ASSERT_TRUE (SafeFiles::replaceFileAtomically (
        target,
        [] (juce::OutputStream& out)
        { return out.writeString ("old"); },
        SafeFiles::Access::usual));

    EXPECT_FALSE (SafeFiles::replaceFileAtomically (
        target,
        [] (juce::OutputStream& out)
        {
            // These bytes are written before the callback reports failure. They would make a file
            // of 5 bytes, so the size of 4 below tells old from new.
            out.writeString ("half");
            return false; },
        SafeFiles::Access::usual));

    EXPECT_EQ (target.getSize(), 4); // "old" and its terminating zero
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (SafeFiles, FilesThatHoldNoTree)
{
    const auto folder = testsupport::sandboxFolder().getChildFile ("trees");
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_FALSE (SafeFiles::readValueTreeFile (folder.getChildFile ("missing")).isValid());
    EXPECT_FALSE (SafeFiles::readValueTreeFile (folder).isValid());

    const auto empty = folder.getChildFile ("empty");
    // A file of zero length gives an invalid tree, not a valid one without content.
    ASSERT_TRUE (empty.create().wasOk());
    EXPECT_FALSE (SafeFiles::readValueTreeFile (empty).isValid());

    const auto good = folder.getChildFile ("good");
    ASSERT_TRUE (SafeFiles::writeValueTreeFile (good, richTree(), SafeFiles::Access::usual));
    EXPECT_TRUE (SafeFiles::readValueTreeFile (good).isEquivalentTo (richTree()));
}
