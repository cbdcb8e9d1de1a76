if(ZEMBLA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ZEMBLA_FUZZ needs clang (libFuzzer)")
    endif()
    set(ZEMBLA_SANITIZE ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ZEMBLA_SANITIZE AND ZEMBLA_TSAN)
    message(FATAL_ERROR "ZEMBLA_SANITIZE and ZEMBLA_TSAN cannot be combined")
endif()

# Reports stay recoverable so that the committed suppression file can silence
# the ones inside JUCE; the run scripts halt on every other report
# (UBSAN_OPTIONS=halt_on_error=1).
if(ZEMBLA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fsanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(ZEMBLA_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
