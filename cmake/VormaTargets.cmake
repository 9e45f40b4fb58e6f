# vorma_warnings: the warning flags every target of the project builds with. With
# VORMA_WERROR=ON (the test command's builds) a warning fails the build.
add_library(vorma_warnings INTERFACE)
target_compile_options(vorma_warnings INTERFACE -Wall -Wextra -Wshadow)
if(VORMA_WERROR)
    target_compile_options(vorma_warnings INTERFACE -Werror)
endif()

# vorma_add_library(<name> <sources...>): a static library of the project. Its headers are
# included with their folder from the project root, so the root is the only folder it
# exports.
function(vorma_add_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE vorma_warnings)
endfunction()
