#include "SliderFixture.h"
#include "controls/ParameterEditor.h"
#include "editor/CustomMenuItem.h"
#include "editor/Screen.h"
#include "editor/SettingsWindow.h"

#include <gtest/gtest.h>

namespace
{
struct MenuEntry
{
    juce::String text;
    int id = 0;
    bool ticked = false;
    bool hasSubMenu = false;
    bool isSectionHeader = false;
    juce::Colour colour;
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.itemID, item.isTicked, item.subMenu != nullptr, item.isSectionHeader, item.colour });
    }

    return entries;
}

std::vector<juce::String> textsOf (const juce::PopupMenu& menu)
{
    std::vector<juce::String> texts;

    for (const auto& e : entriesOf (menu))
        texts.push_back (e.text);

    return texts;
}

std::vector<int> idsOf (const juce::PopupMenu& menu)
{
    std::vector<int> ids;

    for (const auto& e : entriesOf (menu))
        ids.push_back (e.id);

    return ids;
}

/** The submenu of the top-level item with that text; null when there is none. */
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();

    return nullptr;
}

std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;

    for (const auto& e : entriesOf (menu))
        if (e.ticked)
            ids.push_back (e.id);

    return ids;
}

struct ModeCase
{
    bool beat, pitch;
    std::vector<juce::String> titles;
};

void configure (MidiParam& param, bool beat, bool pitch, bool baseKey = false)
{
    if (beat)
        param.configureQuantizationMode (ParameterValueObject::beat, { 0.0f, 1.0f }, false);

    if (pitch)
        param.configureQuantizationMode (ParameterValueObject::pitch, { -12.0f, 12.0f }, baseKey);
}
} // namespace

TEST (ZM_SliderMenu, OffersTheQuantisationOfTheAvailableModes)
{
    const std::vector<ModeCase> cases {
        { false, false, { "Midi Learn", "Invert", "Edit Parameter..." } },
        { true, false, { "Midi Learn", "Quantization", "Invert", "Edit Parameter..." } },
        { false, true, { "Midi Learn", "Quantization", "Invert", "Edit Parameter..." } },
        { true, true, { "Midi Learn", "Beat Quantization", "Pitch Quantization", "Invert", "Edit Parameter..." } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.beat ? "beat " : "") + (c.pitch ? "pitch" : ""));
        SliderFixture f;
        configure (*f.param, c.beat, c.pitch);
        ZM_Slider slider (f.param);

        const auto menu = slider.buildContextMenu();
        EXPECT_EQ (textsOf (menu), c.titles);

        const auto entries = entriesOf (menu);
        EXPECT_TRUE (entries.front().hasSubMenu);
        EXPECT_EQ (entries[entries.size() - 2].id, 11);
        EXPECT_EQ (entries.back().id, 12);
    }
}

TEST (ZM_SliderMenu, QuantisationSubmenusHoldTheTablesIds)
{
    SliderFixture f;
    configure (*f.param, true, true);
    ZM_Slider slider (f.param);
    const auto menu = slider.buildContextMenu();

    const auto* beat = subMenuOf (menu, "Beat Quantization");
    const auto* pitch = subMenuOf (menu, "Pitch Quantization");
    ASSERT_NE (beat, nullptr);
    ASSERT_NE (pitch, nullptr);

    EXPECT_EQ (idsOf (*beat), (std::vector<int> { 50000, 50002, 50003, 50004, 50005, 50006 }));
    EXPECT_EQ (textsOf (*beat), (std::vector<juce::String> { "none", "dotted", "straight", "triplets", "common", "all ints" }));
    EXPECT_EQ (tickedIds (*beat), std::vector<int> { 50000 });

    EXPECT_EQ (idsOf (*pitch), (std::vector<int> { 40001, 44095, 42741, 41453, 40661, 41193, 40669, 41257, 41459, 42483, 41717, 41709, 41451, 42773, 41365, 42925, 41755, 42733 }));
    EXPECT_EQ (textsOf (*pitch).front(), "none");
    EXPECT_EQ (textsOf (*pitch)[7], "min blue");
    EXPECT_EQ (textsOf (*pitch).back(), "Mel Minor Asc");
    EXPECT_EQ (tickedIds (*pitch), std::vector<int> { 40001 });

    // No base key without its flag.
    EXPECT_EQ (subMenuOf (menu, "Base Key"), nullptr);
}

TEST (ZM_SliderMenu, BuildQuantizationMenuTicksOnlyTheCurrentEntry)
{
    EXPECT_EQ (tickedIds (buildQuantizationMenu (-1, false)), std::vector<int> { 50000 });
    EXPECT_EQ (tickedIds (buildQuantizationMenu (4, false)), std::vector<int> { 50004 });
    EXPECT_EQ (tickedIds (buildQuantizationMenu (2773, true)), std::vector<int> { 42773 });
    EXPECT_TRUE (tickedIds (buildQuantizationMenu (7, true)).empty());
}

TEST (ZM_SliderMenu, BaseKeyListsTheTwelveKeys)
{
    SliderFixture f;
    configure (*f.param, false, true, true);
    f.param->getValueObject()->setBaseKey (3);
    ZM_Slider slider (f.param);

    const auto menu = slider.buildContextMenu();
    const auto* keys = subMenuOf (menu, "Base Key");
    ASSERT_NE (keys, nullptr);

    EXPECT_EQ (idsOf (*keys), (std::vector<int> { 60000, 60001, 60002, 60003, 60004, 60005, 60006, 60007, 60008, 60009, 60010, 60011 }));
    EXPECT_EQ (textsOf (*keys), (std::vector<juce::String> { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " }));
    EXPECT_EQ (tickedIds (*keys), std::vector<int> { 60003 });

    const auto entries = entriesOf (*keys);
    EXPECT_EQ (entries[0].colour, juce::Colour (0xffadd8e6));
    EXPECT_NEAR (entries[5].colour.getHue(), std::fmod (juce::Colour (0xffadd8e6).getHue() + 0.1f, 1.0f), 0.01f);
}

TEST (ZM_SliderMenu, InversionItemFollowsTheName)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool custom;
    };

    for (const auto c : { Case { "Crossfade", "Hamster Style (inverted)", false },
                          Case { "crossFADE", "Hamster Style (inverted)", false },
                          Case { "Crossfade Curve", "Invert", true } })
    {
        SCOPED_TRACE (c.name);
        SliderFixture f;
        f.param->setInverted (true);
        ZM_Slider slider (f.param);
        slider.setName (c.name);

        const auto menu = slider.buildContextMenu();
        bool found = false;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.itemID != 11)
                continue;

            found = true;
            EXPECT_EQ (item.text, c.text);
            EXPECT_TRUE (item.isTicked);
            auto* custom = dynamic_cast<CustomMenuItem*> (item.customComponent.get());
            EXPECT_EQ (custom != nullptr, c.custom);

            if (custom != nullptr)
            {
                EXPECT_EQ (custom->getText(), "Invert");
                EXPECT_TRUE (custom->isTicked());
            }
        }

        EXPECT_TRUE (found);
    }
}

TEST (ZM_SliderMenu, MappingEntriesGetIdsTheHandlerIgnores)
{
    SliderFixture f;
    ZM_Slider slider (f.param);

    for (int cc = 0; cc < 12; ++cc)
        f.param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, cc, 100)));

    const auto menu = slider.buildContextMenu();
    const auto* learn = subMenuOf (menu, "Midi Learn");
    ASSERT_NE (learn, nullptr);

    std::vector<int> mapped;

    for (const auto& e : entriesOf (*learn))
        if (! e.isSectionHeader && e.id != 221 && e.id != 222)
            mapped.push_back (e.id);

    ASSERT_EQ (mapped.size(), 12u);
    EXPECT_EQ (mapped.front(), ZM_Slider::mappedItemBase + 11);
    EXPECT_EQ (mapped.back(), ZM_Slider::mappedItemBase);

    // Choosing one leaves inversion, the map and the editor alone.
    for (const auto id : mapped)
        ZM_Slider::popupMenuResult (id, &slider);

    EXPECT_FALSE (f.param->isInverted());
    EXPECT_EQ (f.param->getNumMapEntries(), 12);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (ZM_SliderMenu, ResultsActOnTheParameter)
{
    SliderFixture f;
    configure (*f.param, true, true, true);
    ZM_Slider slider (f.param);
    auto* object = f.param->getValueObject();

    ZM_Slider::popupMenuResult (41257, &slider);
    EXPECT_EQ (object->pitch_QIndex.load(), 1257);
    EXPECT_EQ (object->units, "semis");
    EXPECT_EQ (tickedIds (*subMenuOf (slider.buildContextMenu(), "Pitch Quantization")), std::vector<int> { 41257 });

    ZM_Slider::popupMenuResult (60011, &slider);
    EXPECT_EQ (object->pitchRecord.baseKey, 11);
    ZM_Slider::popupMenuResult (60000, &slider);
    EXPECT_EQ (object->pitchRecord.baseKey, 0);

    ZM_Slider::popupMenuResult (11, &slider);
    EXPECT_TRUE (f.param->isOrientationInverted());
    ZM_Slider::popupMenuResult (11, &slider);
    EXPECT_FALSE (f.param->isOrientationInverted());

    ZM_Slider::popupMenuResult (50003, &slider);
    EXPECT_EQ (object->QIndex.load(), 3);
    EXPECT_EQ (object->units, "meas");
    EXPECT_EQ (tickedIds (*subMenuOf (slider.buildContextMenu(), "Beat Quantization")), std::vector<int> { 50003 });

    // "all ints" keeps the division and makes the values whole.
    ZM_Slider::popupMenuResult (50006, &slider);
    EXPECT_EQ (object->QIndex.load(), 3);
    EXPECT_TRUE (object->integerOnly.load());

    {
        const ScopedNoticeCapture notices;
        ZM_Slider::popupMenuResult (221, &slider);
        EXPECT_TRUE (f.param->isLearning());
        EXPECT_EQ (notices.notices.size(), 1);
    }

    // 0 (a dismissed menu) and a gone slider do nothing.
    const auto value = object->getValue();
    ZM_Slider::popupMenuResult (0, &slider);
    ZM_Slider::popupMenuResult (11, nullptr);
    EXPECT_FALSE (f.param->isOrientationInverted());
    EXPECT_EQ (object->getValue(), value);
    EXPECT_EQ (object->QIndex.load(), 3);
}

TEST (ZM_SliderMenu, ReLinksToAParameterOfTheLinkTarget)
{
    SliderFixture f;
    auto& other = f.processor.addParam (std::make_unique<MidiParam> ("Level", juce::NormalisableRange<float> (0.0f, 1.0f)));
    f.processor.registerParameters();
    ZM_Slider slider (f.param);

    EXPECT_EQ (subMenuOf (slider.buildContextMenu(), "Parameter"), nullptr);

    slider.linkTarget = &f.processor;
    const auto menu = slider.buildContextMenu();
    const auto* links = subMenuOf (menu, "Parameter");
    ASSERT_NE (links, nullptr);
    EXPECT_EQ (textsOf (menu).front(), "Parameter");
    EXPECT_EQ (idsOf (*links), (std::vector<int> { 30000, 30001 }));

    ZM_Slider::popupMenuResult (30001, &slider);
    EXPECT_EQ (f.param->getValueObject(), other.getValueObject());
    EXPECT_EQ (f.param->getName(), "Level");
    EXPECT_EQ (slider.getName(), "Level");
}

TEST (ZM_SliderMenu, RightPressThenEditParameterOpensTheParameterWindow)
{
    SliderFixture f;
    TestWindow window;
    ZM_Slider slider (f.param);
    slider.setBounds (10, 10, 40, 40);
    window.addAndMakeVisible (slider);

    {
        const ScopedCurrentModifiers held (juce::ModifierKeys::rightButtonModifier);
        slider.mouseDown (testsupport::mouseEventOn (slider, { 20.0f, 20.0f }, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    }

    // The menu is up; the last entry is "Edit Parameter...".
    auto* menuWindow = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (menuWindow, nullptr);
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    auto findParameterWindow = []() -> SettingsWindow*
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* screen = dynamic_cast<Screen*> (desktop.getComponent (i)))
                if (auto* settings = dynamic_cast<SettingsWindow*> (screen->getContent()))
                    if (settings->getTitle() == "Parameter")
                        return settings;

        return nullptr;
    };

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return findParameterWindow() != nullptr; }));
    auto* settings = findParameterWindow();
    EXPECT_NE (dynamic_cast<ParameterEditor*> (settings->getContent()), nullptr);

    // Closing the window takes the screen with it.
    settings->getContent()->setVisible (false);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return findParameterWindow() == nullptr; }));
}
