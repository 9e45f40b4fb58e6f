# The media of a call: camera, video sender, sound, decoding and statistics.
# Included by app/CMakeLists.txt after vorma_app.
add_library(vorma_media STATIC
    ${CMAKE_CURRENT_LIST_DIR}/MediaFlow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MediaFlow.h
    ${CMAKE_CURRENT_LIST_DIR}/WakeEvent.h
)
target_include_directories(vorma_media PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorma_media PUBLIC
    vorma_net
    vorma_video
    vorma_audio
    vorma_codec
    vorma_settings
    Threads::Threads
    Qt6::Widgets
)
target_link_libraries(vorma_app PUBLIC vorma_media)
