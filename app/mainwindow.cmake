# The main window's controls, layout and painting: plain classes and the widgets the main
# window is built from. Included by app/CMakeLists.txt.
add_library(vorma_mainwindow STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ButtonTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ButtonTable.h
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowButtons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowButtons.h
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowLayout.h
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowPainter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowPainter.h
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowSizing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowSizing.h
)
target_include_directories(vorma_mainwindow PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorma_mainwindow PUBLIC Qt6::Widgets vorma_resources vorma_video)

# The preferences dialogs, working on the phone's settings through PreferencesHost.
add_library(vorma_prefs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AboutDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AboutDialog.h
    ${CMAKE_CURRENT_LIST_DIR}/OptionsDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OptionsDialog.h
    ${CMAKE_CURRENT_LIST_DIR}/OptionsLogic.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OptionsLogic.h
    ${CMAKE_CURRENT_LIST_DIR}/PreferencesHost.h
    ${CMAKE_CURRENT_LIST_DIR}/SliderDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SliderDialog.h
)
target_include_directories(vorma_prefs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorma_prefs PUBLIC Qt6::Widgets vorma_resources vorma_video)
