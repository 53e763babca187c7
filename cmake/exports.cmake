# The ten exports are listed once, in src/corvid.def, with the host's names
# and ordinals. corvid_exports() derives from it what each library built on
# them needs: a .def of its own name for Windows, a version script for Linux,
# and a header with the names in ordinal order.
set(CORVID_DEF ${CMAKE_CURRENT_LIST_DIR}/../src/corvid.def)
get_filename_component(CORVID_DEF ${CORVID_DEF} ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVID_DEF})

# The exported names, ordered by ordinal.
function(corvid_export_names out)
  file(STRINGS ${CORVID_DEF} lines REGEX "^ +[A-Za-z_0-9]+ = .* @[0-9]+$")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^ +([A-Za-z_0-9]+) = .* @([0-9]+)$" "\\2" ordinal "${line}")
    string(REGEX REPLACE "^ +([A-Za-z_0-9]+) = .*$" "\\1" name "${line}")
    set(by_ordinal_${ordinal} ${name})
  endforeach()
  list(LENGTH lines count)
  foreach(ordinal RANGE 1 ${count})
    if(NOT DEFINED by_ordinal_${ordinal})
      message(FATAL_ERROR "${CORVID_DEF}: no export has ordinal ${ordinal}")
    endif()
    list(APPEND names ${by_ordinal_${ordinal}})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# corvid_exports(TARGET DLL_NAME): TARGET exports exactly the ten, as DLL_NAME
# on Windows.
function(corvid_exports target dll_name)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports)
  if(WIN32)
    file(READ ${CORVID_DEF} def)
    string(REGEX REPLACE "LIBRARY [^\n]*" "LIBRARY ${dll_name}" def "${def}")
    file(WRITE ${folder}/${target}.def.new "${def}")
    configure_file(${folder}/${target}.def.new ${folder}/${target}.def COPYONLY)
    target_sources(${target} PRIVATE ${folder}/${target}.def)
  else()
    corvid_export_names(names)
    set(script "{\n  global:\n")
    foreach(name IN LISTS names)
      string(APPEND script "    ${name};\n")
    endforeach()
    string(APPEND script "  local: *;\n};\n")
    file(WRITE ${folder}/${target}.map.new "${script}")
    configure_file(${folder}/${target}.map.new ${folder}/${target}.map COPYONLY)
    # Nothing but the ten exports leaves the library.
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${folder}/${target}.map -Wl,--no-undefined)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${folder}/${target}.map)
  endif()
endfunction()

# corvid_export_names_header(FILE): writes FILE, which defines
# CORVID_EXPORT_NAMES as the names in ordinal order, for a C array.
function(corvid_export_names_header file)
  corvid_export_names(names)
  set(text "/* Made by cmake/exports.cmake from src/corvid.def. */\n#define CORVID_EXPORT_NAMES")
  foreach(name IN LISTS names)
    string(APPEND text " \"${name}\",")
  endforeach()
  file(WRITE ${file}.new "${text}\n")
  configure_file(${file}.new ${file} COPYONLY)
endfunction()
