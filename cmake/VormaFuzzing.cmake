# vorma_add_fuzz_target(NAME <name> SOURCE <file> LIBS <targets...> CORPUS <dir>)
# A libFuzzer entry point (LLVMFuzzerTestOneInput in SOURCE). Its entry point always runs
# over the seed corpus as a normal test (<name>_seeds); with -DVORMA_FUZZ=ON and clang,
# <name> is also built as a libFuzzer binary, and the libraries it tests are compiled
# with coverage feedback for it.
#
# vorma_register_fuzzer(NAME <target> CORPUS <dir> LIBS <targets...>) enrols a libFuzzer
# binary built elsewhere: its libraries get coverage feedback, it joins the vorma_fuzzers
# target (build only the fuzzers with --target vorma_fuzzers) and it is listed with its
# corpus in <build>/fuzz-targets.txt, one "binary corpus" line each, for CI to run.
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
        vorma_register_fuzzer(NAME ${F_NAME} CORPUS ${F_CORPUS} LIBS ${F_LIBS})
    endif()
endfunction()

# Included once per folder with fuzz targets; the manifest and the build target are made once.
set(VORMA_FUZZ_MANIFEST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
get_property(vorma_fuzz_set_up GLOBAL PROPERTY VORMA_FUZZ_SET_UP)
if(VORMA_FUZZ AND NOT vorma_fuzz_set_up)
    set_property(GLOBAL PROPERTY VORMA_FUZZ_SET_UP TRUE)
    file(WRITE ${VORMA_FUZZ_MANIFEST} "")
    add_custom_target(vorma_fuzzers)
endif()

function(vorma_register_fuzzer)
    cmake_parse_arguments(F "" "NAME;CORPUS" "LIBS" ${ARGN})
    add_dependencies(vorma_fuzzers ${F_NAME})
    file(APPEND ${VORMA_FUZZ_MANIFEST} "${CMAKE_CURRENT_BINARY_DIR}/${F_NAME} ${F_CORPUS}\n")
    foreach(lib IN LISTS F_LIBS)
        if(TARGET ${lib})
            get_target_property(type ${lib} TYPE)
            get_target_property(imported ${lib} IMPORTED)
            if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
                target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
            endif()
        endif()
    endforeach()
endfunction()
