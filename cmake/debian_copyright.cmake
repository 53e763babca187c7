# Run by CPack on the staged files of each package: the Debian package also
# carries the licence where Debian keeps a package's, as copyright in its
# documentation folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  configure_file(${CPACK_CORVID_LICENSE}
    ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_CORVID_DOCDIR}/copyright
    COPYONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
