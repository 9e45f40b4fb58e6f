# The settings store: its own small target so that tests and the app link just this.
add_library(vorma_settings STATIC
    Settings.h
    SettingsStore.cpp
    SettingsStore.h
)
target_include_directories(vorma_settings PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vorma_settings PUBLIC Qt6::Core)
