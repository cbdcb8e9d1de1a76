#pragma once

#include "ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <functional>
#include <memory>

class MySharedData;

/** Shows one picture, given by a web address (http or https) or an absolute
    file path. A web picture is read from its download file when that is on
    disk, and otherwise downloaded by the box's own web client and shown once
    the download has finished; while that client's worker is busy the box
    shows a row of dots. The picture's shorter side is scaled to the box's
    shorter side; drawn from the top-left corner, it repeats where it is
    smaller than the box. Only PNG, JPEG and GIF files no larger than the
    box is ever drawn (getMaxPictureSide) are read; a downloaded file that is
    refused is deleted. Takes no mouse clicks.

    The box has no timer: it repaints on a new source, on its web client's
    change messages and when the framework asks. Message thread only. */
class ImageBox : public ColorShiftingComponent,
                 private juce::ChangeListener
{
public:
    using MillisecondClock = std::function<double()>;

    ImageBox();
    ~ImageBox() override;

    /** Shows the picture of a web address or an absolute path; empty text
        clears it. The same text again does nothing (also after a failed
        download). Text of any other kind changes nothing on screen. */
    void setImageSource (const juce::String& newSource);
    const juce::String& getImageSource() const noexcept { return source; }

    /** The picture as read, and the part of its scaled copy that the box can
        show (no larger than the box); null when there is none. */
    const juce::Image& getImage() const noexcept { return image; }
    const juce::Image& getDisplayImage() const noexcept { return displayImage; }

    /** The size of the picture scaled so that its shorter side matches the
        box's shorter side; empty without a picture or an empty box. */
    static juce::Rectangle<int> scaledSize (juce::Rectangle<int> picture, juce::Rectangle<int> box);

    /** The box's own web client. */
    API_Adaptor& getWebClient() noexcept { return webClient; }

    /** Replaces the clock whose milliseconds animate the dots (the system
        time by default). */
    void setClock (MillisecondClock newClock);

    /** The dots for a time in milliseconds: "..", "..." or "....", one more in
        each third of a second. */
    static int extraDotsAt (double milliseconds);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The largest side, in the layout's pixels, that the owner ever gives
        the box (defaultLargestBoxSide unless set): pictures of more than that
        at the editor's largest scale are refused before they are decoded. */
    void setLargestBoxSide (int side) noexcept { largestBoxSide = juce::jmax (1, side); }
    int getMaxPictureSide() const noexcept;

    static constexpr int defaultLargestBoxSide = 400;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    juce::Image readPicture (const juce::File& file) const;

    int largestBoxSide = defaultLargestBoxSide;

    std::shared_ptr<MySharedData> sharedData;
    API_Adaptor webClient;
    juce::Image image { juce::Image::ARGB, 400, 80, true };
    juce::Image displayImage;
    juce::String source;
    /** The download file of the current web source; empty for any other. */
    juce::String sourceFile;
    MillisecondClock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageBox)
};
