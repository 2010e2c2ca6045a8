# The header-only libraries of the distribution (CLI11, nlohmann-json, toml++), for a cross build: their
# headers are copied to a folder of their own, so that the cross compiler never sees the rest of the
# build machine's /usr/include (Linux's C headers), and each gets a small package configuration that
# find_package reads in place of the distribution's.
set(qx_header_only ${CMAKE_BINARY_DIR}/header-only)

# Copies the folder `headers` of /usr/include and describes it as package `package` with target
# `target`; the version is read from `version_header` with the regular expressions given for major,
# minor and patch. A version asked for is met by this one or any earlier.
function(qx_header_only_package package target headers version_header major minor patch)
  find_path(qx_host_${package} ${version_header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT qx_host_${package})
    message(FATAL_ERROR "${package}: /usr/include/${version_header} not found (scripts/deps.sh installs it)")
  endif()
  file(COPY ${qx_host_${package}}/${headers} DESTINATION ${qx_header_only}/include)
  set(version "")
  foreach(part ${major} ${minor} ${patch})
    file(STRINGS ${qx_host_${package}}/${version_header} line REGEX "${part}")
    string(REGEX REPLACE ".*${part}.*" "\\1" number "${line}")
    list(APPEND version ${number})
  endforeach()
  list(JOIN version "." version)
  set(dir ${qx_header_only}/cmake/${package})
  file(WRITE ${dir}/${package}Config.cmake
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${qx_header_only}/include\")\n"
    "endif()\n")
  file(WRITE ${dir}/${package}ConfigVersion.cmake
    "set(PACKAGE_VERSION ${version})\n"
    "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
    "if(PACKAGE_FIND_VERSION AND PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
    "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
    "endif()\n")
  set(${package}_DIR ${dir} CACHE PATH "The ${package} package configuration" FORCE)
endfunction()

qx_header_only_package(CLI11 CLI11::CLI11 CLI CLI/Version.hpp
  "CLI11_VERSION_MAJOR ([0-9]+)" "CLI11_VERSION_MINOR ([0-9]+)" "CLI11_VERSION_PATCH ([0-9]+)")
qx_header_only_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann nlohmann/detail/abi_macros.hpp
  "NLOHMANN_JSON_VERSION_MAJOR ([0-9]+)" "NLOHMANN_JSON_VERSION_MINOR ([0-9]+)" "NLOHMANN_JSON_VERSION_PATCH ([0-9]+)")
qx_header_only_package(tomlplusplus tomlplusplus::tomlplusplus toml++ toml++/impl/version.h
  "TOML_LIB_MAJOR ([0-9]+)" "TOML_LIB_MINOR ([0-9]+)" "TOML_LIB_PATCH ([0-9]+)")
