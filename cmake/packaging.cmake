# Install rules and packages: libcorvid.so, corvid.h, corvid-host and a
# pkg-config file on Linux, as a tarball and a Debian package; a zip for
# Windows users. Each carries the licence.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/shipped_text.cmake)

set(corvid_dissector ${PROJECT_SOURCE_DIR}/tools/wireshark/corvid.lua)

# An install that strips, as the packages' do, strips each binary and links
# it to its debug information, which stays in the build beside the built
# file as NAME.debug for a debugger to find when it is copied beside the
# installed one.
function(corvid_install_stripped target destination)
  set(built $<TARGET_FILE:${target}>)
  set(installed
    "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>")
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"${built}\"
      \"${built}.debug\" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.gnu_debuglink
      \"--add-gnu-debuglink=${built}.debug\" \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endfunction()

if(WIN32)
  # Users unpack the zip and copy the DLL next to their program, so the zip
  # holds one flat folder, and corvid-host.exe finds corvid.dll beside it.
  install(PROGRAMS $<TARGET_FILE:corvid> $<TARGET_FILE:corvid-host>
    DESTINATION .)
  # The call tracer, for a session in the driver's place (USERS.txt).
  install(PROGRAMS $<TARGET_FILE:corvid-trace> DESTINATION .)
  foreach(binary corvid corvid-host corvid-trace)
    corvid_install_stripped(${binary} .)
  endforeach()
  install(FILES ${corvid_dissector} DESTINATION wireshark)
  # Notepad on older Windows shows a file without CR LF as one line.
  corvid_titled_guide(docs/USERS.txt ${PROJECT_BINARY_DIR}/USERS.txt CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/USERS.txt DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  # The guides for friends at other homes and for sites joined at their
  # routers, as text with CR LF, each leading to the other beside it.
  set(beside docs/ACROSS-INTERNET.md=ACROSS-INTERNET.txt
    docs/ACROSS-SITES.md=ACROSS-SITES.txt docs/USERS.txt=USERS.txt LICENSE=LICENSE.txt
    NEWS.md=NEWS.txt)
  foreach(guide ACROSS-INTERNET ACROSS-SITES)
    corvid_shipped_text(docs/${guide}.md ${PROJECT_BINARY_DIR}/${guide}.txt CRLF
      BESIDE ${beside})
    install(FILES ${PROJECT_BINARY_DIR}/${guide}.txt DESTINATION .)
  endforeach()
  # What changed in this release, for players who had the one before.
  corvid_shipped_text(NEWS.md ${PROJECT_BINARY_DIR}/NEWS.txt CRLF BESIDE ${beside})
  install(FILES ${PROJECT_BINARY_DIR}/NEWS.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME corvid-${PROJECT_VERSION}-win32)
else()
  install(TARGETS corvid LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # The call tracer, which loads the libcorvid.so beside it.
  install(TARGETS corvid-trace LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS corvid-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  corvid_install_stripped(corvid ${CMAKE_INSTALL_LIBDIR})
  corvid_install_stripped(corvid-trace ${CMAKE_INSTALL_LIBDIR})
  corvid_install_stripped(corvid-host ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/corvid.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${corvid_dissector}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/corvid/wireshark)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The guides: the project's README, the users' part for Linux, and those
  # for friends at other homes and for sites joined at their routers, each
  # leading to the others beside it.
  corvid_titled_guide(docs/USERS-LINUX.txt ${PROJECT_BINARY_DIR}/USERS.txt)
  install(FILES ${PROJECT_BINARY_DIR}/USERS.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(beside README.md=README.md LICENSE=LICENSE docs/USERS-LINUX.txt=USERS.txt
    docs/ACROSS-INTERNET.md=ACROSS-INTERNET.md docs/ACROSS-SITES.md=ACROSS-SITES.md
    NEWS.md=NEWS.md)
  foreach(guide README.md docs/ACROSS-INTERNET.md docs/ACROSS-SITES.md NEWS.md)
    get_filename_component(name ${guide} NAME)
    corvid_shipped_text(${guide} ${PROJECT_BINARY_DIR}/shipped/${name} BESIDE ${beside})
    install(FILES ${PROJECT_BINARY_DIR}/shipped/${name} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endforeach()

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

  # What a player of a Windows game under Wine reads first in either
  # package: libcorvid.so is for Linux programs.
  set(CORVID_WINE_LINE
    "A Windows game under Wine needs corvid.dll from corvid-${PROJECT_VERSION}-win32.zip too.")
  # The tarball's README, at the top of its folder, where the Debian
  # package has none (tarball_readme.cmake).
  corvid_titled_guide(cmake/README.txt.in ${PROJECT_BINARY_DIR}/README.txt)

  set(CPACK_GENERATOR TGZ DEB)
  # Both name the architecture as Debian does (amd64, not x86_64), so that
  # the tarball and the package of one build read alike.
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE debian_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT debian_arch)
    set(debian_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_arch})
  set(CPACK_PACKAGE_FILE_NAME corvid-${PROJECT_VERSION}-linux-${debian_arch})
  # The Debian package installs under /usr and is named as Debian names
  # packages: corvid_VERSION_ARCH.deb. Its dependencies are those of the
  # built files, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The licence also where Debian looks for a package's; the README at the
  # tarball's top.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_copyright.cmake
    ${PROJECT_SOURCE_DIR}/cmake/tarball_readme.cmake)
  set(CPACK_CORVID_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_CORVID_TARBALL_README ${PROJECT_BINARY_DIR}/README.txt)
  set(CPACK_CORVID_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_PACKAGE_CONTACT "the corvid developers")
  set(CPACK_PACKAGE_DESCRIPTION
    "corvid takes the place of the IPX driver DLL of a 32-bit Windows host\n\
program and carries its packets as UDP datagrams on port 8054 over IPv4.\n\
This package holds the Linux build: libcorvid.so with the same ten calls,\n\
its header and pkg-config file, the corvid-host tool that drives the calls\n\
and checks a LAN, the call tracer libcorvid-trace.so, a Wireshark dissector\n\
for the datagrams, and a users' guide, /usr/${CMAKE_INSTALL_DOCDIR}/USERS.txt.\n\
\n\
${CORVID_WINE_LINE}")
endif()

# Stripped, as scripts/package strips the install tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME corvid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "IPX driver calls carried as UDP datagrams on port 8054")
include(CPack)
