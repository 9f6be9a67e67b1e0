# What an installed copy carries besides the programs, and the Debian
# package of it (make package: cpack -G DEB in the build folder).
if(NOT WIN32 AND NOT APPLE)
  # The manual pages, compressed as Debian installs them.
  find_program(VORNEL_GZIP gzip)
  set(vornel_man_pages vornel-export.1 vornel-genlog.1 vornel-merge.1)
  if(VORNEL_BUILD_LIVE OR VORNEL_BUILD_UI)
    list(APPEND vornel_man_pages vornel-live.1 vornel-upload.1)
  endif()
  if(VORNEL_BUILD_UI)
    list(APPEND vornel_man_pages vornel-report.1)
  endif()
  foreach(page ${vornel_man_pages})
    set(source ${PROJECT_SOURCE_DIR}/man/${page})
    if(VORNEL_GZIP)
      set(packed ${PROJECT_BINARY_DIR}/man/${page}.gz)
      add_custom_command(OUTPUT ${packed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${VORNEL_GZIP} -9n -c ${source} > ${packed}
        DEPENDS ${source} VERBATIM)
      list(APPEND vornel_packed_pages ${packed})
    else()
      list(APPEND vornel_packed_pages ${source})
    endif()
  endforeach()
  add_custom_target(vornel_man_pages ALL DEPENDS ${vornel_packed_pages})
  install(FILES ${vornel_packed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# An example settings file and, where there is one, the example limits.
set(vornel_examples ${PROJECT_SOURCE_DIR}/examples/conf.ini ${PROJECT_SOURCE_DIR}/examples/live.conf
                    ${PROJECT_SOURCE_DIR}/examples/sample.kss)
if(EXISTS ${PROJECT_SOURCE_DIR}/examples/limits.ini)
  list(APPEND vornel_examples ${PROJECT_SOURCE_DIR}/examples/limits.ini)
endif()
install(FILES ${vornel_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME vornel)
set(CPACK_PACKAGE_VENDOR "VORNEL ground station software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VORNEL telemetry beacon decoder")
set(CPACK_PACKAGE_DESCRIPTION
    "Decodes the telemetry beacons of the satellite VORNEL from KISS logs: a window that shows, charts and "
    "exports the records, and command-line tools that export them (vornel-export), merge the logs of several "
    "ground stations (vornel-merge), write synthetic logs (vornel-genlog), receive from a TNC (vornel-live) and "
    "share received frames with a telemetry server (vornel-upload).")
set(CPACK_PACKAGE_CONTACT "VORNEL ground station software <vornel@localhost>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vornel)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(APPLE)
  set(CPACK_GENERATOR DragNDrop)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The runtime packages, as dpkg-shlibdeps finds them from the programs'
# libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library names them: the window's platform
# plugins, OpenSSL, which Qt Network loads for HTTPS (sharing frames), and
# dygraphs, which vornel-live's status page serves from its installed place.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libssl3, libjs-dygraphs")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
