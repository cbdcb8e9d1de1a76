# The VST3 client of "ZM Zembla". The plug-in's engine is compiled once, with
# JUCE, into the shared-code static library ZMZembla, and its editor side into
# ZMZembla_Editor (see the top CMakeLists.txt); the VST3 module and every test
# program link both.
juce_add_plugin(ZMZembla
    PRODUCT_NAME "ZM Zembla"
    COMPANY_NAME "Pellomar Software"
    COMPANY_WEBSITE "https://www.pellomar.com"
    BUNDLE_ID "com.PellomarSoftware.Zembla"
    VERSION "${PROJECT_VERSION}"
    PLUGIN_MANUFACTURER_CODE Pelm
    PLUGIN_CODE Zmbl
    DESCRIPTION "Bar-synchronised glitch effect"
    FORMATS VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    VST3_CATEGORIES Fx Filter
    COPY_PLUGIN_AFTER_BUILD FALSE)
