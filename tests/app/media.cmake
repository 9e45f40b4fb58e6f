# tests of the media flow (app/media.cmake)
vorma_add_test(NAME app_media_flow_test
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaFlowTest.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/MediaRig.h
                       ${CMAKE_SOURCE_DIR}/tests/video/WidgetTestMain.cpp
               LIBS vorma_app vorma_audio_fake)
vorma_add_test(NAME app_media_call_test
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaCallTest.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/MediaRig.h
                       ${CMAKE_SOURCE_DIR}/tests/video/WidgetTestMain.cpp
               LIBS vorma_app vorma_audio_fake
               LABELS twophone
               TIMEOUT 120)
