#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
/** A file of the project's test fixtures (tests/fixtures): small inputs kept
    as the bytes that once broke the program. Read them; never write them. */
juce::File fixture (const juce::String& name);
} // namespace testsupport
