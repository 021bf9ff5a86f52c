# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(KELM_WERROR)
    add_compile_options(-Werror)
endif()

if(KELM_SANITIZE)
    # halt_on_error comes from the environment (see scripts/test-all.sh); -fno-sanitize-recover
    # makes UBSan reports fatal as well.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(KELM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KELM_FUZZ needs clang (CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# $<LINK_LIBRARY:as_needed,lib...>: those libraries are recorded in a program only when it uses
# them, so a program that links a folder's library for other parts (Kelm_gen and files/) does
# not carry the exports' libraries along.
set(CMAKE_LINK_LIBRARY_USING_as_needed "LINKER:--push-state,--as-needed" "<LINK_ITEM>"
    "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_as_needed_SUPPORTED TRUE)
