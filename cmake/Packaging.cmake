# Desktop integration and the Debian package: what `cmake --install` and `cpack` put
# where. Everything is tied to the vormaphone program; without it nothing is installed.
include(GNUInstallDirs)

set(VORMA_APP_ID com.vormamedia.VormaPhone)
set(VORMA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VORMA_DESKTOP_FILE ${PROJECT_SOURCE_DIR}/resources/desktop/${VORMA_APP_ID}.desktop)
set(VORMA_METAINFO_FILE ${PROJECT_BINARY_DIR}/${VORMA_APP_ID}.metainfo.xml)

# AppStream takes the home page and the screenshots only as web addresses. The project
# has none yet; once it has, VORMA_PROJECT_URL names it and the screenshots of
# docs/screenshots are given at the same places below it as in the repository.
set(VORMA_PROJECT_URL "" CACHE STRING "The project's home page (https://...), where docs/screenshots is published")
set(VORMA_SCREENSHOTS
    "main-simple-in-call.png|A call: the partner's picture and the phone's own window"
    "main-incoming-call.png|An incoming call"
    "address-book.png|The address book"
    "statistics-view.png|Traffic and frame rate statistics during a call")
function(vorma_metainfo_links url out)
    if(NOT url)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    set(links "  <url type=\"homepage\">${url}</url>\n  <screenshots>\n")
    set(kind " type=\"default\"")
    foreach(shot IN LISTS VORMA_SCREENSHOTS)
        string(REPLACE "|" ";" parts "${shot}")
        list(GET parts 0 file)
        list(GET parts 1 caption)
        string(APPEND links "    <screenshot${kind}>\n      <caption>${caption}</caption>\n"
                            "      <image>${url}/docs/screenshots/${file}</image>\n    </screenshot>\n")
        set(kind "")
    endforeach()
    string(APPEND links "  </screenshots>\n")
    set(${out} "${links}" PARENT_SCOPE)
endfunction()
vorma_metainfo_links("${VORMA_PROJECT_URL}" VORMA_METAINFO_LINKS)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/${VORMA_APP_ID}.metainfo.xml.in ${VORMA_METAINFO_FILE}
               @ONLY)
# The same with an example address, so that the screenshots' part is checked too.
vorma_metainfo_links("https://vormaphone.example.org" VORMA_METAINFO_LINKS)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/${VORMA_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/metainfo-with-project-url.xml @ONLY)

if(NOT TARGET vormaphone)
    return()
endif()

# Debian wants the changelog and the manual page compressed with gzip -9n.
set(VORMA_PACKAGE_DOCS ${PROJECT_BINARY_DIR}/package-docs)
file(MAKE_DIRECTORY ${VORMA_PACKAGE_DOCS})
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${VORMA_PACKAGE_DOCS}/changelog @ONLY)
foreach(page vormaphone.1 vormabook.1)
    configure_file(${PROJECT_SOURCE_DIR}/resources/debian/${page} ${VORMA_PACKAGE_DOCS}/${page} COPYONLY)
endforeach()
execute_process(COMMAND gzip -9nf changelog vormaphone.1 vormabook.1
                WORKING_DIRECTORY ${VORMA_PACKAGE_DOCS} COMMAND_ERROR_IS_FATAL ANY)

install(TARGETS vormaphone vormabook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VORMA_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORMA_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS VORMA_ICON_SIZES)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/vormaphone-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vormaphone.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/vormaphone.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VORMA_PACKAGE_DOCS}/vormaphone.1.gz ${VORMA_PACKAGE_DOCS}/vormabook.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${VORMA_PACKAGE_DOCS}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vormaphone)

# Debian package. The shared-library dependencies come from dpkg-shlibdeps; what it
# cannot see are the sound server behind the PulseAudio client library and the
# Wayland platform plugin that the phone falls back to where XWayland is missing.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vormaphone)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vorma Media")
set(CPACK_PACKAGE_CONTACT "Vorma Media <vormaphone@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video phone for calls between two computers")
set(CPACK_PACKAGE_DESCRIPTION
    "Vorma VideoPhone calls another computer directly by its host name or IPv4
address, without a server. While the call lasts, both sides send their live
camera picture, compressed by the phone's own video codec, and their
microphone sound, compressed to GSM 06.10, over one TCP connection.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
