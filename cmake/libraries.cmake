# The libraries of cmake/libraries.txt and the licence files made from it.
# include() sets TARNWICK_LIBRARY_NAMES (the names, in the list's order) and
# for each name TARNWICK_LIBRARY_SOURCE_<name> (its Debian source package)
# and TARNWICK_LIBRARY_DEV_<name> (its Debian -dev package), and
# TARNWICK_LIBRARY_LIST, the names joined by commas.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/libraries.txt)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/libraries.txt tarnwick_library_lines REGEX "^[^#]")
set(TARNWICK_LIBRARY_NAMES)
foreach(line IN LISTS tarnwick_library_lines)
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "cmake/libraries.txt: \"${line}\" is not NAME SOURCE DEV-PACKAGE")
  endif()
  list(GET fields 0 name)
  list(GET fields 1 TARNWICK_LIBRARY_SOURCE_${name})
  list(GET fields 2 TARNWICK_LIBRARY_DEV_${name})
  list(APPEND TARNWICK_LIBRARY_NAMES ${name})
endforeach()
# The names joined by commas, for the tests.
string(REPLACE ";" "," TARNWICK_LIBRARY_LIST "${TARNWICK_LIBRARY_NAMES}")

# The Debian licences that a copyright file refers to by their path on a
# Debian system, as "LICENCE-NAME;..." in `out`.
function(tarnwick_referred_licences text out)
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]" paths "${text}")
  set(names)
  foreach(path IN LISTS paths)
    get_filename_component(name "${path}" NAME)
    if(EXISTS "${path}")
      list(APPEND names ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Writes `file`: `intro`, then a part for each "TITLE|COPYRIGHT-FILE" of
# `parts`, that file's text whole. For Windows (WINDOWS set) then the full
# text of every Debian licence they refer to by its path on a Debian system,
# so that the file stands alone there, and every line ends in CR LF, for
# Windows' editors.
function(tarnwick_write_licences file intro parts windows)
  set(rule "================================================================================")
  set(text "${intro}")
  set(referred)
  foreach(part IN LISTS parts)
    string(REPLACE "|" ";" fields "${part}")
    list(GET fields 0 title)
    list(GET fields 1 copyright)
    if(NOT EXISTS "${copyright}")
      message(FATAL_ERROR "${title}: its copyright file ${copyright} is missing")
    endif()
    file(READ "${copyright}" body)
    string(STRIP "${body}" body)
    if(body STREQUAL "")
      message(FATAL_ERROR "${title}: its copyright file ${copyright} is empty")
    endif()
    tarnwick_referred_licences("${body}" names)
    list(APPEND referred ${names})
    string(APPEND text "\n${rule}\n${title}\n${rule}\n\n${body}\n")
  endforeach()
  list(REMOVE_DUPLICATES referred)
  list(SORT referred)
  if(NOT windows)
    set(referred)
  endif()
  foreach(name IN LISTS referred)
    file(READ "/usr/share/common-licenses/${name}" body)
    string(STRIP "${body}" body)
    string(APPEND text "\n${rule}\nThe licence ${name}, which the texts above refer to as"
                       "\n/usr/share/common-licenses/${name}\n${rule}\n\n${body}\n")
  endforeach()
  if(windows)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE "${file}" "${text}")
endfunction()

# The Debian package that installed `path`, in `out`.
function(tarnwick_package_of path out)
  get_filename_component(real "${path}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner RESULT_VARIABLE status
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    execute_process(COMMAND dpkg-query -S "${path}" OUTPUT_VARIABLE owner RESULT_VARIABLE status
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no Debian package owns ${path}, so its licence is unknown")
  endif()
  string(REGEX REPLACE ":.*" "" package "${owner}")
  set(${out} ${package} PARENT_SCOPE)
endfunction()

# "PACKAGE VERSION" of an installed Debian package, in `out`.
function(tarnwick_installed_version package out)
  execute_process(COMMAND dpkg-query -W "-f=\${Version}" ${package} OUTPUT_VARIABLE version
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${package} is not installed")
  endif()
  set(${out} "${package} ${version}" PARENT_SCOPE)
endfunction()
