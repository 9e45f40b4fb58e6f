# The Debian package's build flags: with VORMA_DEBIAN_BUILD_FLAGS on, the compiler and
# linker flags dpkg-buildflags gives for a hardened package (fortified functions, strong
# stack protector, read-only relocations bound now; PIE is the compiler's default) are
# added to every target. tools/build-deb.sh builds the .deb that way.
option(VORMA_DEBIAN_BUILD_FLAGS "Build with the hardening flags of dpkg-buildflags" OFF)
if(NOT VORMA_DEBIAN_BUILD_FLAGS)
    return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    # The build tree's own optimisation level and debug settings stay.
    string(REGEX REPLACE "(^| )-(g|O[0-9s]?)( |$)" " " flags_${kind} "${flags_${kind}}")
    string(REGEX REPLACE "-ffile-prefix-map=[^ ]*" "" flags_${kind} "${flags_${kind}}")
endforeach()
string(APPEND CMAKE_C_FLAGS " ${flags_CPPFLAGS} ${flags_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${flags_CPPFLAGS} ${flags_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${flags_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${flags_LDFLAGS}")
message(STATUS "Debian build flags: ${CMAKE_CXX_FLAGS} | ${CMAKE_EXE_LINKER_FLAGS}")

# The package's programs are stripped as dh_strip strips them, without the compilers'
# .comment notes that lintian points out.
set(vorma_strip ${PROJECT_BINARY_DIR}/debian-strip.sh)
file(WRITE ${vorma_strip}
     "#!/bin/sh\nexec '${CMAKE_STRIP}' --remove-section=.comment --remove-section=.note \"$@\"\n")
file(CHMOD ${vorma_strip} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_STRIP ${vorma_strip})
