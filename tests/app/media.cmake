# tests of the media flow (app/media.cmake)
vorma_add_test(NAME app_media_flow_test
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaFlowTest.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/MediaRig.h
               LIBS vorma_app vorma_audio_fake)
target_include_directories(app_media_flow_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/video)
