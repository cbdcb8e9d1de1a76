#pragma once

// A media library on a clean library folder, with the web client pointed at
// a stand-in service that never answers the pack list (so the only change
// messages are the library's own), and a scratch folder for audio files.

#include "WebServiceFixture.h"

#include "TestSupport.h"
#include "core/SharedHeader.h"
#include "shared/LibraryManager.h"
#include "shared/LibraryReader.h"
#include "shared/SafeFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

class Library : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();

        auto held = standin::Reply::json ("{}");
        held.holdAfter = 0;
        service.setReply ("/presets/list_packs/", held);

        savedOpener = LibraryReader::sectionOpener();

        for (const auto& folder : { libraryFolder, LibraryManager::getSamplesFolder(), downloadsFolder, scratch })
            folder.deleteRecursively();

        ASSERT_TRUE (scratch.createDirectory());
    }

    void TearDown() override
    {
        library.reset();
        LibraryReader::sectionOpener() = savedOpener;
        scratch.deleteRecursively();
        WebServiceFixture::TearDown();
    }

    void makeLibrary()
    {
        library.reset();
        library = std::make_unique<LibraryManager>();
    }

    /** Pumps until the load and every scan have ended and their results are
        in the sections. */
    void waitUntilIdle()
    {
        ASSERT_TRUE (testsupport::pumpUntil ([this]
                                             { return ! library->isBusy(); },
                                             20000));
    }

    /** A mono 8-bit WAV file of that length at 1000 Hz. */
    static juce::File writeWav (const juce::File& file, double seconds)
    {
        constexpr double rate = 1000.0;
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 8, {}, 0));

        if (writer == nullptr)
        {
            ADD_FAILURE() << "cannot write " << file.getFullPathName();
            return file;
        }

        juce::ignoreUnused (stream.release());
        const auto numSamples = (int) std::llround (seconds * rate);
        juce::AudioBuffer<float> silence (1, numSamples);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, numSamples);
        return file;
    }

    static juce::StringArray titlesOf (const juce::ValueTree& section)
    {
        juce::StringArray titles;

        for (const auto& item : section)
            titles.add (item["title"].toString());

        titles.sort (true);
        return titles;
    }

    const juce::File scratch = testsupport::sandboxFolder().getChildFile ("library-audio");
    std::unique_ptr<LibraryManager> library;
    LibraryReader::Opener savedOpener;
};
