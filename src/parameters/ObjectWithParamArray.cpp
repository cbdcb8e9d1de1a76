/*
 * Keeps an ordered list of raw parameter pointers, lays named index ranges over it, and turns both
 * into a menu for linking parameters. Parameters enter through addParam, which getOrCreateParam
 * also uses to fill the list up to an index, and leave through clearParams, which settles who
 * deletes them. Groups are plain index pairs that are not checked against the list. The menu
 * builder walks the indices in order and looks up the group of each, so list order decides where
 * section headers fall.
 */
#include "ObjectWithParamArray.h"

ObjectWithParamArray::~ObjectWithParamArray()
{
    clearParams();
}

void ObjectWithParamArray::clearParams()
{
    // Going from the back means a removal never shifts an element still to be visited.
    for (auto i = params.size(); --i >= 0;)
    {
        auto* param = params.removeAndReturn (i);

        // A parameter's index stays at -1 until a processor adopts it. An adopted one is only
        // dropped from the list, since deleting it here as well would free it twice.
        if (param != nullptr && param->getParameterIndex() < 0)
            delete param;
    }
}

ParameterValueObject* ObjectWithParamArray::getValueObject (int i) const
{
    jassert (juce::isPositiveAndBelow (i, params.size()));
    return params.getUnchecked (i)->getValueObject();
}

MidiParam& ObjectWithParamArray::addParam (std::unique_ptr<MidiParam> param)
{
    jassert (param != nullptr && ! params.contains (param.get()));
    // Ownership leaves the unique_ptr here. The returned reference survives later growth of the
    // array, which moves pointers and not the parameters themselves.
    auto* added = param.release();
    params.add (added);
    return *added;
}

MidiParam* ObjectWithParamArray::getOrCreateParam (int i)
{
    // With 2 parameters and i = 4 this appends "Parameter2", "Parameter3" and "Parameter4". A
    // negative i skips the loop.
    while (params.size() <= i)
        addParam (std::make_unique<MidiParam> ("Parameter" + juce::String (params.size()), juce::NormalisableRange<float> (0.0f, 1.0f)));

    return getParam (i);
}

juce::String ObjectWithParamArray::getParameterGroupName (int i) const
{
    juce::String result;

    // Both ends are inclusive and the loop does not stop at a match, so the group added last wins:
    // with 0..7 and then 4..5, index 4 gets the second name.
    for (const auto& group : parameterGroups)
        if (group.first <= i && i <= group.last)
            result = group.name;

    return result;
}

void ObjectWithParamArray::addNamedGroup (int first, int last, const juce::String& name)
{
    parameterGroups.add ({ first, last, name });
}

juce::PopupMenu& buildParameterLinkMenu (ObjectWithParamArray& owner, juce::PopupMenu& menu, MidiParam* param)
{
    auto* processor = dynamic_cast<juce::AudioProcessor*> (&owner);
    juce::String previousGroup;
    int groupCounter = 0;

    for (int i = 0; i < owner.getNumParams(); ++i)
    {
        auto* candidate = owner.getOrCreateParam (i);
        const auto ticked = param != nullptr && candidate->getValueObject() == param->getValueObject();

        if (processor == nullptr)
        {
            menu.addItem (30000 + i, candidate->getName (10), true, ticked);
            continue;
        }

        // The host's list can be shorter than the array once parameters were
        // appended after registration: those show their own names.
        const auto& hostParameters = processor->getParameters();
        const auto name = juce::isPositiveAndBelow (i, hostParameters.size()) ? hostParameters.getUnchecked (i)->getName (10)
                                                                              : candidate->getName (10);
        const auto group = owner.getParameterGroupName (i);
        const auto startsGroup = group != previousGroup;
        // Updated before the ungrouped case leaves the loop, so a group that resumes after an
        // ungrouped parameter gets a new header and colour.
        previousGroup = group;

        if (group.isEmpty())
        {
            menu.addItem (30000 + i, name, true, ticked);
            continue;
        }

        if (startsGroup)
        {
            menu.addSectionHeader (group);
            ++groupCounter;
        }

        auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
        auto colour = lookAndFeel.isColourSpecified (10006) ? lookAndFeel.findColour (10006) : juce::Colours::white;
        // White has no saturation, so without this step the hue shift below would not show. The
        // counter is already raised for the first group, which gives shifts of 0.1, 0.2 and so on.
        colour = colour.withSaturation (0.5f);
        colour = colour.withHue (colour.getHue() + (float) groupCounter / 10.0f);

        juce::PopupMenu::Item item (name);
        item.itemID = 30000 + i;
        item.isEnabled = true;
        item.isTicked = ticked;
        item.colour = colour;
        menu.addItem (item);
    }

    return menu;
}
