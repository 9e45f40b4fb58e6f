# tests of the main window's controls, layout and painting (app/mainwindow/)
vorma_add_test(NAME app_mainwindow_layout_test
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowLayoutTest.cpp
               LIBS vorma_mainwindow)
vorma_add_test(NAME app_mainwindow_widgets_test
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowPainterTest.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/MainWindowButtonsTest.cpp
                       ${CMAKE_SOURCE_DIR}/tests/video/WidgetTestMain.cpp
               LIBS vorma_mainwindow vorma_ui vorma_video Qt6::Test)
vorma_add_test(NAME app_preferences_test
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreferencesTest.cpp
                       ${CMAKE_SOURCE_DIR}/tests/video/WidgetTestMain.cpp
               LIBS vorma_prefs)
