# Platform selection for the desktop session (XWayland preference, compositor moves).
# Kept out of vorma_app so that it can be linked and tested on its own.
add_library(vorma_platform STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PlatformSelection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlatformSelection.h)
target_include_directories(vorma_platform PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorma_platform PUBLIC Qt6::Gui)
# The program selects the platform before its QApplication exists, and the main window's
# drag code asks HandDragToCompositor first.
if(TARGET vorma_app)
    target_link_libraries(vorma_app PUBLIC vorma_platform)
endif()
