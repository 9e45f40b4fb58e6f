# vorma_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [QT]
# Tests labelled "sound" or "router" run alone (RUN_SERIAL).
#                [LAUNCHER <command...>])
# One GoogleTest (or Qt Test with QT) executable registered with CTest. Every test runs
# with the offscreen platform so that nothing needs a display. LAUNCHER runs the test
# executable through a command, e.g. one that provides a sound server.
function(vorma_add_test)
    cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT;LAUNCHER" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    if(T_QT)
        target_link_libraries(${T_NAME} PRIVATE Qt6::Test)
    else()
        target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg-data;${T_ENVIRONMENT}")
    # Sound played and recorded in real time, and a router of the test's own that must
    # answer in time: under a full parallel run the machine's load would decide them, so
    # they run alone.
    if("sound" IN_LIST T_LABELS OR "router" IN_LIST T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()
