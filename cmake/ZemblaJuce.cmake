# One place for the compiler warnings of the project's own code.
add_library(zembla_warnings INTERFACE)
target_link_libraries(zembla_warnings INTERFACE juce::juce_recommended_warning_flags)
# The project's code builds without a warning, and a new one stops the build.
# Targets that compile JUCE's module sources (the plug-in's shared code) take
# it per source file instead, on the project's own files only.
add_library(zembla_werror INTERFACE)
target_compile_options(zembla_werror INTERFACE -Werror)

# A target that links a static library holding JUCE (the plug-in's shared code,
# or the host library) sees the same headers and definitions as that library,
# without compiling JUCE's module sources a second time.
function(zembla_use_juce_of consumer library)
    target_include_directories(${consumer} PRIVATE
        $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${consumer} PRIVATE
        $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    if(library STREQUAL "ZMZembla")
        # The plug-in's code is the engine and its editor side, linked as one.
        target_link_libraries(${consumer} PRIVATE zembla_plugin_code)
    else()
        target_link_libraries(${consumer} PRIVATE ${library})
    endif()
endfunction()

# JUCE's headers count as the system's: a warning inside them (clang finds a
# few in templates the project instantiates) is JUCE's to mend, and must not
# stop the build of the project's own code.
get_target_property(zembla_juce_includes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(zembla_warnings SYSTEM INTERFACE ${zembla_juce_includes})
