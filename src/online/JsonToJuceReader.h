#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** Converts one JSON text into properties and children of a value tree.

    The keys of an object become properties (scalar values, keeping their
    type) or children named after the key (object and array values), walked
    from the last key to the first. The elements of an array become children
    of type "object" or "array", or properties "0", "1", ... holding text, in
    element order. A top-level array puts its elements into the target itself.

    Replies come from outside: text nested deeper than maximumDepth is refused
    before it reaches the (recursive) JSON parser, so a hostile reply cannot
    exhaust the stack; so is an object with an empty key, which the parser
    would refuse anyway (an empty key cannot name a property) after asserting
    on it, and a minus sign not followed by a digit, on which the parser's
    number reader asserts. Text that is
    not well-formed UTF-8, before or after the parser has resolved its
    escapes, is refused as well.

    Converting stays linear in the reply's length: the framework finds the
    place of each new property by walking the properties its object or tree
    already holds, and each new key name is sorted into its process-wide pool
    of names, moving the names after it. So an object with more keys than
    maximumMembers, an array with more elements that are not objects or arrays
    (each becomes a property) and a reply with more different key names than
    maximumNames are refused before the parser sees them. One megabyte of a
    hundred thousand different keys kept the parser busy for seconds; within
    both limits a reply converts in at most about three times the time of one
    of the same length made of small objects.

    A reader is a short-lived local object, made and used for one parse on one
    thread. Its thread is never started by the program; run() converts a value
    stored by an earlier parse. */
class JsonToJuceReader : public juce::Thread,
                         public juce::ChangeBroadcaster
{
public:
    static constexpr int maximumDepth = 256;
    /** Far above what any reply holds: a record has a few dozen fields; the
        largest lists of scalars are a pack's preset names and the largest
        keyed objects the news and product lists, all of some hundreds. */
    static constexpr int maximumMembers = 4096;
    /** The service's field names number some hundreds in all, with the keys
        of its keyed lists. */
    static constexpr int maximumNames = 4096;

    JsonToJuceReader();
    ~JsonToJuceReader() override;

    /** Parses the text and converts it into the target (the caller's tree object
        is written to). Returns false, leaving the target unchanged, when the
        text is not JSON, is nested too deeply, holds too many members or
        names, or holds malformed text. Empty or blank text parses,
        with nothing to convert. */
    bool parse (const juce::String& text, juce::ValueTree target);

    void run() override;

    /** Held while run() converts, when set. */
    juce::CriticalSection* lock = nullptr;

    /** False when brackets outside strings nest deeper than the depth, an
        object has an empty key, a minus sign outside strings is not
        followed by a digit, or the members or key names are more than
        the limits above allow. */
    static bool passesPreCheck (const juce::String& text, int depth = maximumDepth);

private:
    static bool objectToTree (const juce::var& value, juce::ValueTree& tree);
    static void arrayToTree (const juce::var& value, juce::ValueTree& tree);
    static juce::ValueTree appendChild (const juce::Identifier& type, juce::ValueTree& parent);

    juce::ValueTree target;
    juce::var parsed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JsonToJuceReader)
};
