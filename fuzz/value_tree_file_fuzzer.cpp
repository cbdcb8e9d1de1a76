// The program's binary tree files (user file, settings and MIDI map files):
// any bytes either give a whole tree or are refused, without huge
// allocations or deep recursion.

#include "FuzzSupport.h"
#include "shared/SafeFiles.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto valid = SafeFiles::isValidValueTreeData (data, size);
    const auto tree = SafeFiles::readValueTree (data, size);

    fuzzsupport::check (valid == tree.isValid(), "the check and the reader agree");

    if (tree.isValid())
    {
        // What was read is saved again the way the program saves it; the saved
        // bytes read back and save to the very same bytes.
        juce::MemoryOutputStream first;
        tree.writeToStream (first);
        const auto again = SafeFiles::readValueTree (first.getData(), first.getDataSize());
        fuzzsupport::check (again.isValid(), "a saved tree reads back");

        juce::MemoryOutputStream second;
        again.writeToStream (second);
        fuzzsupport::check (first.getMemoryBlock() == second.getMemoryBlock(), "a saved tree saves to the same bytes");
    }

    return 0;
}
