# The AAX client of "ZM Zembla": the same shared code behind JUCE's AAX client.
# It needs the AAX SDK (Avid), which cannot be had on this platform, so the
# configuration below is only applied where the SDK has been made known to
# JUCE with juce_set_aax_sdk_path.
set(ZEMBLA_AAX_IDENTIFIER "com.PellomarSoftware.ZemblaAAX")

if(TARGET juce_aax_sdk)
    set_target_properties(ZMZembla PROPERTIES
        JUCE_AAX_IDENTIFIER "${ZEMBLA_AAX_IDENTIFIER}"
        JUCE_AAX_CATEGORY "AAX_ePlugInCategory_EQ")
    # AAX components: mono-to-mono and stereo-to-stereo, MIDI input on all
    # 16 channels (see ZemblaClientConfig.h for the layouts the processor accepts).
    _juce_link_plugin_wrapper(ZMZembla AAX)
    target_link_libraries(ZMZembla_AAX PRIVATE juce_aax_sdk)
endif()
