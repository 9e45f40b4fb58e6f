# vorma_add_fuzz_target(NAME <name> SOURCE <file> LIBS <targets...> CORPUS <dir>)
# A libFuzzer entry point (LLVMFuzzerTestOneInput in SOURCE). Its entry point always runs
# over the seed corpus as a normal test (<name>_seeds); with -DVORMA_FUZZ=ON and clang,
# <name> is also built as a libFuzzer binary, and the libraries it tests are compiled
# with coverage feedback for it.
option(VORMA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(VORMA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VORMA_FUZZ needs clang")
endif()

set(VORMA_FUZZ_SEED_DRIVER ${CMAKE_CURRENT_LIST_DIR}/FuzzSeedDriver.cpp)

function(vorma_add_fuzz_target)
    cmake_parse_arguments(F "" "NAME;SOURCE;CORPUS" "LIBS" ${ARGN})
    add_executable(${F_NAME}_seeds ${F_SOURCE} ${VORMA_FUZZ_SEED_DRIVER})
    target_link_libraries(${F_NAME}_seeds PRIVATE ${F_LIBS})
    add_test(NAME ${F_NAME}_seeds COMMAND ${F_NAME}_seeds ${F_CORPUS})
    set_tests_properties(${F_NAME}_seeds PROPERTIES
        TIMEOUT 120
        LABELS fuzz
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(VORMA_FUZZ)
        add_executable(${F_NAME} ${F_SOURCE})
        target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
        target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
        foreach(lib IN LISTS F_LIBS)
            if(TARGET ${lib})
                get_target_property(type ${lib} TYPE)
                get_target_property(imported ${lib} IMPORTED)
                if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
                    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
                endif()
            endif()
        endforeach()
    endif()
endfunction()
