# Warnings and sanitizers, applied per target.
function(tavrin_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(TAVRIN_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(TAVRIN_FUZZ)
        tavrin_fuzz_instrument(${target})
    endif()
endfunction()

set(TAVRIN_FUZZ_SANITIZERS address,undefined)

# Coverage must reach the libraries, not only the fuzz entry points; anything linking them then
# needs the sanitizer runtimes too.
function(tavrin_fuzz_instrument target)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,${TAVRIN_FUZZ_SANITIZERS}
                                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        target_link_options(${target} INTERFACE -fsanitize=${TAVRIN_FUZZ_SANITIZERS})
    endif()
endfunction()

# One static library per subsystem folder. Its headers are reachable as "<folder>/Name.h" only by
# targets that link it: each library publishes an include root holding just a link to its own
# folder, so an include that climbs the wrong way fails to compile.
function(tavrin_library name folder)
    add_library(${name} STATIC)
    set(root "${PROJECT_BINARY_DIR}/include/${name}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    target_include_directories(${name} PUBLIC "${root}")
    tavrin_target_defaults(${name})
endfunction()
