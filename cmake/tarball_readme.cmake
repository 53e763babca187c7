# Run by CPack on the staged files of each package: the tarball unpacks to
# one folder, whose README at the top sends its reader to the guide deep
# inside it. The Debian package installs under /usr, where no README goes.
if(CPACK_GENERATOR STREQUAL "TGZ")
  configure_file(${CPACK_CORVID_TARBALL_README}
    ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/README.txt
    COPYONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
