# Fails when a file of the engine includes a header of the editor side. The
# editor-side files of engine classes (*Editor.cpp) are the exception.
# Run with -DZEMBLA_SRC=<src dir> -DZEMBLA_ENGINE_DIRS=<a;b> -DZEMBLA_EDITOR_DIRS=<c;d>.
set(violations "")
foreach(dir IN LISTS ZEMBLA_ENGINE_DIRS)
    file(GLOB_RECURSE files ${ZEMBLA_SRC}/${dir}/*.cpp ${ZEMBLA_SRC}/${dir}/*.h)
    foreach(file IN LISTS files)
        if(file MATCHES "Editor\\.cpp$")
            continue()
        endif()
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        get_filename_component(here ${file} DIRECTORY)
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" included "${line}")
            # Resolve the include as the compiler would: beside the file, then
            # from the source root.
            set(candidates "${here}/${included}" "${ZEMBLA_SRC}/${included}")
            foreach(candidate IN LISTS candidates)
                get_filename_component(candidate "${candidate}" ABSOLUTE)
                file(RELATIVE_PATH relative ${ZEMBLA_SRC} ${candidate})
                foreach(editorDir IN LISTS ZEMBLA_EDITOR_DIRS)
                    if(relative MATCHES "^${editorDir}/")
                        file(RELATIVE_PATH shown ${ZEMBLA_SRC} ${file})
                        list(APPEND violations "src/${shown} includes ${included}")
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(REMOVE_DUPLICATES violations)
    string(REPLACE ";" "\n  " shown "${violations}")
    message(FATAL_ERROR "The engine must not include the editor side's headers "
        "(move the code into the class's *Editor.cpp):\n  ${shown}")
endif()
