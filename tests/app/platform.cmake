# Tests of app/platform.cmake's vorma_platform.
vorma_add_test(NAME app_platform_selection_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformSelectionTest.cpp
    LIBS vorma_platform
    LABELS app packaging)
target_compile_definitions(app_platform_selection_test PRIVATE VORMA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
