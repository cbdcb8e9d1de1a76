#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** The permission bits of a file (such as 0600). */
inline int permissionsOf (const juce::File& file)
{
    struct stat info
    {
    };
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 0777);
}
