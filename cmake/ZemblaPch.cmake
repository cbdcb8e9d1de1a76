# Every file of the project parses JUCE's module headers (and the tests
# GoogleTest's), which is most of what compiling it costs: each target
# precompiles them once. Per file that saves about two fifths with clang and
# a fifth with GCC, whose precompiled headers are some hundreds of megabytes.
#
# JUCE's own module files define their module's settings before including
# its header, so they compile as they are, without the precompiled header.

set(zembla_pch_headers
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>
    <juce_gui_extra/juce_gui_extra.h>
    <atomic>
    <functional>
    <memory>
    <vector>)

foreach(dir IN LISTS zembla_juce_includes)
    file(GLOB zembla_juce_module_sources ${dir}/*/*.cpp ${dir}/*/*.mm)
    set_source_files_properties(${zembla_juce_module_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endforeach()

# The editor's reader of queued window events needs JUCE's X11 classes,
# which JUCE's header declares only when asked before it is first included.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/editor/QueuedWindowEvents.cpp
                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

target_precompile_headers(ZMZembla PRIVATE ${zembla_pch_headers})
target_precompile_headers(ZMZembla_Editor PRIVATE ${zembla_pch_headers})

if(TARGET zembla_tests)
    target_precompile_headers(zembla_tests PRIVATE ${zembla_pch_headers} <gtest/gtest.h>)
endif()
