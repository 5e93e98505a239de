# Packs the schema packages of the shipped registry from Debian's rime data and
# writes the registry that lists them.
#
# For every entry of CATALOGUE (scheme-packages.json) the zip archive
# TARGET/<id>.zip holds the files its Debian package (and the packages it
# bundles) installs into DEBIAN, at their paths there, without the prebuilt
# build/ folder. TARGET/registry.json lists the archives: their file URLs, real
# SHA-256 and size, the schemas they hold (the package's own first), `requires`
# from the Debian dependencies between the catalogue's packages, the licences of
# the copyright files and the Debian packages as attribution. Every other
# dependency must be data the shared folder ships (it is not packed here).
#
#   cmake -DCATALOGUE=<json> -DDEBIAN=<folder> -DTARGET=<folder> -P AssembleSchemePackages.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)

foreach(variable CATALOGUE DEBIAN TARGET)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "AssembleSchemePackages: ${variable} is not set")
  endif()
endforeach()

# A file URL for an absolute path, every byte outside the unreserved set and "/"
# percent-encoded.
function(file_url path variable)
  string(HEX "${path}" hex)
  string(LENGTH "${hex}" length)
  set(url "file://")
  set(index 0)
  while(index LESS length)
    string(SUBSTRING "${hex}" ${index} 2 byte)
    math(EXPR code "0x${byte}")
    string(ASCII ${code} character)
    if(character MATCHES "^[A-Za-z0-9/._~-]$")
      string(APPEND url "${character}")
    else()
      string(TOUPPER "${byte}" byte)
      string(APPEND url "%${byte}")
    endif()
    math(EXPR index "${index} + 2")
  endwhile()
  set(${variable} "${url}" PARENT_SCOPE)
endfunction()

file(READ "${CATALOGUE}" catalogue)
string(JSON count LENGTH "${catalogue}" packages)
math(EXPR last "${count} - 1")

# The catalogue's Debian packages by id, and their titles, for `requires`.
foreach(index RANGE ${last})
  string(JSON id GET "${catalogue}" packages ${index} id)
  string(JSON debian GET "${catalogue}" packages ${index} debian)
  string(JSON title GET "${catalogue}" packages ${index} title)
  set(id_of_${debian} ${id})
  set(title_of_${id} "${title}")
endforeach()
scheme_catalogue_debian_packages("${CATALOGUE}" packed)

file(REMOVE_RECURSE "${TARGET}")
file(MAKE_DIRECTORY "${TARGET}")
set(registry "{}")
string(JSON registry SET "${registry}" version 1)
string(JSON registry SET "${registry}" packages "[]")

foreach(index RANGE ${last})
  string(JSON id GET "${catalogue}" packages ${index} id)
  string(JSON debian GET "${catalogue}" packages ${index} debian)
  string(JSON summary GET "${catalogue}" packages ${index} summary)
  scheme_package_debian_packages("${catalogue}" ${index} contents)

  set(files)
  set(licences)
  set(requires)
  set(attribution)
  foreach(package IN LISTS contents)
    debian_package_files(${package} "${DEBIAN}" package_files)
    list(FILTER package_files EXCLUDE REGEX "^build/")
    list(APPEND files ${package_files})
    debian_package_licences(${package} package_licences)
    list(APPEND licences ${package_licences})
    debian_package_field(${package} Version version)
    list(APPEND attribution "${package} ${version}")
    debian_package_dependencies(${package} dependencies)
    foreach(dependency IN LISTS dependencies)
      if(DEFINED id_of_${dependency})
        if(NOT id_of_${dependency} STREQUAL id)
          list(APPEND requires ${id_of_${dependency}})
        endif()
      elseif(dependency IN_LIST packed AND NOT dependency IN_LIST contents)
        message(FATAL_ERROR "${id} needs ${dependency}, which another package bundles")
      endif()
    endforeach()
  endforeach()
  list(SORT files)
  list(REMOVE_DUPLICATES files)
  list(REMOVE_DUPLICATES licences)
  list(REMOVE_DUPLICATES requires)
  list(JOIN licences ", " licence)
  list(JOIN attribution ", " attribution)

  # The package's own schema first, then the others it holds.
  if(NOT "${id}.schema.yaml" IN_LIST files)
    message(FATAL_ERROR "${debian} has no ${id}.schema.yaml")
  endif()
  set(schemas "[\"${id}\"]")
  foreach(file IN LISTS files)
    if(file MATCHES "^([^/]+)\\.schema\\.yaml$" AND NOT CMAKE_MATCH_1 STREQUAL id)
      string(JSON schemas SET "${schemas}" 999 "\"${CMAKE_MATCH_1}\"")
    endif()
  endforeach()

  # A schema that can't deploy without another package says so.
  if(requires)
    set(names)
    foreach(required IN LISTS requires)
      list(APPEND names "${title_of_${required}}")
    endforeach()
    list(JOIN names "」「" names)
    string(APPEND summary "需先安装「${names}」。")
  endif()
  set(requires_json "[]")
  foreach(required IN LISTS requires)
    string(JSON requires_json SET "${requires_json}" 999 "\"${required}\"")
  endforeach()

  set(archive "${TARGET}/${id}.zip")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${archive}" --format=zip "--mtime=2000-01-01 00:00:00 UTC"
                          ${files}
                  WORKING_DIRECTORY "${DEBIAN}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Could not pack ${archive}")
  endif()
  file(SHA256 "${archive}" sha256)
  file(SIZE "${archive}" size)
  file_url("${archive}" url)
  debian_package_field(${debian} Homepage homepage)

  set(entry "{}")
  string(JSON entry SET "${entry}" id "\"${id}\"")
  string(JSON title GET "${catalogue}" packages ${index} title)
  foreach(field title summary homepage licence attribution url)
    string(REPLACE "\\" "\\\\" ${field} "${${field}}")
    string(REPLACE "\"" "\\\"" ${field} "${${field}}")
  endforeach()
  string(JSON entry SET "${entry}" title "\"${title}\"")
  string(JSON entry SET "${entry}" summary "\"${summary}\"")
  string(JSON entry SET "${entry}" homepage "\"${homepage}\"")
  string(JSON entry SET "${entry}" license "\"${licence}\"")
  string(JSON entry SET "${entry}" attribution "\"${attribution}\"")
  string(JSON entry SET "${entry}" kind "\"schema\"")
  string(JSON entry SET "${entry}" schemas "${schemas}")
  string(JSON entry SET "${entry}" requires "${requires_json}")
  string(JSON entry SET "${entry}" source "{\"type\": \"file\", \"url\": \"${url}\"}")
  string(JSON entry SET "${entry}" sha256 "\"${sha256}\"")
  string(JSON entry SET "${entry}" size ${size})
  string(JSON registry SET "${registry}" packages ${index} "${entry}")
endforeach()

file(WRITE "${TARGET}/registry.json" "${registry}\n")
