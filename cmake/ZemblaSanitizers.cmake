if(ZEMBLA_SANITIZE AND ZEMBLA_TSAN)
    message(FATAL_ERROR "ZEMBLA_SANITIZE and ZEMBLA_TSAN cannot be combined")
endif()

if(ZEMBLA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(ZEMBLA_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
