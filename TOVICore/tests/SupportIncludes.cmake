# The platform layers in Support/ stand below every other room of the core:
# none of their files includes a header of Workspace/, Packages/, Vocabulary/,
# Features/ or Maintenance/. Run with -DSUPPORT_DIR=<the Support folder>.
file(GLOB files "${SUPPORT_DIR}/*.h" "${SUPPORT_DIR}/*.cpp")
set(offenders)
foreach(file ${files})
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]TOVICore/(Workspace|Packages|Vocabulary|Features|Maintenance)/")
  foreach(line ${includes})
    get_filename_component(name "${file}" NAME)
    list(APPEND offenders "${name}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Support/ includes headers of the rooms above it:\n  ${text}")
endif()
