# corvid_shipped_text(SOURCE OUTPUT [CRLF] [BESIDE PATH=NAME...])
#
# Writes the guide SOURCE (a path in the source tree) to OUTPUT as a package
# ships it. In the source its links name the source's files; in a package
# only the files shipped beside it are there. So each link to a file that
# BESIDE names (by its path in the source, then its name in the package)
# leads to that name, its text too where it was the path; any other link to
# a file of the source becomes plain text that says where the file is,
# rather than a link that leads nowhere. The rest is left as it stands
# (configure_file would take its @ and ${ for variables); CRLF gives it
# Windows' line ends.
function(corvid_shipped_text source output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CRLF" "" "BESIDE")
  set(path ${PROJECT_SOURCE_DIR}/${source})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  file(READ ${path} text)
  get_filename_component(folder ${path} DIRECTORY)
  string(REGEX MATCHALL "\\[[^]]*\\]\\([^)]*\\)" links "${text}")
  list(REMOVE_DUPLICATES links)
  foreach(link IN LISTS links)
    string(REGEX MATCH "^\\[([^]]*)\\]\\(([^)#]*)(#[^)]*)?\\)$" parts "${link}")
    set(label "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    set(anchor "${CMAKE_MATCH_3}")
    # Addresses and the guide's own headings lead where they did.
    if(target MATCHES "^[a-z]+:" OR target STREQUAL "")
      continue()
    endif()
    get_filename_component(linked ${target} ABSOLUTE BASE_DIR ${folder})
    file(RELATIVE_PATH linked ${PROJECT_SOURCE_DIR} ${linked})
    set(name "")
    foreach(pair IN LISTS arg_BESIDE)
      string(FIND "${pair}" "=" at)
      string(SUBSTRING "${pair}" 0 ${at} from)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${pair}" ${at} -1 to)
      if(from STREQUAL linked)
        set(name ${to})
      endif()
    endforeach()
    if(name AND label STREQUAL target)
      set(shipped "[${name}](${name}${anchor})")
    elseif(name)
      set(shipped "[${label}](${name}${anchor})")
    elseif(label STREQUAL linked)
      set(shipped "${label} of corvid's source")
    else()
      set(shipped "${label} (${linked} of corvid's source)")
    endif()
    string(REPLACE "${link}" "${shipped}" text "${text}")
  endforeach()
  if(arg_CRLF)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${output} "${text}")
endfunction()

# corvid_titled_guide(SOURCE OUTPUT [CRLF])
#
# Writes the guide SOURCE, whose first line is its title and whose second
# underlines it with =, to OUTPUT with its @VARIABLES@ filled in as
# configure_file fills them. The underline is drawn again as long as the
# title is then: a version is seldom as long as its @PROJECT_VERSION@.
function(corvid_titled_guide source output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CRLF" "" "")
  set(path ${PROJECT_SOURCE_DIR}/${source})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  file(READ ${path} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(FIND "${text}" "\n" title_end)
  string(SUBSTRING "${text}" 0 ${title_end} title)
  string(LENGTH "${title}" title_width)
  string(REPEAT "=" ${title_width} underline)
  string(REGEX REPLACE "^([^\n]*\n)=+\n" "\\1${underline}\n" text "${text}")
  if(arg_CRLF)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${output} "${text}")
endfunction()
