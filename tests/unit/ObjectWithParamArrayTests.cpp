/*
 * Checks how a parameter array creates, names, groups, links and frees its entries. Most tests use
 * a plain ObjectWithParamArray or bare MidiParam objects; the last two use a processor, where
 * parameters registered with the host live beside ones added to the array later. Link menus are
 * compared through itemsOf, which turns a menu into item IDs, ticks and, on request, texts.
 */
#include "ParameterTestProcessor.h"
#include "parameters/ObjectWithParamArray.h"

#include <gtest/gtest.h>

namespace
{
// Lists the top level of the menu in order; the iterator does not enter submenus unless asked to.
// Texts are appended, so the caller passes an empty array.
std::vector<std::pair<int, bool>> itemsOf (const juce::PopupMenu& menu, juce::StringArray* texts = nullptr)
{
    std::vector<std::pair<int, bool>> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        items.push_back ({ it.getItem().itemID, it.getItem().isTicked });

        if (texts != nullptr)
            texts->add (it.getItem().text);
    }

    return items;
}
} // namespace

TEST (ObjectWithParamArray, GetOrCreateAppendsGenericParameters)
{
    ObjectWithParamArray owner;
    owner.addParam (std::make_unique<MidiParam> ("First", juce::NormalisableRange<float> (0.0f, 1.0f)));

    // Index 3 is past the end of an array of one, so the gap is filled too: indexes 1, 2 and 3 are
    // created, each named after its index.
    auto* third = owner.getOrCreateParam (3);
    ASSERT_EQ (owner.getNumParams(), 4);
    EXPECT_EQ (third, owner.getParam (3));
    EXPECT_EQ (owner.getParam (1)->getName (100), "Parameter1");
    EXPECT_EQ (third->getName (100), "Parameter3");
    EXPECT_EQ (owner.getParam (-1), nullptr);
    EXPECT_EQ (owner.getParam (4), nullptr);
    // A negative index gives null and must not grow the array, which the next count confirms.
    EXPECT_EQ (owner.getOrCreateParam (-1), nullptr);
    EXPECT_EQ (owner.getNumParams(), 4);
    EXPECT_EQ (owner.getDebugName(), "gah");
}

TEST (ObjectWithParamArray, LaterGroupNamesOverlappingIndexes)
{
    ObjectWithParamArray owner;
    owner.addNamedGroup (0, 4, "Filter");
    owner.addNamedGroup (3, 6, "LFO");

    // Index 3 lies in both groups and takes the name added last; index 7 lies past both and gives
    // empty text.
    EXPECT_EQ (owner.getParameterGroupName (2), "Filter");
    EXPECT_EQ (owner.getParameterGroupName (3), "LFO");
    EXPECT_EQ (owner.getParameterGroupName (7), "");

    owner.clearParameterGroups();
    EXPECT_EQ (owner.getParameterGroupName (3), "");
}

TEST (ObjectWithParamArray, LinkedParametersMoveTogetherAndKeepTheirOwnInversion)
{
    ObjectWithParamArray owner;
    auto& a = owner.addParam (std::make_unique<MidiParam> ("A", juce::NormalisableRange<float> (0.0f, 1.0f)));
    auto& b = owner.addParam (std::make_unique<MidiParam> ("B", juce::NormalisableRange<float> (0.0f, 1.0f)));
    auto& c = owner.addParam (std::make_unique<MidiParam> ("C", juce::NormalisableRange<float> (0.0f, 1.0f)));
    // Changed before the link is made, so that the range end and tag read from a afterwards can
    // only have come from b.
    b.setRange (0.0f, 10.0f);
    b.setTag ("1/");

    a.linkTo (&b, false);
    EXPECT_EQ (a.getName (100), "A");
    EXPECT_EQ (a.getTag(), "1/");
    EXPECT_EQ (a.getRangeEnd(), 10.0f);

    // 0.3 is a normalised value: over the range 0 to 10 it becomes the raw 3.0 that a reports.
    b.setValueInternal (0.3f, true, 0.0);
    EXPECT_FLOAT_EQ (a.getRawValue(), 3.0f);

    // Inversion belongs to a alone: it reads 1 - 0.3 = 0.7 while b still reads 0.3.
    a.setInverted (true);
    EXPECT_FLOAT_EQ (a.getValue(), 0.7f);
    EXPECT_FLOAT_EQ (b.getValue(), 0.3f);

    juce::PopupMenu menuOfA, menuOfB;
    buildParameterLinkMenu (owner, menuOfA, &a);
    buildParameterLinkMenu (owner, menuOfB, &b);
    // Item IDs are 30000 plus the index in the array. The ticks cover the parameter itself and the
    // one it shares a value with, so both menus look the same.
    const std::vector<std::pair<int, bool>> expected { { 30000, true }, { 30001, true }, { 30002, false } };
    EXPECT_EQ (itemsOf (menuOfA), expected);
    EXPECT_EQ (itemsOf (menuOfB), expected);
    juce::ignoreUnused (c);

    // Linking to null drops what came from b: the range is 0 to 1 again and the name becomes
    // "none".
    a.linkTo (nullptr, true);
    EXPECT_EQ (a.getRangeStart(), 0.0f);
    EXPECT_EQ (a.getRangeEnd(), 1.0f);
    EXPECT_EQ (a.getName (100), "none");
    // A link that was still alive would carry this change over to a, whose raw value has to stay
    // 0.
    b.setValueInternal (0.9f, true, 0.0);
    EXPECT_FLOAT_EQ (a.getRawValue(), 0.0f);
}

TEST (ObjectWithParamArray, LinkedCopiesTakeNamesAsTheyShould)
{
    MidiParam original ("Pan", juce::NormalisableRange<float> (-100.0f, 100.0f));
    original.setTag ("x");

    // The given name decides the identifier, without its space, and the parameter ID, with it; the
    // displayed name and the tag come from the original.
    MidiParam named ("Wet Pan", &original);
    EXPECT_EQ (named.getStateIdentifier().toString(), "WetPan");
    EXPECT_EQ (named.getName (100), "Pan");
    EXPECT_EQ (named.getTag(), "x");
    EXPECT_EQ (named.getParameterID(), "Wet Pan");

    MidiParam copy (&original);
    EXPECT_EQ (copy.getStateIdentifier().toString(), "Pan");
    EXPECT_EQ (copy.getParameterID(), "Pan");

    // 50 is in the units of the range -100 to 100, not normalised, and both linked copies must
    // read it back unchanged.
    original.setValueFromReal (50.0);
    EXPECT_FLOAT_EQ (named.getRawValue(), 50.0f);
    EXPECT_FLOAT_EQ (copy.getRawValue(), 50.0f);
}

TEST (ObjectWithParamArray, ProcessorLinkMenuFallsBackPastTheHostList)
{
    ParameterTestProcessor processor;
    processor.addParam (std::make_unique<MidiParam> ("Registered", juce::NormalisableRange<float> (0.0f, 1.0f)));
    processor.registerParameters();
    // Created after registration, so indexes 1 and 2 are in the array but not in the host's list;
    // the menu has to find them all the same.
    processor.getOrCreateParam (2);
    processor.addNamedGroup (1, 2, "Extra");

    juce::PopupMenu menu;
    juce::StringArray texts;
    buildParameterLinkMenu (processor, menu, nullptr);
    itemsOf (menu, &texts);

    EXPECT_EQ (texts, juce::StringArray ({ "Registered", "Extra", "Parameter1", "Parameter2" }));
}

TEST (ObjectWithParamArray, RegisteredParametersBelongToTheProcessorAndTheRestToTheArray)
{
    // Registered parameters are deleted by JUCE, unregistered ones by the
    // array: run under the leak detector and the sanitizers, a double delete
    // or a leak fails this test.
    auto processor = std::make_unique<ParameterTestProcessor>();
    processor->addParam (std::make_unique<MidiParam> ("One", juce::NormalisableRange<float> (0.0f, 1.0f)));
    processor->addParam (std::make_unique<MidiParam> ("Two", juce::NormalisableRange<float> (0.0f, 1.0f)));
    processor->registerParameters();
    // Appends indexes 2, 3 and 4 after registration, hence two parameters known to JUCE and five
    // in the array.
    processor->getOrCreateParam (4);

    EXPECT_EQ (processor->getParameters().size(), 2);
    EXPECT_EQ (processor->getNumParams(), 5);
    processor.reset();
}
