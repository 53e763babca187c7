# corvid_version_resource(TARGET DESCRIPTION): gives a Windows DLL or program
# a version resource, so that the file's properties in Windows show the
# product, its version and what the file is. Elsewhere it does nothing.
#
#   corvid_version_resource(corvid-host "corvid LAN check and scriptable host")
#
# Included from the top-level CMakeLists.txt, since a language is enabled
# for the whole tree.
if(WIN32)
  enable_language(RC)
endif()

set(corvid_version_template ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

function(corvid_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
  else()
    set(file_type VFT_DLL)
  endif()
  # The resource's fixed part holds four numbers; a missing one is 0.
  set(version_numbers "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(number "${PROJECT_VERSION_${part}}")
    if(number STREQUAL "")
      set(number 0)
    endif()
    list(APPEND version_numbers ${number})
  endforeach()
  list(JOIN version_numbers "," version_numbers)
  # The file name is known only when the build is generated.
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${corvid_version_template} ${resource}.in @ONLY)
  file(GENERATE OUTPUT ${resource} INPUT ${resource}.in)
  target_sources(${target} PRIVATE ${resource})
endfunction()
