# The two sealed-container keys are a build setting: a keys file with the lines
# "cipher_key = <64 hex digits>" and "mac_key = <64 hex digits>", read here into a generated
# source of the kavdb module. The values are never printed.
include_guard(GLOBAL)
set(KORVA_CONTAINER_KEYS_FILE "${CMAKE_SOURCE_DIR}/config/container-keys.development.txt"
    CACHE FILEPATH "Keys file of the sealed containers (cipher and MAC key, 32 bytes each in hex)")

# KORVA_DEVELOPMENT_CONTAINER_KEYS: whether the build seals with the repository's public
# development keys, which its release profile and its package say.
if(EXISTS "${KORVA_CONTAINER_KEYS_FILE}")
  file(STRINGS "${KORVA_CONTAINER_KEYS_FILE}" korva_keys REGEX "^[ \t]*(cipher_key|mac_key)[ \t]*=")
  file(STRINGS "${CMAKE_SOURCE_DIR}/config/container-keys.development.txt" korva_development_keys
    REGEX "^[ \t]*(cipher_key|mac_key)[ \t]*=")
  if(korva_keys STREQUAL korva_development_keys)
    set(KORVA_DEVELOPMENT_CONTAINER_KEYS ON)
  else()
    set(KORVA_DEVELOPMENT_CONTAINER_KEYS OFF)
  endif()
endif()

function(korva_container_keys_source out_var)
  set(keys_file "${KORVA_CONTAINER_KEYS_FILE}")
  if(NOT EXISTS "${keys_file}")
    message(FATAL_ERROR "KORVA_CONTAINER_KEYS_FILE names no file: ${keys_file}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${keys_file}")
  file(STRINGS "${keys_file}" lines)
  foreach(name cipher_key mac_key)
    set(found "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*${name}[ \t]*=[ \t]*([0-9A-Fa-f]+)[ \t]*$")
        set(found "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    string(LENGTH "${found}" length)
    if(NOT length EQUAL 64)
      message(FATAL_ERROR "${keys_file}: `${name}` must be 64 hexadecimal digits")
    endif()
    string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1," bytes "${found}")
    set(${name}_bytes "${bytes}")
  endforeach()
  set(out "${CMAKE_BINARY_DIR}/generated/kavdb/container_keys.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT [[
// Generated from the keys file named by KORVA_CONTAINER_KEYS_FILE; do not edit.
#include "kavdb/container.hpp"

namespace korva::kavdb {

const ContainerKeys& container_keys() {
    static constexpr ContainerKeys keys{
        .cipher_key = {@cipher_key_bytes@},
        .mac_key = {@mac_key_bytes@},
    };
    return keys;
}

}  // namespace korva::kavdb
]] @ONLY)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# The interface's build reads the same keys file (ui/buildSettings.ts) and the PIN hash prefix,
# which every station must share to verify PINs set on another.
set(KORVA_PIN_HASH_PREFIX "QUBEX-KEY-R8:" CACHE STRING "Prefix of the interface's PIN hash")

# The environment of a command that builds or tests the interface with these settings.
function(korva_ui_build_env out_var)
  set(${out_var} ${CMAKE_COMMAND} -E env
    "KORVA_CONTAINER_KEYS_FILE=${KORVA_CONTAINER_KEYS_FILE}"
    "KORVA_PIN_HASH_PREFIX=${KORVA_PIN_HASH_PREFIX}" PARENT_SCOPE)
endfunction()
