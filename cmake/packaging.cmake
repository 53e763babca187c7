# Install rules and packages: libcorvid.so, corvid.h, corvid-host and a
# pkg-config file on Linux; a zip for Windows users.
include(GNUInstallDirs)

set(corvid_dissector ${PROJECT_SOURCE_DIR}/tools/wireshark/corvid.lua)

if(WIN32)
  # Users unpack the zip and copy the DLL next to their program, so the zip
  # holds one flat folder, and corvid-host.exe finds corvid.dll beside it.
  install(PROGRAMS $<TARGET_FILE:corvid> $<TARGET_FILE:corvid-host>
    DESTINATION .)
  install(FILES ${corvid_dissector} DESTINATION wireshark)
  # Notepad on older Windows shows a file without CR LF as one line.
  configure_file(${PROJECT_SOURCE_DIR}/docs/USERS.txt
    ${PROJECT_BINARY_DIR}/USERS.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/USERS.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME corvid-${PROJECT_VERSION}-win32)
else()
  install(TARGETS corvid LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS corvid-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/corvid.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${corvid_dissector}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/corvid/wireshark)

  set(pc_dir ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH pc_prefix ${pc_dir} ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pc_prefix "${pc_prefix}")
  file(RELATIVE_PATH pc_libdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
  file(RELATIVE_PATH pc_includedir ${CMAKE_INSTALL_PREFIX}
    ${CMAKE_INSTALL_FULL_INCLUDEDIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/corvid.pc.in
    ${PROJECT_BINARY_DIR}/corvid.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/corvid.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME
    corvid-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_NAME corvid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "IPX driver calls carried as UDP datagrams on port 8054")
include(CPack)
