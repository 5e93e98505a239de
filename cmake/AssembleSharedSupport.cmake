# Assembles the shared data folder TARGET: every entry of Debian's rime data
# folder DEBIAN, linked, overlaid by the project's shipped files from SOURCE
# (which win), and a default.yaml that lists the schemas TOVI ships. The files
# of the Debian packages the schema catalogue CATALOGUE packs stay out (their
# prebuilt files too): the programs offer those schemas only as packages.
# This is the folder the programs read; librime compiles with DEBIAN itself,
# as the desktop's RIME frontends do, and finds the shipped tovi.yaml in the
# user folder, where every deploy puts it. The "tovi"
# folder is a real folder of links, so that the generated tovi/LIBRIME_VERSION
# (the version of the librime the build uses, LIBRIME_VERSION) stays out of the
# source tree, and so does tovi/VERSION, the version of the Debian package the
# base dictionary comes from.
#
# The schema list is written into the default configuration itself, not only
# patched in by the shipped defaults layer: whatever reads the shared
# default.yaml before the first deploy (the vocabulary mounting) must see the
# schemas the deploy builds, not Debian's own list.
#
#   cmake -DDEBIAN=<folder> -DSOURCE=<folder> -DTARGET=<folder> -DLIBRIME_VERSION=<version>
#         -DCATALOGUE=<scheme-packages.json> -DLICENSE=<file> -P AssembleSharedSupport.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)

foreach(variable DEBIAN SOURCE TARGET LIBRIME_VERSION CATALOGUE LICENSE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "AssembleSharedSupport: ${variable} is not set")
  endif()
endforeach()
if(NOT EXISTS "${DEBIAN}/default.yaml")
  message(FATAL_ERROR "${DEBIAN} holds no default.yaml: install rime-prelude and the rime-data packages")
endif()

set(excluded)
scheme_catalogue_debian_packages("${CATALOGUE}" catalogue_packages)
foreach(package IN LISTS catalogue_packages)
  debian_package_files(${package} "${DEBIAN}" files)
  list(APPEND excluded ${files})
endforeach()

# Links DEBIAN/<path> as TARGET/<path>; a folder holding an excluded file
# becomes a folder of links to the rest, or nothing when nothing is left.
function(link_debian_entry path)
  if(path IN_LIST excluded)
    return()
  endif()
  foreach(file IN LISTS excluded)
    string(FIND "${file}" "${path}/" position)
    if(position EQUAL 0)
      file(MAKE_DIRECTORY "${TARGET}/${path}")
      file(GLOB children RELATIVE "${DEBIAN}/${path}" "${DEBIAN}/${path}/*")
      foreach(child IN LISTS children)
        link_debian_entry("${path}/${child}")
      endforeach()
      file(GLOB left "${TARGET}/${path}/*")
      if(NOT left)
        file(REMOVE_RECURSE "${TARGET}/${path}")
      endif()
      return()
    endif()
  endforeach()
  file(CREATE_LINK "${DEBIAN}/${path}" "${TARGET}/${path}" SYMBOLIC)
endfunction()

file(REMOVE_RECURSE "${TARGET}")
file(MAKE_DIRECTORY "${TARGET}")
file(GLOB debian_entries RELATIVE "${DEBIAN}" "${DEBIAN}/*")
file(GLOB shipped_entries RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(name IN LISTS debian_entries)
  if(NOT name IN_LIST shipped_entries AND NOT name STREQUAL "default.yaml")
    link_debian_entry("${name}")
  endif()
endforeach()
foreach(name IN LISTS shipped_entries)
  if(NOT name STREQUAL "tovi")
    file(CREATE_LINK "${SOURCE}/${name}" "${TARGET}/${name}" SYMBOLIC)
  endif()
endforeach()
file(MAKE_DIRECTORY "${TARGET}/tovi")
file(GLOB tovi_entries RELATIVE "${SOURCE}/tovi" "${SOURCE}/tovi/*")
foreach(name IN LISTS tovi_entries)
  file(CREATE_LINK "${SOURCE}/tovi/${name}" "${TARGET}/tovi/${name}" SYMBOLIC)
endforeach()
# The project's licence ships beside its third-party notices.
file(CREATE_LINK "${LICENSE}" "${TARGET}/tovi/LICENSE" SYMBOLIC)
file(WRITE "${TARGET}/tovi/LIBRIME_VERSION" "${LIBRIME_VERSION}\n")
# The base dictionary is Debian's luna_pinyin: tovi/VERSION names the
# installed package's version, as dpkg reports it.
execute_process(COMMAND dpkg-query -W "-f=\${Version}" rime-data-luna-pinyin
  OUTPUT_VARIABLE luna_version RESULT_VARIABLE luna_status ERROR_QUIET)
if(luna_status EQUAL 0 AND NOT luna_version STREQUAL "")
  file(WRITE "${TARGET}/tovi/VERSION" "rime-data-luna-pinyin ${luna_version}\n")
endif()

set(shipped_defaults "${SOURCE}/tovi/defaults/default.yaml")
file(STRINGS "${shipped_defaults}" schema_lines REGEX "^ +- schema: ")
if(NOT schema_lines)
  message(FATAL_ERROR "${shipped_defaults} lists no schema")
endif()
set(schema_list "# The schemas TOVI ships (tovi/defaults/default.yaml).\nschema_list:\n")
foreach(line IN LISTS schema_lines)
  string(REGEX REPLACE "^ +- schema: *" "" id "${line}")
  string(APPEND schema_list "  - schema: ${id}\n")
endforeach()

file(READ "${DEBIAN}/default.yaml" text)
string(REGEX REPLACE "\nschema_list:\n(  [^\n]*\n)+" "\n${schema_list}" assembled "${text}")
if(assembled STREQUAL text)
  message(FATAL_ERROR "${DEBIAN}/default.yaml has no schema_list block in the expected form")
endif()
file(WRITE "${TARGET}/default.yaml" "${assembled}")
